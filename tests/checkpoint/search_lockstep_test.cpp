// The search on every path (one thread, the batched search at several
// thread counts, the walked search) run in lockstep with the reference step
// on configurations that stress the owed runs and the folding of flags,
// comparing after every call the bytes of the checkpoint each would write:
// every step, the random state, the working organism and the champions,
// executed flags included.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "checkpoint/checkpoint_format.h"
#include "checkpoint/checkpoint_image.h"
#include "config/configuration_fingerprint.h"
#include "random/random_source.h"
#include "random/seed_source.h"
#include "search/parallel/walked_search.h"
#include "search/reference_step.h"
#include "search/search_runner.h"
#include "search/search_start.h"
#include "search/search_state.h"
#include "support/example_configuration.h"

namespace ondara {
namespace {

struct Stress {
  const char* name;
  int posib_if;  // the share of conditional instructions, %
  int cycles;
  int inst_min, inst_max;
  const char* formula;
  int xini, xfin;
  float max_error;
};

// X ranges of one to four points, cycle limits of 5 to 40, 70 to 100 %
// conditional instructions, and environments whose phases fill slowly. A
// formula of hardly any slope puts nearly every candidate's best phase in
// the same few. Where it is 0 for every X all phases tie and only the first
// ever fills: most steps are then fresh starts that keep the body, a
// candidate is cut only when its runs fail (the empty phases' bound is the
// failure value), and the owed list fills and is settled many times a run.
const Stress kStresses[] = {
    {"one X", 70, 40, 2, 20, "3*x-4", 0, 0, 0.0001f},
    {"four X, the reported slip", 70, 40, 2, 20, "3*x-4", 0, 3, 0.5f},
    {"two X, five cycles, all conditional", 100, 5, 1, 10, "x*x+2", 0, 1, 0.01f},
    {"three X, twelve cycles", 85, 12, 3, 30, "2*x+1", 2, 4, 0.001f},
    {"slowly filling phases", 75, 20, 2, 12, "x/1000+1", 0, 3, 0.00001f},
    {"four X, long bodies", 90, 30, 20, 40, "5-x", 1, 4, 0.001f},
    {"one phase can fill, five cycles", 100, 5, 5, 10, "0*x", 0, 3, 0.00001f},
    {"one phase can fill, three X", 90, 8, 10, 30, "0*x", 0, 2, 0.00001f},
    {"one phase can fill, bodies of 30 to 60", 80, 5, 30, 60, "0*x", 0, 3, 0.00001f},
};

std::unique_ptr<SearchState> started(const Stress& s, uint32_t seed, RandomSource& random) {
  auto state = std::make_unique<SearchState>();
  ParameterSet& p = state->params;
  p = testing::example_parameters();
  p.iPosibIf = s.posib_if;
  p.iPosibSet = 100 - s.posib_if;
  p.iNumCiclos = s.cycles;
  p.iNumInstMin = s.inst_min;
  p.iNumInstMax = s.inst_max;
  p.fMaximoError = s.max_error;
  std::strcpy(p.sAmbiente, s.formula);
  p.iXini = s.xini;
  p.iXfin = s.xfin;
  SequenceSeedSource seeds(seed);
  start_search(*state, seeds, random);
  return state;
}

// The bytes of the checkpoint of a seeded run in this state.
std::vector<uint8_t> checkpoint_bytes(const SearchState& state, const RandomSource& random,
                                      uint32_t seed) {
  auto image = std::make_unique<CheckpointImage>();
  capture_checkpoint(state, random, true, seed, *image);
  std::vector<uint8_t> bytes(kCheckpointMaxBytes);
  bytes.resize(encode_checkpoint(*image, configuration_fingerprint(state.params), bytes.data()));
  return bytes;
}

// The first byte at which two checkpoints differ, as a message.
std::string first_difference(const std::vector<uint8_t>& got, const std::vector<uint8_t>& want) {
  if (got == want) return "";
  size_t i = 0;
  while (i < got.size() && i < want.size() && got[i] == want[i]) ++i;
  return "checkpoints differ from byte " + std::to_string(i) + " (sizes " +
         std::to_string(got.size()) + ", " + std::to_string(want.size()) + ")";
}

// One way of running steps, with its own copy of the search.
struct Lane {
  std::string name;
  std::function<StepBatch(SearchState&, RandomSource&, SeedSource&, uint64_t)> run;
  std::unique_ptr<SearchState> state;
  RandomSource random;
  std::unique_ptr<SequenceSeedSource> seeds;
};

// Budgets in turn: single steps, short calls, calls that end just after
// the owed list (64 runs) can have filled, calls long enough for segments,
// and the longest the driver asks.
const uint64_t kBudgets[] = {1, 2, 3, 65, 5, 300, 66, 8, 1000, 70, 4096, 2500, 7, 32768, 129};

// Runs every lane and the reference step in lockstep for `steps` steps or
// to completion; returns the replacements the reference made.
int run_in_lockstep(const Stress& stress, uint32_t seed, uint64_t steps,
                    std::vector<std::unique_ptr<Lane>>& lanes) {
  RandomSource reference_random;
  auto reference = started(stress, seed, reference_random);
  SequenceSeedSource reference_seeds(seed);
  for (auto& lane : lanes) {
    lane->state = started(stress, seed, lane->random);
    lane->seeds = std::make_unique<SequenceSeedSource>(seed);
  }
  int replacements = 0;
  size_t turn = 0;
  while (reference->step < steps) {
    uint64_t budget = kBudgets[turn++ % std::size(kBudgets)];
    if (budget > steps - reference->step) budget = steps - reference->step;
    const uint64_t before = reference->step;
    StepOutcome last;
    std::vector<StepBatch> batches;
    for (auto& lane : lanes) {
      batches.push_back(lane->run(*lane->state, lane->random, *lane->seeds, budget));
    }
    for (uint64_t i = 0; i < budget; ++i) {
      last = reference_step(*reference, reference_random, reference_seeds);
      if (last.replaced) break;
    }
    if (last.replaced) ++replacements;
    const uint64_t done = reference->step - before;
    const std::vector<uint8_t> want = checkpoint_bytes(*reference, reference_random, seed);
    for (size_t l = 0; l < lanes.size(); ++l) {
      const Lane& lane = *lanes[l];
      const std::string where = std::string(stress.name) + ", seed " + std::to_string(seed) + ", " +
                                lane.name + ", call ending at step " +
                                std::to_string(reference->step);
      EXPECT_EQ(batches[l].steps, done) << where;
      EXPECT_EQ(batches[l].last.replaced, last.replaced) << where;
      EXPECT_EQ(batches[l].last.complete, last.complete) << where;
      const std::string difference =
          first_difference(checkpoint_bytes(*lane.state, lane.random, seed), want);
      if (!difference.empty()) {
        ADD_FAILURE() << where << ": " << difference;
        return replacements;
      }
    }
    if (last.complete) break;
  }
  return replacements;
}

std::vector<std::unique_ptr<Lane>> every_path() {
  std::vector<std::unique_ptr<Lane>> lanes;
  for (int threads : {1, 2, 3, 4, 8}) {
    auto runner = std::make_shared<SearchRunner>(threads);
    auto lane = std::make_unique<Lane>();
    lane->name = std::to_string(threads) + " threads";
    lane->run = [runner](SearchState& s, RandomSource& r, SeedSource& seeds, uint64_t n) {
      return runner->run(s, r, seeds, n);
    };
    lanes.push_back(std::move(lane));
  }
  for (int threads : {3, 8}) {
    auto walked = std::make_shared<WalkedSearch>(threads);
    auto lane = std::make_unique<Lane>();
    lane->name = "walked on " + std::to_string(threads) + " threads";
    lane->run = [walked](SearchState& s, RandomSource& r, SeedSource& seeds, uint64_t n) {
      return walked->run(s, r, seeds, n);
    };
    lanes.push_back(std::move(lane));
  }
  return lanes;
}

TEST(SearchLockstep, CheckpointBytesMatchTheReferenceOnBoundaryConfigurations) {
  auto lanes = every_path();
  for (const Stress& stress : kStresses) {
    for (uint32_t seed : {3u, 10u, 17u}) {
      const int replacements = run_in_lockstep(stress, seed, 20000, lanes);
      EXPECT_GE(replacements, 3) << stress.name << ", seed " << seed;
      if (::testing::Test::HasFailure()) return;
    }
  }
}

}  // namespace
}  // namespace ondara

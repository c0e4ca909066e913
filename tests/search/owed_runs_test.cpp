#include "search/owed_runs.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "organism/compiled_program.h"
#include "organism/interpreter.h"
#include "random/random_source.h"
#include "random/seed_source.h"
#include "search/search_state.h"
#include "search/step_rules.h"
#include "support/flags_by_hand.h"

namespace ondara {
namespace {

using testing::hand_flags;
using testing::HandCandidate;
using testing::HandFlags;
using testing::kUncut;

// The hand-worked flags of the body are those its runs set.
TEST(FlagsByHand, TheBodyRunsAsWorkedOut) {
  for (int t = 0; t <= 7; ++t) {
    for (int from = 0; from <= 5; ++from) {
      for (int to = from - 1; to <= 5; ++to) {
        auto organism = std::make_unique<Organism>();
        testing::hand_organism(*organism, t);
        compile_all(*organism);
        for (int x = from; x <= to; ++x) run_organism(*organism, static_cast<float>(x));
        EXPECT_EQ(testing::flags_in(*organism).text(), hand_flags(t, from, to).text())
            << "t " << t << " X " << from << " to " << to;
      }
    }
  }
}

// The one-thread path as the fast steps take it: each candidate writes only
// instruction 1's text into the working organism, adds the flags of the X
// it ran (worked by hand) and, when cut, owes the rest; the call ends with
// end_call, which settles what is owed.
struct OneThread {
  std::unique_ptr<SearchState> state;
  std::unique_ptr<CompiledProgram> program = std::make_unique<CompiledProgram>();
  OwedRuns owed;
  RandomSource random;
  SequenceSeedSource seeds{1};

  OneThread(int xini, int xfin) { state = testing::hand_search(xini, xfin); }

  void candidate(const HandCandidate& c) {
    Organism& organism = state->organism;
    std::strcpy(organism.instructions[1].expression, std::to_string(c.t).c_str());
    const int last_run = c.next_x == kUncut ? state->targets.iXfin : c.next_x - 1;
    const HandFlags ran = hand_flags(c.t, state->targets.iXini, last_run);
    for (uint32_t j = 1; j <= testing::kHandCount; ++j) {
      if (ran.flag[j]) organism.instructions[j].executed = 1;
    }
    if (c.next_x != kUncut) owe_runs(organism, *program, state->targets, c.next_x, owed);
  }

  HandFlags flags() const { return testing::flags_in(state->organism); }

  void end() {
    StepOutcome last;
    end_call(*state, random, seeds, *program, owed, false, last);
  }
  HandFlags settled() const { return testing::flags_in(state->organism); }
};

TEST(OwedRuns, EveryBoundaryAsWorkedOutByHand) {
  for (const testing::OwedCase& c : testing::owed_cases()) {
    OneThread path(0, 5);
    for (const HandCandidate& candidate : c.candidates) path.candidate(candidate);
    EXPECT_EQ(path.owed.count, c.owed) << c.name;
    EXPECT_EQ(testing::flags_in(path.state->organism).text(), c.flags) << c.name;
    path.end();
    EXPECT_EQ(path.owed.count, 0) << c.name;
    EXPECT_EQ(testing::flags_in(path.state->organism).text(), c.settled) << c.name;
  }
}

// Every call's end leaves the flags of every X of the candidates so far.
TEST(OwedRuns, SettledFlagsAreThoseOfEveryXRun) {
  testing::expect_settled_flags_of_every_x(
      12345, [](int xini, int xfin) { return std::make_unique<OneThread>(xini, xfin); });
}

}  // namespace
}  // namespace ondara

#include "checkpoint/checkpoint_image.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "checkpoint/checkpoint_format.h"
#include "config/configuration_fingerprint.h"
#include "organism/instruction_generator.h"
#include "search/reference_step.h"
#include "support/byte_builder.h"
#include "support/example_search.h"

namespace ondara {
namespace {

using testing::Bytes;
using testing::encode;

// The start-up of a seeded search of the example configuration.
std::unique_ptr<SearchState> started_search(SeedSource& seeds, RandomSource& random) {
  return testing::started_example_search(seeds, random);
}

Bytes capture_bytes(const SearchState& state, const RandomSource& random) {
  auto image = std::make_unique<CheckpointImage>();
  capture_checkpoint(state, random, true, 1, *image);
  return encode(*image, configuration_fingerprint(state.params));
}

// A search continued from a checkpoint in storage full of other content
// (instructions above the count, the generator buffer, compiled expressions,
// other champions) takes exactly the steps of the original: what the
// checkpoint leaves out is never read before it is rewritten.
TEST(CheckpointResume, ContinuesStepForStepInStorageFullOfOtherContent) {
  for (const uint64_t stop_at : {1ull, 40ull, 3000ull}) {
    SequenceSeedSource seeds(1);
    RandomSource random;
    auto original = started_search(seeds, random);
    for (uint64_t i = 0; i < stop_at; ++i) reference_step(*original, random, seeds);

    // Other storage: a search of another seed, run for a while, its long
    // bodies left above the count, its buffer and slots filled.
    SequenceSeedSource other_seeds(77);
    RandomSource other_random;
    auto resumed = started_search(other_seeds, other_random);
    for (int i = 0; i < 5000; ++i) reference_step(*resumed, other_random, other_seeds);
    generate_organism(resumed->organism, 66, resumed->generation, other_random);
    std::memset(resumed->organism.generator.buffer, '7', kGeneratorBufferChars - 1);
    for (Instruction& in : resumed->organism.instructions) in.executed = 1;

    auto image = std::make_unique<CheckpointImage>();
    const Bytes bytes = capture_bytes(*original, random);
    char reason[200] = "";
    ASSERT_EQ(
        decode_checkpoint(bytes.data(), bytes.size(), configuration_fingerprint(resumed->params),
                          *image, reason, sizeof reason),
        CheckpointStatus::ok)
        << reason;
    RandomSource resumed_random;
    apply_checkpoint(*image, *resumed, resumed_random);
    EXPECT_EQ(capture_bytes(*resumed, resumed_random), bytes);

    // The seed sequence continues from the stored stamp, whatever the first seed.
    SequenceSeedSource resumed_seeds(12345);
    int replacements = 0;
    for (int i = 0; i < 4000; ++i) {
      const StepOutcome a = reference_step(*original, random, seeds);
      const StepOutcome b = reference_step(*resumed, resumed_random, resumed_seeds);
      ASSERT_EQ(a.slot, b.slot) << "step " << original->step;
      ASSERT_EQ(a.variation, b.variation) << "step " << original->step;
      ASSERT_EQ(a.phase, b.phase) << "step " << original->step;
      ASSERT_EQ(a.error, b.error) << "step " << original->step;
      ASSERT_EQ(a.replaced, b.replaced) << "step " << original->step;
      replacements += a.replaced ? 1 : 0;
    }
    EXPECT_GT(replacements, 0) << "the comparison must cover replacements and reseeds";
    EXPECT_EQ(capture_bytes(*resumed, resumed_random), capture_bytes(*original, random));
  }
}

}  // namespace
}  // namespace ondara

#include "search/parallel/flag_folding.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "organism/compiled_program.h"
#include "random/random_source.h"
#include "random/seed_source.h"
#include "search/parallel/flag_mask.h"
#include "search/search_state.h"
#include "support/flags_by_hand.h"

namespace ondara {
namespace {

using testing::hand_flags;
using testing::HandCandidate;
using testing::HandFlags;
using testing::kUncut;

// Bits 1 to count, set one by one.
FlagMask first_bits(uint32_t count) {
  FlagMask mask;
  for (uint32_t j = 1; j <= count; ++j) mask.set(j);
  return mask;
}

// Around the end of the first word (bit 63, 64) and the last instruction (66).
TEST(FlagMask, CoversUpToEveryCountAcrossTheWords) {
  for (uint32_t set = 0; set <= kMaxInstructions; ++set) {
    const FlagMask mask = first_bits(set);
    for (uint32_t count = 0; count <= kMaxInstructions; ++count) {
      EXPECT_EQ(mask.covers_up_to(count), count <= set) << set << " set, count " << count;
    }
  }
  FlagMask gap = first_bits(kMaxInstructions);
  gap.word[1] &= ~uint64_t{1};  // bit 64
  EXPECT_TRUE(gap.covers_up_to(63));
  EXPECT_FALSE(gap.covers_up_to(64));
  EXPECT_FALSE(gap.covers_up_to(66));
  uint8_t flags[kInstructionSlots] = {};
  flags[1] = flags[64] = flags[66] = 1;
  const FlagMask from_runs = flags_of(flags, 65);
  EXPECT_TRUE(from_runs.has(1));
  EXPECT_TRUE(from_runs.has(64));
  EXPECT_FALSE(from_runs.has(66));  // beyond the count
  EXPECT_FALSE(from_runs.has(2));
}

// The threaded path as the batched and walked searches take it: each
// candidate's score carries the flags of the X it ran (worked by hand), its
// cut and its instruction 1 text; the folding rebuilds the candidate's body
// when it must settle, and the call ends with FoldedFlags::end_call; the
// next call starts from the working organism it left.
struct Threaded {
  std::unique_ptr<SearchState> state;
  std::unique_ptr<CompiledProgram> program = std::make_unique<CompiledProgram>();
  std::unique_ptr<CandidateBody> body = std::make_unique<CandidateBody>();
  FoldedFlags folded;
  int last_t = 0;
  RandomSource random;
  SequenceSeedSource seeds{1};

  Threaded(int xini, int xfin) {
    state = testing::hand_search(xini, xfin);
    folded.start(state->organism, 0);
  }

  void candidate(const HandCandidate& c) {
    StepScore score;
    score.count = testing::kHandCount;
    score.cut = c.next_x != kUncut;
    score.next_x = static_cast<uint8_t>(score.cut ? c.next_x : 0);
    std::strcpy(score.first_text, std::to_string(c.t).c_str());
    const int last_run = score.cut ? c.next_x - 1 : state->targets.iXfin;
    const HandFlags ran = hand_flags(c.t, state->targets.iXini, last_run);
    for (uint32_t j = 1; j <= testing::kHandCount; ++j) {
      if (ran.flag[j]) score.flags.set(j);
    }
    last_t = c.t;
    folded.fold(score, state->targets, state->organism, *program,
                [&]() -> const CandidateBody& { return rebuilt(c.t); });
  }

  const CandidateBody& rebuilt(int t) {
    testing::hand_candidate(*body, t);
    return *body;
  }

  HandFlags flags() const {
    HandFlags f;
    for (uint32_t j = 1; j <= testing::kHandCount; ++j) f.flag[j] = folded.flags.has(j);
    return f;
  }

  void end() {
    StepOutcome last;
    folded.end_call(
        *state, random, seeds, *program, [&]() -> const CandidateBody& { return rebuilt(last_t); },
        false, last);
    folded.start(state->organism, folded.folded_to);
  }
  HandFlags settled() const { return testing::flags_in(state->organism); }
};

TEST(FoldedFlags, EveryBoundaryAsWorkedOutByHand) {
  for (const testing::OwedCase& c : testing::owed_cases()) {
    Threaded path(0, 5);
    for (const HandCandidate& candidate : c.candidates) path.candidate(candidate);
    EXPECT_EQ(path.folded.owed.count, c.owed) << c.name;
    EXPECT_EQ(path.flags().text(), c.flags) << c.name;
    path.end();
    EXPECT_EQ(path.folded.owed.count, 0) << c.name;
    EXPECT_EQ(testing::flags_in(path.state->organism).text(), c.settled) << c.name;
    EXPECT_EQ(path.flags().text(), c.settled) << c.name << ": the next call's flags";
  }
}

// A single X (the first is the last): a cut candidate ran it, nothing is
// ever owed.
TEST(FoldedFlags, ARangeOfOneXOwesNothing) {
  Threaded path(3, 3);
  path.candidate({9, 4});
  EXPECT_EQ(path.folded.owed.count, 0);
  EXPECT_EQ(path.flags().text(), "1000");
  path.candidate({3, 4});
  EXPECT_EQ(path.flags().text(), "1101");
}

// As on one thread, every call's end leaves the flags of every X of the
// candidates so far.
TEST(FoldedFlags, SettledFlagsAreThoseOfEveryXRun) {
  testing::expect_settled_flags_of_every_x(
      54321, [](int xini, int xfin) { return std::make_unique<Threaded>(xini, xfin); });
}

}  // namespace
}  // namespace ondara

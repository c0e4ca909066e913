// A body of four instructions whose executed flags depend on X and on
// instruction 1's text in a way worked out by hand, for the tests of owed
// runs and flag folding:
//   1: if X < t, stop        (t: instruction 1's text, a whole number)
//   2: if X > 2, go to 4
//   3: if X < 9, stop
//   4: Z = X
// With p the least X run that passes instruction 1 (X >= t), runs of X =
// from to to (none when from > to) set flag 1 when any X runs, flag 2 when
// there is such a p, flag 3 when p <= 2 (an early flag, only low X reach
// it) and flag 4 when some X >= max(p, 3) runs (a late flag, only high X
// reach it).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "organism/instruction.h"
#include "organism/organism.h"
#include "random/random_source.h"
#include "search/derivation.h"
#include "search/search_state.h"
#include "search/target_table.h"
#include "support/instruction_maker.h"

namespace ondara::testing {

constexpr uint32_t kHandCount = 4;

// The flags of instructions 0 to 4 (0 unused) after runs of X = from to to
// of the body with instruction 1's text t, by the rule above.
struct HandFlags {
  bool flag[kHandCount + 1] = {};

  void add(const HandFlags& other) {
    for (uint32_t j = 1; j <= kHandCount; ++j) flag[j] = flag[j] || other.flag[j];
  }
  bool all() const { return flag[1] && flag[2] && flag[3] && flag[4]; }
  std::string text() const {
    std::string s;
    for (uint32_t j = 1; j <= kHandCount; ++j) s += flag[j] ? '1' : '0';
    return s;
  }
};

inline HandFlags hand_flags(int t, int from, int to) {
  HandFlags f;
  const int p = from > t ? from : t;
  f.flag[1] = from <= to;
  f.flag[2] = p <= to;
  f.flag[3] = p <= (to < 2 ? to : 2);
  f.flag[4] = (p > 3 ? p : 3) <= to;
  return f;
}

// The body with instruction 1's text t, no flag set.
inline void hand_body(Instruction* instructions, int t) {
  const std::string text = std::to_string(t);
  instructions[1] = make_instruction(0, 'I', 'X', '<', 'X', text.c_str(), 0);
  instructions[2] = make_instruction(0, 'I', 'X', '>', 'X', "2", 4);
  instructions[3] = make_instruction(0, 'I', 'X', '<', 'X', "9", 0);
  instructions[4] = make_instruction(0, 'S', 'Z', '=', 'X', "x", 0);
}

inline void hand_organism(Organism& organism, int t, uint32_t cycle_limit = 10) {
  hand_body(organism.instructions, t);
  organism.count = kHandCount;
  organism.cycle_limit = cycle_limit;
}

inline void hand_candidate(CandidateBody& body, int t) {
  hand_body(body.instructions, t);
  body.count = kHandCount;
}

// What the owed runs and the folding read of a search: the range of X and,
// as the working organism, the body with text 0 and no flag set.
inline std::unique_ptr<SearchState> hand_search(int xini, int xfin) {
  auto state = std::make_unique<SearchState>();
  char formula[] = "x";
  state->targets.iXini = xini;
  state->targets.iXfin = xfin;
  fill_target_table(state->targets, xini, xfin, formula);
  hand_organism(state->organism, 0);
  return state;
}

// The flags of instructions 1 to 4 of organism, as HandFlags.
inline HandFlags flags_in(const Organism& organism) {
  HandFlags f;
  for (uint32_t j = 1; j <= kHandCount; ++j) f.flag[j] = organism.instructions[j].executed != 0;
  return f;
}

// One candidate of a sequence: instruction 1's text t, and the first X its
// scoring did not run (kUncut: it ran every X).
constexpr int kUncut = -1;
struct HandCandidate {
  int t;
  int next_x;
};

// A sequence of candidates over X = 0 to 5, none clearing the flags, and
// what the owed-run rule leaves, worked by hand: the number of runs owed and
// the flags (instructions 1 to 4 as "1101") after the last candidate, and the
// flags once the owed runs are run.
struct OwedCase {
  const char* name;
  std::vector<HandCandidate> candidates;
  int owed;
  const char* flags;
  const char* settled;
};

// The same candidate n times.
inline std::vector<HandCandidate> repeated(HandCandidate candidate, int n,
                                           std::vector<HandCandidate> then) {
  std::vector<HandCandidate> all(static_cast<size_t>(n), candidate);
  all.insert(all.end(), then.begin(), then.end());
  return all;
}

// t = 5 cut at X = 5 ran X = 0 to 4, none past instruction 1 (flag 1); X = 5
// would pass it and reach 2 and 4. t = 0 cut at 1 ran X = 0: flags 1, 2, 3.
inline std::vector<OwedCase> owed_cases() {
  return {
      {"one X left, the last", {{5, 5}}, 1, "1000", "1101"},
      {"two X left", {{4, 4}}, 1, "1000", "1101"},
      {"cut after the last X: nothing left", {{5, 6}}, 0, "1101", "1101"},
      {"uncut", {{5, kUncut}}, 0, "1101", "1101"},
      {"every flag set empties the list", {{5, 5}, {0, 4}}, 0, "1111", "1111"},
      {"flags left unset keep what is owed", {{5, 5}, {4, 1}}, 2, "1000", "1101"},
      // The 65th entry finds the list full: it is settled first (X = 5 of
      // t = 5 sets 2 and 4), then the entry goes in.
      {"the owed list full and settled", repeated({5, 5}, 64, {{3, 1}}), 1, "1101", "1101"},
      {"a full list short of one entry", repeated({5, 5}, 64, {}), 64, "1000", "1101"},
      // The settled runs set flag 4, the 65th candidate 1 to 3: all set, so
      // the 66th owes nothing and empties the list.
      {"a settled run that sets a new flag", repeated({5, 5}, 64, {{0, 1}, {5, 5}}), 0, "1111",
       "1111"},
  };
}

// Over random sequences of candidates (ranges of one to five X, cuts
// anywhere, up to 200 candidates: many more than the owed list holds), a
// path's flags are checked against a plain loop: between calls, no flag is
// set that running every candidate so far over every X would not set; at
// the end of each call (at random, and after the last candidate) the flags
// are exactly those. A path is made by make_path(xini, xfin) and has
// candidate(HandCandidate), flags() (as the rule holds them now), end() and
// settled() (the working organism's flags after end()).
template <class MakePath>
void expect_settled_flags_of_every_x(uint32_t seed, MakePath&& make_path) {
  RandomSource draws;
  draws.set_state(seed);
  for (int trial = 0; trial < 400; ++trial) {
    const int xini = draws.below(3);
    const int xfin = xini + draws.below(5);
    const int least_t = draws.below(7);
    auto path = make_path(xini, xfin);
    HandFlags full;
    const int n = 1 + draws.below(200);
    for (int i = 0; i < n; ++i) {
      HandCandidate c;
      c.t = least_t + draws.below(3);
      const int span = xfin - xini + 2;  // next_x from xini + 1 to xfin + 1, or uncut
      const int pick = draws.below(span);
      c.next_x = pick == span - 1 ? kUncut : xini + 1 + pick;
      path->candidate(c);
      full.add(hand_flags(c.t, xini, xfin));
      const HandFlags now = path->flags();
      for (uint32_t j = 1; j <= kHandCount; ++j) {
        ASSERT_TRUE(!now.flag[j] || full.flag[j]) << "trial " << trial << " candidate " << i;
      }
      if (draws.below(16) == 0 || i + 1 == n) {
        path->end();
        ASSERT_EQ(path->settled().text(), full.text())
            << "trial " << trial << " candidate " << i << " X " << xini << " to " << xfin;
      }
    }
  }
}

}  // namespace ondara::testing

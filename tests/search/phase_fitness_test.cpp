#include "search/phase_fitness.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <memory>

#include "organism/expression_generator.h"
#include "organism/instruction_generator.h"
#include "organism/interpreter.h"
#include "organism/organism.h"
#include "search/owed_runs.h"
#include "search/target_table.h"

namespace ondara {
namespace {

TEST(PhaseAngles, AccumulatedInSinglePrecision) {
  const uint32_t bits[kPhaseCount] = {0x00000000, 0x3EC90FDB, 0x3F490FDB, 0x3F96CBE4, 0x3FC90FDB,
                                      0x3FFB53D2, 0x4016CBE4, 0x402FEDDF, 0x40490FDA};
  const PhaseAngles& angles = phase_angles();
  for (int k = 0; k < kPhaseCount; ++k) {
    EXPECT_EQ(std::bit_cast<uint32_t>(angles.angle[k]), bits[k]) << "phase " << k;
    EXPECT_EQ(angles.sine[k], std::sin(static_cast<double>(angles.angle[k])));
  }
  // The last phase's target is not exactly zero.
  EXPECT_NEAR(angles.sine[8], 1.50996e-7, 1e-11);
}

// An organism of one assignment Y = text, with input X.
std::unique_ptr<Organism> single_assignment(const char* text) {
  auto organism = std::make_unique<Organism>();
  Instruction& first = organism->instructions[1];
  first.kind = 'S';
  first.target = 'Y';
  first.input = 'X';
  first.jump_target = 0;
  std::strcpy(first.expression, text);
  organism->count = 1;
  organism->cycle_limit = 10;
  compile_all(*organism);
  return organism;
}

std::unique_ptr<TargetTable> table_for(const char* formula, int xini, int xfin) {
  auto table = std::make_unique<TargetTable>();
  char text[80];
  std::strcpy(text, formula);
  table->iXini = xini;
  table->iXfin = xfin;
  fill_target_table(*table, xini, xfin, text);
  return table;
}

TEST(TargetTable, FillsTheRangeAndNormalisesTheFormula) {
  char text[80] = "X * X + 2";
  auto table = std::make_unique<TargetTable>();
  table->values[3] = 123.0f;
  fill_target_table(*table, 4, 6, text);
  EXPECT_STREQ(text, "x*x+2");
  EXPECT_EQ(table->values[3], 123.0f);  // outside the range: untouched
  EXPECT_EQ(table->values[4], 18.0f);
  EXPECT_EQ(table->values[6], 38.0f);
}

TEST(TargetTable, DivisionByZeroStoresZero) {
  auto table = table_for("1/x", 0, 2);
  EXPECT_EQ(table->values[0], 0.0f);
  EXPECT_EQ(table->values[1], 1.0f);
  EXPECT_EQ(table->values[2], 0.5f);
}

TEST(PhaseFitness, ZeroOrganismFitsPhaseZeroExactly) {
  auto organism = single_assignment("x-x");
  auto table = table_for("x*x+2", 0, 10);
  const PhaseScore score = score_candidate(*organism, *table);
  EXPECT_EQ(score.phase, 0);
  EXPECT_EQ(score.error, 0.0f);
  EXPECT_EQ(organism->instructions[1].executed, 1);
}

TEST(PhaseFitness, SingleXRangeIsOneTermPerPhase) {
  // Y = 2 at X = 3 against E = 2: phase k error is |2 - 2 sin(y_k)|, zero
  // only where sin(y_k) is exactly 1.
  auto organism = single_assignment("x-1");
  auto table = table_for("2", 3, 3);
  const PhaseScore score = score_candidate(*organism, *table);
  EXPECT_EQ(score.phase, 4);
  const double s = phase_angles().sine[4];
  EXPECT_EQ(score.error, static_cast<float>(std::fabs(2.0 - 2.0 * s)));
}

TEST(PhaseFitness, TieGoesToTheLowerPhase) {
  // E = 0: every phase's target is 0, so all nine errors are equal.
  auto organism = single_assignment("x+1");
  auto table = table_for("0", 0, 3);
  const PhaseScore score = score_candidate(*organism, *table);
  EXPECT_EQ(score.phase, 0);
  EXPECT_EQ(score.error, 1.0f + 2.0f + 3.0f + 4.0f);
}

TEST(PhaseFitness, EmptyRangeScoresZeroInPhaseZero) {
  auto organism = single_assignment("x+1");
  auto table = table_for("x", 5, 4);
  const PhaseScore score = score_candidate(*organism, *table);
  EXPECT_EQ(score.phase, 0);
  EXPECT_EQ(score.error, 0.0f);
  EXPECT_EQ(organism->instructions[1].executed, 0);  // nothing ran
}

TEST(PhaseFitness, FailedRunsDisqualifyEveryPhase) {
  auto organism = single_assignment("1/(x-x)");
  auto table = table_for("0", 0, 0);
  const PhaseScore score = score_candidate(*organism, *table);
  EXPECT_EQ(score.phase, -1);  // every error is exactly 9999999
  EXPECT_EQ(score.error, 9999999.0f);
}

// The full scoring's errors per phase, recomputed here from the runs.
void full_errors(Organism& organism, const TargetTable& table, float* errors) {
  for (int k = 0; k < kPhaseCount; ++k) errors[k] = 0.0f;
  for (int32_t x = table.iXini; x <= table.iXfin; ++x) {
    const double r = run_organism(organism, static_cast<float>(x));
    for (int k = 0; k < kPhaseCount; ++k) {
      errors[k] =
          static_cast<float>(errors[k] + std::fabs(r - table.values[x] * phase_angles().sine[k]));
    }
  }
}

// Random organisms against bounds made from their own errors (half, equal,
// double, or 9999999): a result that is not cut is the full scoring's; a cut
// one could not have replaced any champion; and running the skipped X
// afterwards gives the full scoring's flags.
TEST(BoundedScoring, CutsOnlyCandidatesThatCannotReplaceAndKeepsTheFlags) {
  GenerationParameters p;
  p.iPosW = p.iPosX = p.iPosY = 25;
  p.iPosIg = p.iPosMay = p.iPosMen = 25;
  p.iPosibIf = 50;
  p.iLongExpr = 4;
  p.iPosibX = 40;
  p.iPosibN = 40;
  auto bounded = std::make_unique<Organism>();
  auto full = std::make_unique<Organism>();
  ASSERT_EQ(build_possibility_table(bounded->generator.table, p.iPosibN, p.iPosibX, 20), 1);
  auto table = table_for("x*x+2", 0, 10);
  RandomSource random;
  random.seed(99);
  int cuts = 0, kept = 0;
  for (int trial = 0; trial < 2000; ++trial) {
    generate_organism(*bounded, 1 + static_cast<uint32_t>(random.below(6)), p, random);
    bounded->cycle_limit = 60;
    compile_all(*bounded);
    *full = *bounded;
    float errors[kPhaseCount];
    full_errors(*full, *table, errors);
    for (uint32_t j = 1; j <= full->count; ++j) full->instructions[j].executed = 0;
    const PhaseScore expected = score_candidate(*full, *table);

    float bounds[kPhaseCount];
    const float factors[] = {0.5f, 1.0f, 2.0f};
    for (int k = 0; k < kPhaseCount; ++k) {
      const float b = errors[k] * factors[random.below(3)];
      bounds[k] = (b < 9999999.0f && random.below(4) != 0) ? b : 9999999.0f;
    }
    const BoundedScore score = score_candidate_bounded(*bounded, *table, bounds);
    if (score.cut) {
      ++cuts;
      ASSERT_GE(score.next_x, table->iXini + 1);
      ASSERT_LE(score.next_x, table->iXfin + 1);
      ASSERT_TRUE(expected.phase == -1 || !(expected.error < bounds[expected.phase]))
          << "trial " << trial << ": cut a candidate that replaces";
      for (int32_t x = score.next_x; x <= table->iXfin; ++x) {
        run_organism(*bounded, static_cast<float>(x));
      }
    } else {
      ++kept;
      ASSERT_EQ(score.score.phase, expected.phase) << "trial " << trial;
      ASSERT_EQ(score.score.error, expected.error) << "trial " << trial;
    }
    for (uint32_t j = 1; j <= full->count; ++j)
      ASSERT_EQ(bounded->instructions[j].executed, full->instructions[j].executed)
          << "trial " << trial << " instruction " << j;
  }
  EXPECT_GT(cuts, 200);
  EXPECT_GT(kept, 200);
}

// Errors equal to the bounds cannot replace (a tie keeps the champion), so
// the candidate is cut, at the latest after the last X.
TEST(BoundedScoring, ErrorsEqualToTheBoundsAreCut) {
  auto organism = single_assignment("x+1");
  auto table = table_for("x*x+2", 0, 4);
  const PhaseScore full = score_candidate(*organism, *table);
  float errors[kPhaseCount];
  full_errors(*organism, *table, errors);
  BoundedScore score = score_candidate_bounded(*organism, *table, errors);
  EXPECT_TRUE(score.cut);
  float above[kPhaseCount];
  for (int k = 0; k < kPhaseCount; ++k) above[k] = std::nextafter(errors[k], 1e30f);
  score = score_candidate_bounded(*organism, *table, above);
  EXPECT_FALSE(score.cut);
  EXPECT_EQ(score.score.phase, full.phase);
  EXPECT_EQ(score.score.error, full.error);
}

// Instruction 1 stops every run with X < 3 (a taken jump to 0); instruction
// 2, Y = X, is reached only from X = 3 on.
std::unique_ptr<Organism> late_second_instruction() {
  auto organism = std::make_unique<Organism>();
  organism->instructions[1] = Instruction{0, 'I', 'X', '<', 'X', "3", 0};
  organism->instructions[2] = Instruction{0, 'S', 'Y', '=', 'X', "x", 0};
  organism->count = 2;
  organism->cycle_limit = 10;
  compile_all(*organism);
  return organism;
}

// Instruction 2 is reached only from X = 3 on. A candidate cut after X = 0
// owes the runs from X = 1; settling them flags instruction 2, with the
// candidate's own instruction 1 text, even after instruction 1 changed.
TEST(OwedRuns, SettlingRunsTheSkippedXWithTheOwedText) {
  auto organism = late_second_instruction();
  auto table = table_for("x", 0, 5);
  OwedRuns owed;
  auto program = std::make_unique<CompiledProgram>();
  run_organism(*organism, 0.0f);  // X = 0 < 3: stops at once
  owe_runs(*organism, *program, *table, 1, owed);
  EXPECT_EQ(owed.count, 1);
  EXPECT_EQ(organism->instructions[2].executed, 0);

  std::strcpy(organism->instructions[1].expression, "99");  // the next candidate's text
  settle_owed_runs(*organism, *program, *table, owed);
  EXPECT_EQ(owed.count, 0);
  EXPECT_EQ(organism->instructions[2].executed, 1);
  EXPECT_STREQ(organism->instructions[1].expression, "99");
}

// Nothing is owed when no run can add a flag; a full list is settled before
// the next entry goes in.
TEST(OwedRuns, NothingOwedWhenFlaggedAndAFullListIsSettled) {
  auto organism = late_second_instruction();
  auto table = table_for("x", 0, 5);
  OwedRuns owed;
  auto program = std::make_unique<CompiledProgram>();
  owe_runs(*organism, *program, *table, 6, owed);  // past the last X
  EXPECT_EQ(owed.count, 0);
  for (int i = 0; i < kOwedRunSlots; ++i) owe_runs(*organism, *program, *table, 5, owed);
  EXPECT_EQ(owed.count, kOwedRunSlots);
  EXPECT_EQ(organism->instructions[2].executed, 0);
  owe_runs(*organism, *program, *table, 5, owed);
  EXPECT_EQ(owed.count, 1);
  EXPECT_EQ(organism->instructions[2].executed, 1);  // X = 5 reached instruction 2
  organism->instructions[1].executed = 1;
  owe_runs(*organism, *program, *table, 0, owed);
  EXPECT_EQ(owed.count, 0);  // everything flagged: nothing left to owe
}

}  // namespace
}  // namespace ondara

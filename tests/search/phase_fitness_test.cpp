#include "search/phase_fitness.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <memory>

#include "organism/organism.h"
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

}  // namespace
}  // namespace ondara

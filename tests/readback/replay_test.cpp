/*
 * Replays champions and compares what the program computes with what was recorded. load_reference
 * gathers the configuration, target table and champions of a run; load_champion then puts one
 * champion in an Organism before it is scored, while write_output_table receives the champions
 * together with an Organism to work in. The trace tests build their organism from a short listing
 * and compare the written text byte by byte. The traced result must also equal that of
 * run_organism, which ties the trace to the scoring.
 */
#include "readback/replay.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "config/config_reader.h"
#include "config/parameter_set.h"
#include "search/target_table.h"
#include "support/memory_stream.h"
#include "support/reference_cases.h"
#include "support/scoped_temp_dir.h"

namespace ondara {
namespace {

namespace fs = std::filesystem;
using testing::read_bytes;
using testing::reference_cases;

// A reference run: its configuration, environment and champions.
struct ReferenceRun {
  ParameterSet params;
  TargetTable table;
  ReadChampions champions;
};

std::unique_ptr<ReferenceRun> load_reference(const fs::path& dir) {
  auto run = std::make_unique<ReferenceRun>();
  testing::MemoryStream console;
  EXPECT_EQ(read_configuration((dir / "Ondara16.ini").c_str(), run->params, console.stream()), 0);
  // The range is stored in the table as well as passed to the fill, because recomputed_error
  // receives the table and not the parameters.
  run->table.iXini = run->params.iXini;
  run->table.iXfin = run->params.iXfin;
  fill_target_table(run->table, run->params.iXini, run->params.iXfin, run->params.sAmbiente);
  ReadProblem problem;
  // EXPECT is used because the function returns a value; after a failure the run is still
  // returned, and the callers' own checks go on from there.
  EXPECT_TRUE(read_results_file(read_bytes((dir / "expected" / "resultados.txt").string()),
                                run->champions, problem))
      << dir << " line " << problem.line << ": " << problem.expected;
  return run;
}

// The errors that the reference implementation recorded are those the
// program's scoring gives the champions it wrote.
TEST(Replay, EveryReferenceChampionScoresItsRecordedError) {
  const auto cases = reference_cases();
  // Without a minimum, an empty list of cases would let the loop pass with nothing compared. The
  // table test below also relies on it when it takes case [2].
  ASSERT_GE(cases.size(), 5u);
  auto organism = std::make_unique<Organism>();
  for (const fs::path& dir : cases) {
    auto run = load_reference(dir);
    for (int k = 0; k < kPhaseCount; ++k) {
      const ReadChampion& champion = run->champions.phase[k];
      ASSERT_TRUE(champion.present) << dir << " phase " << k;
      // The cycle limit must be that of the run itself: an organism that exceeds it yields 9999999
      // instead of its Y, so another limit could change the error.
      load_champion(champion, static_cast<uint32_t>(run->params.iNumCiclos), *organism);
      const float error = recomputed_error(*organism, run->table, k);
      EXPECT_TRUE(error_agrees(ChampionSource::results_file, champion.recorded_error, error))
          << dir.filename() << " phase " << k << ": recorded " << champion.recorded_error
          << ", recomputed " << error;
    }
  }
}

TEST(Replay, AgreementIsJudgedInTheFormatOfTheFile) {
  EXPECT_TRUE(error_agrees(ChampionSource::results_file, "0.812500", 0.8125f));
  EXPECT_FALSE(error_agrees(ChampionSource::results_file, "0.812500", 0.8126f));
  EXPECT_TRUE(error_agrees(ChampionSource::log, "6.13896084", 6.13896084f));
  // The next float above 6.13896084 is about 0.00000048 away. The log's digits tell the two apart,
  // while with six decimals, as in the results file, both would read 6.138961.
  EXPECT_FALSE(error_agrees(ChampionSource::log, "6.13896084", std::nextafter(6.13896084f, 7.0f)));
  EXPECT_TRUE(error_agrees(ChampionSource::log, "96", 96.0f));
}

// The table of a reference run: every phase and X in order, the target
// sin(k pi/8) E(X), the error column the distance of output and target, and
// each phase's errors adding up to its recorded error.
TEST(Replay, TheTableListsEveryPhaseAndXAndAddsUpToTheRecordedErrors) {
  auto run = load_reference(reference_cases()[2]);
  auto organism = std::make_unique<Organism>();
  testing::MemoryStream out;
  write_output_table(out.stream(), run->champions, static_cast<uint32_t>(run->params.iNumCiclos),
                     run->table, *organism);
  std::istringstream lines(out.text());
  std::string line;
  ASSERT_TRUE(std::getline(lines, line));
  EXPECT_EQ(line, "phase,x,target,output,error");
  // Both ends of the range count, hence the + 1.
  const int xs = run->params.iXfin - run->params.iXini + 1;
  double sums[kPhaseCount] = {};
  int rows = 0;
  while (std::getline(lines, line)) {
    int phase = 0;
    int x = 0;
    double target = 0;
    double output = 0;
    double error = 0;
    // Fewer than five conversions means a malformed row, and the test stops before using values
    // that were not read.
    ASSERT_EQ(std::sscanf(line.c_str(), "%d,%d,%lf,%lf,%lf", &phase, &x, &target, &output, &error),
              5)
        << line;
    // X runs fastest: with 10 values of X, row 23, counted from 0, belongs to phase 2 and to X =
    // iXini + 3.
    EXPECT_EQ(phase, rows / xs) << line;
    EXPECT_EQ(x, run->params.iXini + rows % xs) << line;
    // The values are indexed by X itself, not by its distance from iXini. In phase 4 the sine is
    // 1, so the target is the table value.
    const double expected_target = std::sin(phase * M_PI / 8) * run->table.values[x];
    // The tolerance has a fixed part for targets near 0, as in phase 0, and a relative part for
    // large ones, because the row holds rounded decimals.
    EXPECT_NEAR(target, expected_target, 1e-6 * (1 + std::fabs(expected_target))) << line;
    EXPECT_NEAR(error, std::fabs(output - target), 1e-6 * (1 + error)) << line;
    sums[phase] += error;
    ++rows;
  }
  // The loop checks the rows it finds; this count catches a table that ends early.
  EXPECT_EQ(rows, kPhaseCount * xs);
  for (int k = 0; k < kPhaseCount; ++k) {
    const double recorded = std::stod(run->champions.phase[k].recorded_error);
    // The fixed part covers the rounding of the recorded text and of the summed rows. A recorded
    // 1.194151 allows a difference of about 0.0000032.
    EXPECT_NEAR(sums[k], recorded, 2e-6 + 1e-6 * recorded) << "phase " << k;
  }
}

// A hand-made organism of up to three instructions, traced for one input.
struct TraceCase {
  const char* name;
  const char* listing_body;  // the numbered lines
  uint32_t cycle_limit;
  float input;
  // The value of Y at the end, or 9999999 when the run fails.
  float result;
  const char* last_line;  // the line that tells how the run ended
};

class Trace : public ::testing::TestWithParam<TraceCase> {};

// Builds the organism as a replay does, from listing to champion to organism, then checks the
// traced result against the case and against a scored run. The text is returned for the caller to
// compare.
std::string trace_of(const TraceCase& c, float& result) {
  const std::string listing = std::string("float fSerVivo(float X)\n{\nfloat W=0, Y=0, Z=0;\n\n") +
                              c.listing_body + "return Y;\n}\n";
  ReadChampion champion;
  ReadProblem problem;
  EXPECT_TRUE(read_listing(listing, 1, champion.count, champion.instructions, problem))
      << problem.expected;
  auto organism = std::make_unique<Organism>();
  load_champion(champion, c.cycle_limit, *organism);
  testing::MemoryStream out;
  result = write_trace(out.stream(), *organism, c.input);
  // Compares the bits, which is stricter than ==: 0 and -0 would differ.
  EXPECT_EQ(std::memcmp(&result, &c.result, sizeof result), 0) << result;
  // The run traced is the run scored.
  const float scored = run_organism(*organism, c.input);
  // The scored run uses the same organism after the trace, so nothing the trace leaves behind may
  // alter the result.
  EXPECT_EQ(std::memcmp(&result, &scored, sizeof result), 0);
  return out.text();
}

TEST_P(Trace, EndsAsTheRunEnds) {
  const TraceCase& c = GetParam();
  float result = 0;
  const std::string text = trace_of(c, result);
  // The text ends in a newline, so the search starts one character before it and finds the end of
  // the line above. For "a\nb\n" it starts at 2, finds 1, and the last line is "b\n". With a
  // single line, npos + 1 wraps to 0 and the whole text is taken.
  const size_t last = text.rfind('\n', text.size() - 2);
  EXPECT_EQ(text.substr(last + 1), std::string(c.last_line) + "\n") << text;
}

// The accented letters are single ISO 8859-1 bytes, not UTF-8. In CycleLimit the two instructions
// alternate, so cycle 5 runs instruction 1 and cycle 6 would fetch instruction 2, the one named.
// In NotANumber infinity minus infinity gives NaN, which compares false with both bounds, so the
// range check must refuse it all the same.
INSTANTIATE_TEST_SUITE_P(
    FiveEnds, Trace,
    ::testing::Values(
        TraceCase{"PastTheLast", "1: Y = X*2;\n2: W = Y-1;\n", 10, 3.0f, 6.0f,
                  "fin: pasada la \xFAltima instrucci\xF3n (2) tras 2 ciclos; resultado Y = 6"},
        TraceCase{
            "JumpBeyondTheCount", "1: Y = X+1;\n2: if( Y > 3 ) goto 5;\n", 10, 4.0f, 5.0f,
            "fin: salto a 5 (0 o m\xE1s all\xE1 de la \xFAltima instrucci\xF3n, 2) en el ciclo "
            "2; resultado Y = 5"},
        TraceCase{
            "JumpToZero", "1: Y = X/2;\n2: if( Y ! 0 ) goto 0;\n3: Y = 7;\n", 10, 1.0f, 0.5f,
            "fin: salto a 0 (0 o m\xE1s all\xE1 de la \xFAltima instrucci\xF3n, 3) en el ciclo "
            "2; resultado Y = 0.5"},
        TraceCase{"CycleLimit", "1: Y = Y+2;\n2: if( W = 0 ) goto 1;\n", 5, 2.0f, 9999999.0f,
                  "fin: el ciclo 6 (instrucci\xF3n 2) supera el l\xEDmite de 5 ciclos; resultado "
                  "9999999 (fallo)"},
        TraceCase{"DivisionByZero", "1: Z = X-3;\n2: Y = 1/Z;\n", 10, 3.0f, 9999999.0f,
                  "fin: divisi\xF3n por cero en la instrucci\xF3n 2, ciclo 2; resultado 9999999 "
                  "(fallo)"},
        TraceCase{"OutOfBounds", "1: Y = X*X;\n", 10, 4000.0f, 9999999.0f,
                  "fin: la instrucci\xF3n 1 da 16000000 en el ciclo 1, no est\xE1 entre -9999999 y "
                  "9999999; resultado 9999999 (fallo)"},
        TraceCase{"NotANumber", "1: Y = X-X;\n", 10, INFINITY, 9999999.0f,
                  "fin: la instrucci\xF3n 1 da nan en el ciclo 1, no est\xE1 entre -9999999 y "
                  "9999999; resultado 9999999 (fallo)"}),
    [](const ::testing::TestParamInfo<TraceCase>& info) { return info.param.name; });

// The whole trace of a loop that ends at its limit: every fetch with the
// instruction as listed, its value, the jump and W X Y Z after it.
TEST(TraceText, ShowsEveryFetchUpToTheCycleLimit) {
  float result = 0;
  const std::string text =
      trace_of({"", "1: Y = Y+2;\n2: if( W = 0 ) goto 1;\n", 3, 2.0f, 9999999.0f, ""}, result);
  // W, Y and Z start at 0, so Y goes to 2, the test of W against 0 jumps back, and Y goes to 4 in
  // cycle 3. The next fetch exceeds the limit, so the result is 9999999 although Y holds 4.
  const std::string expected =
      "traza con X = 2 y un l\xEDmite de 3 ciclos\n"
      "    1    1: Y = Y+2;                                      e=2                        "
      "W=0 X=2 Y=2 Z=0\n"
      "    2    2: if( W = 0 ) goto 1;                           e=0              salta     "
      "W=0 X=2 Y=2 Z=0\n"
      "    3    1: Y = Y+2;                                      e=4                        "
      "W=0 X=2 Y=4 Z=0\n"
      "fin: el ciclo 4 (instrucci\xF3n 2) supera el l\xEDmite de 3 ciclos; resultado 9999999 "
      "(fallo)\n";
  EXPECT_EQ(text, expected);
}

}  // namespace
}  // namespace ondara

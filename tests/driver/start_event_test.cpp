// The first line of every log names its run: version, seeding, seed,
// threads and the 22 settings, so that a log alone says what run it is. The
// lines after it do not depend on the number of threads.
#include <gtest/gtest.h>

#include <string>

#include "support/program_run.h"
#include "support/scoped_temp_dir.h"

namespace ondara::testing {
namespace {

// The settings of examples/Ondara16.ini as the start line shows them.
const std::string kExampleSettings =
    "\"iPosibIf\":30,\"iPosibSet\":70,\"iPosW\":25,\"iPosX\":25,\"iPosY\":25,\"iPosZ\":25,"
    "\"iPosIg\":25,\"iPosMay\":25,\"iPosMen\":25,\"iPosDif\":25,\"iLongExpr\":4,\"iPosibX\":40,"
    "\"iPosibP\":20,\"iPosibN\":40,\"iNumCiclos\":200,\"iNumInstMin\":1,\"iNumInstMax\":10,"
    "\"fMaximoError\":5,\"sAmbiente\":\"x*x+2\",\"iXini\":0,\"iXfin\":10,"
    "\"sArchResult\":\"resultados.txt\"}";

std::string first_line(const std::string& text) {
  return text.substr(0, text.find('\n'));
}

std::string after_first_line(const std::string& text) {
  return text.substr(text.find('\n') + 1);
}

TEST(StartEvent, NamesTheRunAndOnlyItDependsOnTheThreads) {
  ScopedTempDir dir;
  write_bytes(dir.file("Ondara16.ini"), example_configuration_with({}));
  ASSERT_EQ(run_program_in(dir.path(), "", "--seed 5 --max-steps 3000 --log one.jsonl").exit_code,
            3);
  ASSERT_EQ(
      run_program_in(dir.path(), "", "--seed 5 --max-steps 3000 --threads 3 --log three.jsonl")
          .exit_code,
      3);
  const std::string one = read_bytes(dir.file("one.jsonl"));
  const std::string three = read_bytes(dir.file("three.jsonl"));
  EXPECT_EQ(first_line(one), "{\"event\":\"start\",\"version\":\"" ONDARA16_VERSION
                             "\",\"seeding\":\"seeded\",\"seed\":5,\"threads\":1," +
                                 kExampleSettings);
  EXPECT_EQ(first_line(three), "{\"event\":\"start\",\"version\":\"" ONDARA16_VERSION
                               "\",\"seeding\":\"seeded\",\"seed\":5,\"threads\":3," +
                                   kExampleSettings);
  EXPECT_EQ(after_first_line(one), after_first_line(three));
  EXPECT_EQ(after_first_line(one).rfind("{\"event\":\"champion\",\"step\":", 0), 0u);
}

// A resumed run names itself too, before its "resumed" line; a clock-seeded
// run names the clock second it was seeded from; an infinite error bound,
// which no JSON number can hold, is written as a string.
TEST(StartEvent, ResumedClockSeededAndInfiniteBound) {
  ScopedTempDir dir;
  write_bytes(dir.file("Ondara16.ini"),
              example_configuration_with({{"fMaximoError = 5.0", "fMaximoError = inf"},
                                          {"iNumCiclos = 200", "iNumCiclos = 0"}}));
  // A cycle limit of 0 fails every run: nothing waits for the clock after
  // start-up.
  ASSERT_EQ(
      run_program_in(dir.path(), "", "--max-steps 50 --checkpoint cp --log log.jsonl").exit_code,
      3);
  ASSERT_EQ(run_program_in(dir.path(), "", "--resume cp --max-steps 80 --log log.jsonl --threads 2")
                .exit_code,
            3);
  const std::string log = read_bytes(dir.file("log.jsonl"));
  const std::string head =
      "{\"event\":\"start\",\"version\":\"" ONDARA16_VERSION "\",\"seeding\":\"clock\",\"seed\":";
  ASSERT_EQ(log.rfind(head, 0), 0u) << log;
  const unsigned long seed = std::stoul(log.substr(head.size()));
  EXPECT_GT(seed, 1600000000ul);  // a calendar second of this century
  const std::string rest = log.substr(log.find("\"threads\":1,"));
  EXPECT_NE(rest.find("\"fMaximoError\":\"inf\","), std::string::npos) << log;
  // stopped, then the resumed run's own start line, then resumed.
  const std::string stop_line = "{\"event\":\"stopped\",\"step\":50}\n";
  const size_t stopped = log.find(stop_line);
  ASSERT_NE(stopped, std::string::npos) << log;
  const std::string second = log.substr(stopped + stop_line.size());
  EXPECT_EQ(second.rfind(head + std::to_string(seed) + ",\"threads\":2,", 0), 0u) << second;
  EXPECT_NE(
      second.find("}\n{\"event\":\"resumed\",\"step\":50}\n{\"event\":\"stopped\",\"step\":80}\n"),
      std::string::npos)
      << second;
}

}  // namespace
}  // namespace ondara::testing

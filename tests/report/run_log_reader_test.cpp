/*
 * Feeds hand-written logs, one JSON object per line and held in strings, to read_run_log and
 * checks what comes out at each stage: the lines accepted, the run left once resumed stretches are
 * folded together, and the outcome run_outcome_of draws from that run. A refused log yields a
 * LogProblem, whose line number counts from 1 and whose Spanish text is matched only by a
 * fragment. log_bytes_of and log_source_of take the log text again beside the parsed events, so
 * they are given the same string that was read.
 */
#include "report/run_log_reader.h"

#include <gtest/gtest.h>

#include <string>

#include "experiment/run_outcome.h"

namespace ondara {
namespace {

// Builds one champion line, line end included. The error is text, put in without quotes, so a test
// fixes its exact spelling. The source carries escaped quotes and a "step" of 99 inside the
// string, which must not be taken for the line's own step.
std::string champion(int step, int phase, const char* error, int instructions) {
  return "{\"event\":\"champion\",\"step\":" + std::to_string(step) +
         ",\"slot\":3,\"variation\":\"fresh\",\"phase\":" + std::to_string(phase) +
         ",\"error\":" + error + ",\"instructions\":" + std::to_string(instructions) +
         ",\"source\":\"float fSerVivo(float X)\\n{\\n\\\"step\\\":99}\"}\n";
}

// Reads the log, failing the test on a damaged one.
RunOutcomeRecord outcome_of(const std::string& log) {
  RunLogContents contents;
  LogProblem problem;
  // EXPECT rather than ASSERT, because a fatal assertion returns without a value and this function
  // has to return one. After a refused log the test is already marked failed, and the outcome is
  // still computed from whatever contents holds.
  EXPECT_TRUE(read_run_log(log, contents, problem)) << problem.line << ": " << problem.what;
  return run_outcome_of(contents.run);
}

TEST(RunLogReader, ReadsTheOutcomeOfACompleteRun) {
  const std::string log = champion(1, 4, "138", 1) + champion(5, 4, "39", 1) +
                          champion(9, 0, "4.09228207e-13", 6) +
                          "{\"event\":\"complete\",\"step\":12}\n";
  const RunOutcomeRecord outcome = outcome_of(log);
  EXPECT_EQ(outcome.status, RunStatus::complete);
  // The count comes from the closing event, not from the last champion, which is at step 9.
  EXPECT_EQ(outcome.steps, 12u);
  // Champion lines are counted, not phases: phase 4 has two and phase 0 has one.
  EXPECT_EQ(outcome.champions, 3u);
  EXPECT_TRUE(outcome.phases[4].has_champion);
  // A later champion of the same phase replaces the earlier one, so 39 stands and 138 is gone.
  EXPECT_EQ(outcome.phases[4].error, 39.0f);
  EXPECT_EQ(outcome.phases[0].error, 4.09228207e-13f);
  EXPECT_EQ(outcome.phases[0].instructions, 6u);
  EXPECT_FALSE(outcome.phases[1].has_champion);
}

// The reason decides the status: none at all or a spent budget gives stopped, while a signal gives
// unfinished, as does a log with no closing event.
TEST(RunLogReader, TellsBudgetStopsFromSignals) {
  struct Case {
    const char* last;
    RunStatus status;
  };
  const Case cases[] = {
      {"{\"event\":\"stopped\",\"step\":40}\n", RunStatus::stopped},
      {"{\"event\":\"stopped\",\"step\":40,\"reason\":\"max-seconds\"}\n", RunStatus::stopped},
      {"{\"event\":\"stopped\",\"step\":40,\"reason\":\"SIGINT\"}\n", RunStatus::unfinished},
      {"{\"event\":\"stopped\",\"step\":40,\"reason\":\"SIGTERM\"}\n", RunStatus::unfinished},
      {"{\"event\":\"stopped\",\"step\":40,\"reason\":\"SIGHUP\"}\n", RunStatus::unfinished},
      {"", RunStatus::unfinished},
  };
  for (const Case& c : cases) {
    const RunOutcomeRecord outcome = outcome_of(champion(2, 1, "3.5", 2) + c.last);
    EXPECT_EQ(outcome.status, c.status) << c.last;
    // For the empty entry last[0] is the terminating zero, so the expected count falls back to the
    // champion's step 2; the other entries carry step 40 themselves.
    EXPECT_EQ(outcome.steps, c.last[0] ? 40u : 2u) << c.last;
  }
  // A stop before the first step.
  EXPECT_EQ(outcome_of("{\"event\":\"stopped\",\"step\":0,\"reason\":\"SIGINT\"}\n").status,
            RunStatus::unfinished);
}

TEST(RunLogReader, FoldsResumedStretchesIntoTheUninterruptedRun) {
  // A run stopped by SIGTERM at step 20 (checkpoint of step 20), resumed,
  // killed after logging step 31 with the latest checkpoint at step 25,
  // resumed again: the lines of steps 26 to 31 were logged twice.
  const std::string a = champion(3, 0, "9", 1);
  const std::string b = champion(20, 1, "8", 2);
  const std::string c = champion(24, 2, "7", 3);
  const std::string d = champion(31, 3, "6", 4);
  const std::string end = "{\"event\":\"complete\",\"step\":40}\n";
  // A resumed line drops the events logged after its step and keeps those up to it. Resuming at 20
  // keeps b, which is at step 20 itself; resuming at 25 keeps c (24) and drops the first d (31),
  // which is then logged again.
  const std::string log = a + b + "{\"event\":\"stopped\",\"step\":20,\"reason\":\"SIGTERM\"}\n" +
                          "{\"event\":\"resumed\",\"step\":20}\n" + c + d +
                          "{\"event\":\"resumed\",\"step\":25}\n" + d + end;
  RunLogContents contents;
  LogProblem problem;
  ASSERT_TRUE(read_run_log(log, contents, problem));
  EXPECT_EQ(contents.cut_line, 0);
  // The stopped and resumed lines leave no bytes in the folded run, and d appears once.
  EXPECT_EQ(log_bytes_of(log, contents.run), a + b + c + d + end);
  const RunOutcomeRecord outcome = outcome_of(log);
  // Five champion lines were logged, but the repeated d counts once.
  EXPECT_EQ(outcome.champions, 4u);
  EXPECT_EQ(outcome.status, RunStatus::complete);
}

// A last line without its line end is never an event, even one that reads
// as a whole object (the kill may have cut "12" out of "123").
TEST(RunLogReader, NeverUsesALastLineWithoutItsLineEnd) {
  const std::string whole = champion(3, 0, "9", 1) + champion(4, 1, "2", 1);
  // The second piece lacks nothing but its line end, and the third is not JSON at all; neither
  // makes the read fail, since an unended last line is set aside instead of being judged.
  const std::string cuts[] = {"{\"event\":\"champion\",\"st",
                              "{\"event\":\"complete\",\"step\":12}", "x"};
  for (const std::string& cut : cuts) {
    RunLogContents contents;
    LogProblem problem;
    ASSERT_TRUE(read_run_log(whole + cut, contents, problem)) << cut;
    EXPECT_EQ(contents.cut_line, 3) << cut;
    ASSERT_EQ(contents.lines.size(), 2u) << cut;
    EXPECT_EQ(log_bytes_of(whole + cut, contents.run), whole) << cut;
    // Had the cut "complete" line been used, this would be complete.
    EXPECT_EQ(run_outcome_of(contents.run).status, RunStatus::unfinished) << cut;
  }
  RunLogContents contents;
  LogProblem problem;
  ASSERT_TRUE(read_run_log(whole, contents, problem));
  EXPECT_EQ(contents.cut_line, 0);
}

// Lines that are not what the program writes, each with the part of the
// message that names its fault; the line before them is a good champion.
TEST(RunLogReader, RefusesDamagedLinesNamingTheLine) {
  struct Case {
    std::string line;
    const char* what;
  };
  // Ends in a comma, so that each case adds its own phase and error and the fault lies in what is
  // added.
  const std::string good_head = "{\"event\":\"champion\",\"step\":4,\"instructions\":1,";
  // Valid JSON is not enough: 4.0 and "4" are refused as steps. Several values sit just outside
  // their range: phase -1 and 9 around 0 to 8, instructions 0 and 67 around 1 to 66. Step 0 is
  // refused for "complete", though a stop may carry it.
  const Case cases[] = {
      {"not json\n", "objeto JSON"},
      {"{\"event\":\"champion\",\"step\":4\n", "objeto JSON"},
      {"{\"step\":4}\n", "\"event\""},
      {"{\"event\":7,\"step\":4}\n", "\"event\""},
      {"{\"event\":\"finished\",\"step\":4}\n", "evento desconocido"},
      {"{\"event\":\"Champion\",\"step\":4}\n", "evento desconocido"},
      {"{\"event\":\"complete\"}\n", "\"step\""},
      {"{\"event\":\"complete\",\"step\":-4}\n", "\"step\""},
      {"{\"event\":\"complete\",\"step\":0}\n", "\"step\""},
      {"{\"event\":\"complete\",\"step\":4.0}\n", "\"step\""},
      {"{\"event\":\"complete\",\"step\":\"4\"}\n", "\"step\""},
      // Not JSON numbers: refused by the grammar, whatever the key.
      {"{\"event\":\"complete\",\"step\":04}\n", "objeto JSON"},
      {good_head + "\"phase\":08,\"error\":1}\n", "objeto JSON"},
      {good_head + "\"phase\":2,\"error\":nan}\n", "objeto JSON"},
      {good_head + "\"phase\":2,\"error\":inf}\n", "objeto JSON"},
      {good_head + "\"phase\":2,\"error\":-Infinity}\n", "objeto JSON"},
      {good_head + "\"phase\":2,\"error\":+1}\n", "objeto JSON"},
      {good_head + "\"phase\":2,\"error\":.5}\n", "objeto JSON"},
      {good_head + "\"phase\":9,\"error\":1}\n", "\"phase\""},
      {good_head + "\"phase\":-1,\"error\":1}\n", "\"phase\""},
      {good_head + "\"phase\":2,\"error\":\"x\"}\n", "\"error\""},
      {good_head + "\"phase\":2,\"error\":\"inf\"}\n", "\"error\""},
      {good_head + "\"phase\":2}\n", "\"error\""},
      // JSON numbers beyond the float range, which read as infinities.
      {good_head + "\"phase\":2,\"error\":1e39}\n", "\"error\" finito"},
      {good_head + "\"phase\":2,\"error\":-1e999}\n", "\"error\" finito"},
      {good_head + "\"phase\":2,\"error\":-0.5}\n", "negativo"},
      {good_head + "\"phase\":2,\"error\":1,\"source\":5}\n", "\"source\""},
      {"{\"event\":\"champion\",\"step\":4,\"phase\":2,\"error\":1,\"instructions\":67}\n",
       "\"instructions\""},
      {"{\"event\":\"champion\",\"step\":4,\"phase\":2,\"error\":1,\"instructions\":0}\n",
       "\"instructions\""},
      {"{\"event\":\"stopped\",\"step\":4,\"reason\":\"SIGUSR1\"}\n", "\"reason\""},
      {"{\"event\":\"stopped\",\"step\":4,\"reason\":null}\n", "\"reason\""},
  };
  for (const Case& c : cases) {
    RunLogContents contents;
    LogProblem problem;
    EXPECT_FALSE(read_run_log(champion(1, 0, "5", 1) + c.line, contents, problem)) << c.line;
    EXPECT_EQ(problem.line, 2) << c.line;
    EXPECT_NE(problem.what.find(c.what), std::string::npos) << c.line << ": " << problem.what;
  }
}

// The values at the edges of their ranges, in the forms JSON allows.
TEST(RunLogReader, TakesEveryValueTheProgramCanWrite) {
  const std::string log =
      "{\"event\":\"start\",\"seed\":7,\"fMaximoError\":\"inf\"}\n"
      "{\"event\":\"stopped\",\"step\":0,\"reason\":\"SIGTERM\"}\n"
      "{\"event\":\"resumed\",\"step\":0}\n"
      "{\"event\":\"champion\",\"step\":1,\"phase\":0,\"error\":0,\"instructions\":66}\n"
      "{\"event\":\"champion\",\"step\":2,\"phase\":8,\"error\":3.40282347e+38,"
      "\"instructions\":1}\n"
      "{\"event\":\"champion\",\"step\":3,\"phase\":4,\"error\":1.40129846E-45,"
      "\"instructions\":1,\"later\":[]}\n";
  // The last line carries a field the reader does not know, with a value
  // no flat object holds: the whole line is refused.
  RunLogContents contents;
  LogProblem problem;
  EXPECT_FALSE(read_run_log(log, contents, problem));
  EXPECT_EQ(problem.line, 6);
  // The same log with null in place of the array: an unknown field with a plain value is accepted.
  const std::string taken = log.substr(0, log.rfind(",\"later\"")) + ",\"later\":null}\n";
  ASSERT_TRUE(read_run_log(taken, contents, problem)) << problem.line << ": " << problem.what;
  // Six lines leave four events: the stop and resume at step 0 fold away, while the start line
  // before them stays.
  ASSERT_EQ(contents.run.size(), 4u);
  EXPECT_EQ(contents.run[0].kind, LogEventKind::start);
  ASSERT_NE(json_field_named(contents.run[0].fields, "seed"), nullptr);
  EXPECT_EQ(json_field_named(contents.run[0].fields, "seed")->value, "7");
  EXPECT_EQ(contents.run[1].instructions, 66u);
  // The largest finite float; the champion after it has the smallest positive one, written with a
  // capital E.
  EXPECT_EQ(contents.run[2].error, 3.40282347e+38f);
  EXPECT_EQ(contents.run[2].error_text, "3.40282347e+38");
  EXPECT_EQ(contents.run[3].error, 1.40129846e-45f);
}

TEST(RunLogReader, GivesBackTheSourceOfAChampion) {
  const std::string log = champion(1, 0, "5", 1) +
                          "{\"event\":\"champion\",\"step\":2,\"phase\":1,\"error\":1,"
                          "\"instructions\":1}\n";
  RunLogContents contents;
  LogProblem problem;
  ASSERT_TRUE(read_run_log(log, contents, problem));
  std::string source;
  ASSERT_TRUE(log_source_of(log, contents.run[0], source));
  // The escapes are decoded: \n becomes a line end and \" a plain quote.
  EXPECT_EQ(source, "float fSerVivo(float X)\n{\n\"step\":99}");
  // The second champion has no "source" field, which is accepted on reading but leaves nothing to
  // give back.
  EXPECT_FALSE(log_source_of(log, contents.run[1], source));
}

// Without a resumed line in between, a step may not go back and nothing may follow a closing
// event, not even a stop's next step or a second "complete". The second line is the one blamed.
TEST(RunLogReader, RefusesStepsGoingBackAndEventsAfterTheEnd) {
  const std::string cases[] = {
      champion(5, 0, "5", 1) + champion(4, 0, "4", 1),
      "{\"event\":\"complete\",\"step\":5}\n" + champion(6, 0, "4", 1),
      "{\"event\":\"stopped\",\"step\":5}\n" + champion(6, 0, "4", 1),
      "{\"event\":\"complete\",\"step\":5}\n{\"event\":\"complete\",\"step\":5}\n",
  };
  for (const std::string& log : cases) {
    RunLogContents contents;
    LogProblem problem;
    EXPECT_FALSE(read_run_log(log, contents, problem)) << log;
    EXPECT_EQ(problem.line, 2) << log;
  }
}

}  // namespace
}  // namespace ondara

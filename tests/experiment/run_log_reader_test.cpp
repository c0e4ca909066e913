/*
 * Checks how the text of a run log becomes a verdict on the run. Parsing turns lines into events,
 * folding removes what a resume made obsolete, and the outcome is then worked out from the folded
 * events, so the steps must run in that order. The tests build logs from hand-written lines and
 * look at the status, the counts and the champion of each phase. Damage inside one line is refused
 * by the parser, while a wrong order of events is refused only when the outcome is worked out.
 */
#include "experiment/run_log_reader.h"

#include <gtest/gtest.h>

#include <string>

namespace ondara {
namespace {

// The error is passed as text so that it lands in the line digit for digit. The source field holds
// escaped quotes, braces and a second step number, which the reader must take as string content
// and not as the end of the object or as a field.
std::string champion(int step, int phase, const char* error, int instructions) {
  return "{\"event\":\"champion\",\"step\":" + std::to_string(step) +
         ",\"slot\":3,\"variation\":\"fresh\",\"phase\":" + std::to_string(phase) +
         ",\"error\":" + error + ",\"instructions\":" + std::to_string(instructions) +
         ",\"source\":\"float fSerVivo(float X)\\n{\\n\\\"step\\\":99}\"}\n";
}

// Parses and folds, failing the test on a damaged log.
RunOutcomeRecord outcome_of(const std::string& log) {
  std::vector<LogEvent> events;
  bool cut = false;
  LogProblem problem;
  RunOutcomeRecord outcome;
  // EXPECT is used because a fatal ASSERT cannot stand in a function that returns a value; after a
  // failure the caller still gets an outcome.
  EXPECT_TRUE(parse_run_log(log, events, cut, problem)) << problem.line << ": " << problem.what;
  EXPECT_TRUE(run_outcome_of(fold_resumed_stretches(events), outcome, problem)) << problem.what;
  return outcome;
}

// Phase 4 gets two champions, and the later one, 39, replaces 138. All three champion lines are
// counted, though they cover two phases, and the step count 12 comes from the closing line, not
// from the last champion at step 9.
TEST(RunLogReader, ReadsTheOutcomeOfACompleteRun) {
  const std::string log = champion(1, 4, "138", 1) + champion(5, 4, "39", 1) +
                          champion(9, 0, "4.09228207e-13", 6) +
                          "{\"event\":\"complete\",\"step\":12}\n";
  const RunOutcomeRecord outcome = outcome_of(log);
  EXPECT_EQ(outcome.status, RunStatus::complete);
  EXPECT_EQ(outcome.steps, 12u);
  EXPECT_EQ(outcome.champions, 3u);
  EXPECT_TRUE(outcome.phases[4].has_champion);
  EXPECT_EQ(outcome.phases[4].error, 39.0f);
  EXPECT_EQ(outcome.phases[0].error, 4.09228207e-13f);
  EXPECT_EQ(outcome.phases[0].instructions, 6u);
  EXPECT_FALSE(outcome.phases[1].has_champion);
}

// A stop with no reason or with max-seconds is a budget stop. A signal leaves the run unfinished,
// as does a log that ends without a closing line.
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
    // An empty last line has the terminator as its first character, so the expected count falls
    // back to the champion's step 2; the other cases stop at step 40.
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
  const std::string log = a + b + "{\"event\":\"stopped\",\"step\":20,\"reason\":\"SIGTERM\"}\n" +
                          "{\"event\":\"resumed\",\"step\":20}\n" + c + d +
                          "{\"event\":\"resumed\",\"step\":25}\n" + d + end;
  std::vector<LogEvent> events;
  bool cut = false;
  LogProblem problem;
  ASSERT_TRUE(parse_run_log(log, events, cut, problem));
  EXPECT_FALSE(cut);
  // The resume at 25 discards the first d, of step 31, but keeps c, of step 24. The stop at step
  // 20 and both resumed lines go as well, which leaves d once, from the second stretch.
  const std::vector<LogEvent> folded = fold_resumed_stretches(events);
  // Comparing bytes shows that the kept events still point at their whole lines in the original
  // log, source text included.
  EXPECT_EQ(log_bytes_of(log, folded), a + b + c + d + end);
  const RunOutcomeRecord outcome = outcome_of(log);
  // Without folding, the repeated d would make this 5.
  EXPECT_EQ(outcome.champions, 4u);
  EXPECT_EQ(outcome.status, RunStatus::complete);
}

// A last line with no line end is not an error: parsing succeeds, sets cut and gives no event for
// the fragment.
TEST(RunLogReader, LeavesOutALastLineCutByAKill) {
  const std::string whole = champion(3, 0, "9", 1);
  const std::string log = whole + "{\"event\":\"champion\",\"st";
  std::vector<LogEvent> events;
  bool cut = false;
  LogProblem problem;
  ASSERT_TRUE(parse_run_log(log, events, cut, problem));
  EXPECT_TRUE(cut);
  EXPECT_EQ(log_bytes_of(log, events), whole);
}

TEST(RunLogReader, RefusesDamagedLinesNamingTheLine) {
  struct Case {
    std::string line;
    const char* what;
  };
  // Each line here has its line end, so even the one without a closing brace is damage and not a
  // cut. Step 0 is refused for complete, although a stopped line may carry it, and phase 9 lies
  // just past the last phase, 8.
  const Case cases[] = {
      {"not json\n", "objeto JSON"},
      {"{\"event\":\"champion\",\"step\":4\n", "objeto JSON"},
      {"{\"step\":4}\n", "\"event\""},
      {"{\"event\":\"finished\",\"step\":4}\n", "evento desconocido"},
      {"{\"event\":\"complete\"}\n", "\"step\""},
      {"{\"event\":\"complete\",\"step\":-4}\n", "\"step\""},
      {"{\"event\":\"complete\",\"step\":0}\n", "\"step\""},
      {"{\"event\":\"champion\",\"step\":4,\"phase\":9,\"error\":1,\"instructions\":1}\n",
       "\"phase\""},
      {"{\"event\":\"champion\",\"step\":4,\"phase\":2,\"error\":\"x\",\"instructions\":1}\n",
       "\"error\""},
      {"{\"event\":\"champion\",\"step\":4,\"phase\":2,\"error\":1,\"instructions\":67}\n",
       "\"instructions\""},
      {"{\"event\":\"stopped\",\"step\":4,\"reason\":\"SIGUSR1\"}\n", "\"reason\""},
  };
  for (const Case& c : cases) {
    std::vector<LogEvent> events;
    bool cut = false;
    LogProblem problem;
    EXPECT_FALSE(parse_run_log(champion(1, 0, "5", 1) + c.line, events, cut, problem)) << c.line;
    // Lines are counted from 1, and a good champion line comes before the bad one.
    EXPECT_EQ(problem.line, 2) << c.line;
    EXPECT_NE(problem.what.find(c.what), std::string::npos) << c.line << ": " << problem.what;
  }
}

// Each line is well formed by itself, so parsing must succeed and the refusal must come from
// run_outcome_of. An event after a stop is wrong here because no resumed line stands between them.
TEST(RunLogReader, RefusesStepsGoingBackAndEventsAfterTheEnd) {
  const std::string cases[] = {
      champion(5, 0, "5", 1) + champion(4, 0, "4", 1),
      "{\"event\":\"complete\",\"step\":5}\n" + champion(6, 0, "4", 1),
      "{\"event\":\"stopped\",\"step\":5}\n" + champion(6, 0, "4", 1),
  };
  for (const std::string& log : cases) {
    std::vector<LogEvent> events;
    bool cut = false;
    LogProblem problem;
    RunOutcomeRecord outcome;
    ASSERT_TRUE(parse_run_log(log, events, cut, problem));
    EXPECT_FALSE(run_outcome_of(fold_resumed_stretches(events), outcome, problem)) << log;
    // The problem still names the line of the log after folding, here the second event.
    EXPECT_EQ(problem.line, 2) << log;
  }
}

}  // namespace
}  // namespace ondara

#include "report/start_configuration.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "config/config_check.h"
#include "config/parameter_keys.h"
#include "report/run_log.h"
#include "report/run_log_reader.h"
#include "support/example_configuration.h"
#include "support/scoped_temp_dir.h"

namespace ondara {
namespace {

// The start event of a log that the program's own writer wrote for params,
// as the log reader reads it back.
LogEvent start_event_of(const ParameterSet& params) {
  testing::ScopedTempDir dir;
  const std::string path = dir.file("log.jsonl");
  {
    RunLog log;
    EXPECT_TRUE(log.open(path.c_str()));
    log.started("1.0.0", true, 7, 1, params);
  }
  RunLogContents contents;
  LogProblem problem;
  EXPECT_TRUE(read_run_log(testing::read_bytes(path), contents, problem)) << problem.what;
  EXPECT_EQ(contents.run.size(), 1u);
  return contents.run.empty() ? LogEvent{} : contents.run[0];
}

// Whether every one of the 22 values is the same.
void expect_same_values(const ParameterSet& a, const ParameterSet& b) {
  for (int key = 0; key < kParameterCount; ++key) {
    const char* name = kParameterKeys[key].name;
    switch (kParameterKeys[key].type) {
      case KeyType::integer:
        EXPECT_EQ(integer_value(a, key), integer_value(b, key)) << name;
        break;
      case KeyType::real:
        EXPECT_EQ(real_value(a, key), real_value(b, key)) << name;
        break;
      case KeyType::text:
        EXPECT_STREQ(text_value(a, key), text_value(b, key)) << name;
        break;
    }
  }
}

// What the writer records comes back as the same 22 values, which pass the
// check as the file's did; an error bound of 0.1 (not exact in a float), an
// infinite one, and a results file name with a byte above 127 come back too.
TEST(StartConfiguration, TheWrittenValuesComeBack) {
  std::vector<ParameterSet> cases(4, testing::example_parameters());
  cases[1].fMaximoError = 0.1f;
  cases[2].fMaximoError = INFINITY;
  std::strcpy(cases[3].sArchResult, "r\x80sultados.txt");
  cases[3].iXini = 3;
  for (const ParameterSet& params : cases) {
    const LogEvent start = start_event_of(params);
    ParameterSet read;
    ConfigReadReport report;
    std::string problem;
    ASSERT_TRUE(configuration_of_start(start, read, report, problem)) << problem;
    expect_same_values(read, params);
    for (int key = 0; key < kParameterCount; ++key) {
      EXPECT_TRUE(report.present[key]) << kParameterKeys[key].name;
      EXPECT_EQ(report.line_of[key], 1) << kParameterKeys[key].name;
    }
    std::vector<std::string> messages;
    EXPECT_TRUE(check_configuration(read, report, messages)) << messages.front();
  }
}

// A value that no configuration file can hold is refused with its key; a
// key the line lacks is left for the check, which names it.
TEST(StartConfiguration, RefusesValuesNoFileCanHold) {
  const LogEvent written = start_event_of(testing::example_parameters());
  const struct {
    const char* key;
    std::string value;
    bool is_string;
    const char* problem;
  } cases[] = {
      {"sAmbiente", "x * x", true, "sAmbiente = \"x * x\""},
      {"sArchResult", "a\nb", true, "sArchResult = \"a?b\""},
      {"sArchResult", std::string("a\0b", 3), true, "sArchResult = \"a?b\""},
      {"iNumCiclos", "200", true, "iNumCiclos = \"200\""},
      {"sAmbiente", "7", false, "sAmbiente = 7"},
      {"fMaximoError", "five", true, "fMaximoError = \"five\""},
  };
  for (const auto& c : cases) {
    LogEvent start = written;
    bool replaced = false;
    for (JsonField& field : start.fields) {
      if (field.key != c.key) continue;
      field.value = c.value;
      field.is_string = c.is_string;
      replaced = true;
    }
    ASSERT_TRUE(replaced) << c.key;
    ParameterSet read;
    ConfigReadReport report;
    std::string problem;
    EXPECT_FALSE(configuration_of_start(start, read, report, problem)) << c.problem;
    EXPECT_EQ(problem, c.problem);
  }
  LogEvent start = written;
  std::erase_if(start.fields, [](const JsonField& f) { return f.key == "iXfin"; });
  ParameterSet read;
  ConfigReadReport report;
  std::string problem;
  ASSERT_TRUE(configuration_of_start(start, read, report, problem)) << problem;
  EXPECT_FALSE(report.present[key::iXfin]);
  std::vector<std::string> messages;
  EXPECT_FALSE(check_configuration(read, report, messages));
}

}  // namespace
}  // namespace ondara

// End-to-end cases: each folder holds Ondara16.ini, a seed, optional extra
// arguments and an expected exit code, and expected/ with the files the run
// must produce. A new folder is a new case.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "support/program_run.h"
#include "support/scoped_temp_dir.h"

namespace fs = std::filesystem;

namespace {

struct Case {
  std::string name;
  fs::path dir;
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const Case& c, std::ostream* out) {
  *out << c.dir.string();
}

std::string read_file(const fs::path& path) {
  return ondara::testing::read_bytes(path.string());
}

std::string trim(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
    text.pop_back();
  size_t start = text.find_first_not_of(" \n\r");
  return start == std::string::npos ? std::string() : text.substr(start);
}

// Case folders of the repository and, when present beside it, the shared
// reference runs.
std::vector<Case> collect_cases() {
  std::vector<Case> cases;
  const fs::path roots[] = {fs::path(ONDARA16_SOURCE_DIR) / "tests" / "e2e" / "cases",
                            fs::path(ONDARA16_SOURCE_DIR) / ".." / "shared" / "golden"};
  const char* prefixes[] = {"", "shared_"};
  for (int r = 0; r < 2; ++r) {
    if (!fs::is_directory(roots[r])) continue;
    std::vector<fs::path> dirs;
    for (const auto& entry : fs::directory_iterator(roots[r]))
      if (entry.is_directory()) dirs.push_back(entry.path());
    std::sort(dirs.begin(), dirs.end());
    for (const auto& dir : dirs) {
      std::string name = prefixes[r] + dir.filename().string();
      for (char& c : name)
        if (!isalnum(static_cast<unsigned char>(c))) c = '_';
      cases.push_back({name, dir});
    }
  }
  return cases;
}

// The value of "key" in one JSON line: a number or a quoted string, as text.
std::string json_field(const std::string& line, const std::string& key) {
  const std::string needle = "\"" + key + "\":";
  const size_t at = line.find(needle);
  if (at == std::string::npos) return "<missing>";
  size_t start = at + needle.size();
  if (line[start] == '"') {
    const size_t end = line.find('"', start + 1);
    return line.substr(start + 1, end - start - 1);
  }
  const size_t end = line.find_first_of(",}", start);
  return line.substr(start, end - start);
}

// The fields of each event that a conforming run must reproduce.
std::vector<std::string> log_events(const std::string& log) {
  std::vector<std::string> events;
  std::istringstream lines(log);
  std::string line;
  while (std::getline(lines, line)) {
    if (trim(line).empty()) continue;
    const std::string event = json_field(line, "event");
    std::string summary = event + " step=" + json_field(line, "step");
    if (event == "champion") {
      for (const char* key : {"slot", "variation", "phase", "error", "instructions"})
        summary += std::string(" ") + key + "=" + json_field(line, key);
    }
    events.push_back(summary);
  }
  return events;
}

// The decoded text of the JSON string that starts after "key":" in line; ok
// is false when the field is missing or holds an escape outside ASCII.
std::string json_string_field(const std::string& line, const std::string& key, bool& ok) {
  const std::string needle = "\"" + key + "\":\"";
  size_t at = line.find(needle);
  ok = at != std::string::npos;
  std::string text;
  if (!ok) return text;
  for (at += needle.size(); at < line.size() && line[at] != '"'; ++at) {
    if (line[at] != '\\') {
      text.push_back(line[at]);
      continue;
    }
    const char e = at + 1 < line.size() ? line[++at] : '?';
    if (e == 'n') {
      text.push_back('\n');
    } else if (e == 't') {
      text.push_back('\t');
    } else if (e == 'r') {
      text.push_back('\r');
    } else if (e == '"' || e == '\\' || e == '/') {
      text.push_back(e);
    } else if (e == 'u' && at + 4 < line.size()) {
      const unsigned code = std::stoul(line.substr(at + 1, 4), nullptr, 16);
      ok = ok && code < 0x80;
      text.push_back(static_cast<char>(code));
      at += 4;
    } else {
      ok = false;
    }
  }
  ok = ok && at < line.size();
  return text;
}

// The listing of phase k's record in a results file: from the line after
// "PosY: k*PI/8, ..." and "Organismo" up to the closing "}" line, whole.
std::string listing_of_phase(const std::string& results, int k) {
  const std::string head = "PosY: " + std::to_string(k) + "*PI/8, Error: [";
  size_t at = results.find(head);
  if (at == std::string::npos) return "<no record>";
  at = results.find("Organismo\n", at);
  if (at == std::string::npos) return "<no listing>";
  at += std::string("Organismo\n").size();
  const size_t end = results.find("\n}\n", at);
  if (end == std::string::npos) return "<unclosed listing>";
  return results.substr(at, end + 3 - at);  // the listing ends with "}" and a line end
}

// A log agrees with the results file written beside it when the listing in
// the last champion line of each phase is that phase's record.
void expect_log_sources_match_results(const std::string& log, const std::string& results) {
  std::string last_source[9];
  std::istringstream lines(log);
  std::string line;
  while (std::getline(lines, line)) {
    if (json_field(line, "event") != "champion") continue;
    const int phase = std::stoi(json_field(line, "phase"));
    ASSERT_TRUE(phase >= 0 && phase < 9) << line;
    bool ok = false;
    last_source[phase] = json_string_field(line, "source", ok);
    ASSERT_TRUE(ok) << "no readable source in " << line;
  }
  for (int k = 0; k < 9; ++k)
    EXPECT_EQ(last_source[k], listing_of_phase(results, k)) << "phase " << k;
}

// Every case runs with one scoring thread, with three, four and eight: the
// files must be the same bytes every way, and the listings in the log must
// be those of the reference results file.
class GoldenRun : public ::testing::TestWithParam<std::tuple<Case, int>> {};

TEST_P(GoldenRun, ReproducesExpectedFilesByteForByte) {
  const Case& c = std::get<0>(GetParam());
  const int threads = std::get<1>(GetParam());
  const ondara::testing::ScopedTempDir temp;
  const fs::path& work = temp.path();
  fs::copy_file(c.dir / "Ondara16.ini", work / "Ondara16.ini");

  std::string args = "--seed " + trim(read_file(c.dir / "seed")) + " --log log.jsonl" +
                     " --threads " + std::to_string(threads);
  if (fs::exists(c.dir / "args")) {
    args += ' ';
    args += trim(read_file(c.dir / "args"));
  }
  int expected_exit = 1;
  if (fs::exists(c.dir / "exit_code"))
    expected_exit = std::stoi(trim(read_file(c.dir / "exit_code")));

  const ondara::testing::ProgramOutput run = ondara::testing::run_program_in(work, "", args);
  EXPECT_EQ(run.exit_code, expected_exit) << run.err;

  for (const auto& entry : fs::directory_iterator(c.dir / "expected")) {
    const std::string file = entry.path().filename().string();
    ASSERT_TRUE(fs::exists(work / file)) << file << " was not written";
    if (file == "log.jsonl") {
      // The program's log begins with a "start" line naming the run, which
      // the reference logs lack; every other line is compared.
      const std::string log = read_file(work / file);
      const std::string first = log.substr(0, log.find('\n'));
      EXPECT_EQ(first.rfind("{\"event\":\"start\",", 0), 0u) << first;
      EXPECT_NE(first.find("\"seeding\":\"seeded\",\"seed\":" + trim(read_file(c.dir / "seed")) +
                           ",\"threads\":" + std::to_string(threads) + ","),
                std::string::npos)
          << first;
      EXPECT_EQ(log_events(log.substr(first.size() + 1)), log_events(read_file(entry.path())));
    } else {
      EXPECT_EQ(read_file(work / file), read_file(entry.path())) << file << " differs";
    }
  }
  // The reference logs carry no listings; the program's log must list each
  // final champion exactly as the reference results file does.
  const fs::path results = c.dir / "expected" / "resultados.txt";
  if (expected_exit == 1 && fs::exists(results) && fs::exists(c.dir / "expected" / "log.jsonl")) {
    expect_log_sources_match_results(read_file(work / "log.jsonl"), read_file(results));
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, GoldenRun,
                         ::testing::Combine(::testing::ValuesIn(collect_cases()),
                                            ::testing::Values(1, 3, 4, 8)),
                         [](const ::testing::TestParamInfo<std::tuple<Case, int>>& info) {
                           return std::get<0>(info.param).name + "_threads" +
                                  std::to_string(std::get<1>(info.param));
                         });
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(GoldenRun);

}  // namespace

// What a log and replay's table say, read back as a user's script reads
// them and checked against values worked out here from the rules alone
// (the plain interpreter of the tests, the phase angles accumulated as the
// environment accumulates them): every float of the log parses back to the
// float it records, bit for bit, and the rows of replay's table add up, in
// a float, to each phase's recorded error, bit for bit.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "readback/listing_reader.h"
#include "support/plain_interpreter.h"
#include "support/program_run.h"
#include "support/reference_cases.h"
#include "support/scoped_temp_dir.h"

namespace ondara {
namespace {

namespace fs = std::filesystem;
namespace plain = testing::plain;
using testing::read_bytes;
using testing::write_bytes;

constexpr const char* kCLocale = "-u LANGUAGE LC_ALL=C";

uint32_t bits(float value) {
  return std::bit_cast<uint32_t>(value);
}

// The raw text of a field of one JSON line: a number as written, or a
// string without its quotes and with its escapes undone.
std::string field(const std::string& line, const std::string& key) {
  const std::string marker = "\"" + key + "\":";
  const size_t at = line.find(marker);
  if (at == std::string::npos) return "";
  size_t i = at + marker.size();
  if (line[i] != '"') {
    const size_t end = line.find_first_of(",}", i);
    return line.substr(i, end - i);
  }
  std::string text;
  for (++i; i < line.size() && line[i] != '"'; ++i) {
    if (line[i] != '\\') {
      text += line[i];
      continue;
    }
    const char c = line[++i];
    if (c == 'n') {
      text += '\n';
    } else if (c == 't') {
      text += '\t';
    } else if (c == 'r') {
      text += '\r';
    } else if (c == 'u') {
      text += static_cast<char>(std::stoi(line.substr(i + 1, 4), nullptr, 16));
      i += 4;
    } else {
      text += c;  // \" \\ \/
    }
  }
  return text;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The nine angles: from 0, each the float of the previous one plus the step
// in double, while that double sum stays at or below 3.1415926537.
std::vector<double> phase_sines() {
  std::vector<double> sines;
  float y = 0.0f;
  double sum = 0.0;
  do {
    sines.push_back(std::sin(static_cast<double>(y)));
    sum = static_cast<double>(y) + 0.3926990817125;
    y = static_cast<float>(sum);
  } while (sum <= 3.1415926537 && sines.size() < 9);
  return sines;
}

// A configuration as the test reads it back: the formula, the range, the
// cycle limit.
struct Settings {
  std::string formula;
  int xini = 0;
  int xfin = 0;
  uint32_t cycles = 0;
};

std::string setting(const std::string& config, const std::string& key) {
  const std::regex pattern(key + "\\s*=\\s*([^;]*);");
  std::smatch match;
  if (!std::regex_search(config, match, pattern)) return "";
  return match[1];
}

Settings settings_of(const std::string& config) {
  Settings s;
  s.formula = setting(config, "sAmbiente");
  s.xini = std::stoi(setting(config, "iXini"));
  s.xfin = std::stoi(setting(config, "iXfin"));
  s.cycles = static_cast<uint32_t>(std::stoul(setting(config, "iNumCiclos")));
  return s;
}

// E(X) sin(y_k) in double, E(X) the formula's float at X (0 where it
// divides by zero).
double target_of(const Settings& s, int x, int phase) {
  const plain::Value e = plain::evaluate(s.formula, static_cast<float>(x), 0.0f);
  return static_cast<double>(e.divided_by_zero ? 0.0f : e.value) *
         phase_sines()[static_cast<size_t>(phase)];
}

// The error of a listing in a phase: over X ascending, the float sum of
// |r - target| formed in double, rounded after every addition.
float error_of(const std::string& listing, const Settings& s, int phase) {
  uint32_t count = 0;
  Instruction instructions[kInstructionSlots];
  ReadProblem problem;
  EXPECT_TRUE(read_listing(listing, 1, count, instructions, problem)) << problem.expected;
  std::vector<uint8_t> flags;
  float error = 0.0f;
  for (int x = s.xini; x <= s.xfin; ++x) {
    const float r = plain::run(instructions, count, s.cycles, static_cast<float>(x), flags).result;
    const double term = std::fabs(static_cast<double>(r) - target_of(s, x, phase));
    error = static_cast<float>(static_cast<double>(error) + term);
  }
  return error;
}

std::string nine_digits(float value) {
  char text[40];
  std::snprintf(text, sizeof text, "%.9g", static_cast<double>(value));
  return text;
}

// A float whose shortest decimal needs all 9 digits, at or above start (in
// some stretches every float has a shorter one, so the search moves on).
float needing_nine_digits(float start) {
  char text[40];
  for (float from = start;; from *= 1.37f) {
    float f = from;
    for (int i = 0; i < 4096; ++i, f = std::nextafter(f, 2 * from)) {
      std::snprintf(text, sizeof text, "%.8g", static_cast<double>(f));
      if (std::strtof(text, nullptr) != f) return f;
    }
  }
}

// A search of reference case index in a folder of its own, its fMaximoError
// a float that needs nine digits, with a log.
class LoggedSearch {
 public:
  explicit LoggedSearch(size_t index) {
    const fs::path source = testing::reference_cases().at(index);
    config_ = read_bytes((source / "Ondara16.ini").string());
    const std::regex bound("fMaximoError\\s*=\\s*([^;]*);");
    std::smatch match;
    EXPECT_TRUE(std::regex_search(config_, match, bound));
    bound_ = needing_nine_digits(std::strtof(match[1].str().c_str(), nullptr) + 0.1f);
    char written[40];
    std::snprintf(written, sizeof written, "%.9g", static_cast<double>(bound_));
    config_ = std::regex_replace(config_, bound, "fMaximoError = " + std::string(written) + ";");
    write_bytes(dir_.file("Ondara16.ini"), config_);
    const std::string seed = std::to_string(std::stoul(read_bytes((source / "seed").string())));
    const auto run = testing::run_program_in(
        dir_.path(), kCLocale, "--seed " + seed + " --log log.jsonl --max-steps 30000");
    EXPECT_TRUE(run.exit_code == 1 || run.exit_code == 3)
        << run.exit_code << ": " << run.err;  // complete or stopped
    log_ = read_bytes(dir_.file("log.jsonl"));
  }
  const fs::path& path() const { return dir_.path(); }
  const std::string& log() const { return log_; }
  float bound() const { return bound_; }
  Settings settings() const { return settings_of(config_); }

 private:
  testing::ScopedTempDir dir_;
  std::string config_;
  std::string log_;
  float bound_ = 0.0f;
};

TEST(LogReadBack, EveryFloatOfTheLogParsesBackToTheFloatItRecords) {
  for (size_t index = 0; index < testing::reference_cases().size(); ++index) {
    const LoggedSearch search(index);
    const Settings s = search.settings();
    const std::vector<std::string> lines = lines_of(search.log());
    ASSERT_FALSE(lines.empty());
    // The start line: the configured bound as the program read it, which is
    // the float nearest the nine digits of the configuration.
    ASSERT_EQ(field(lines[0], "event"), "start");
    const std::string bound = field(lines[0], "fMaximoError");
    EXPECT_EQ(bits(std::strtof(bound.c_str(), nullptr)), bits(search.bound()))
        << "case " << index << ": " << bound;
    EXPECT_EQ(bound, nine_digits(search.bound())) << "case " << index;
    // Every champion line: its error is the float its listing scores.
    int champions = 0;
    for (const std::string& line : lines) {
      if (field(line, "event") != "champion") continue;
      const int phase = std::stoi(field(line, "phase"));
      const std::string recorded = field(line, "error");
      const float expected = error_of(field(line, "source"), s, phase);
      EXPECT_EQ(bits(std::strtof(recorded.c_str(), nullptr)), bits(expected))
          << "case " << index << " step " << field(line, "step") << ": " << recorded << " written, "
          << expected << " scored";
      // As documented: nine digits, which few floats need but some do.
      EXPECT_EQ(recorded, nine_digits(expected)) << "case " << index;
      ++champions;
    }
    EXPECT_GT(champions, 3) << "case " << index;
  }
}

// One row of the table as parsed back.
struct Row {
  int phase = 0;
  int x = 0;
  double target = 0;
  float output = 0;
  double error = 0;
};

std::vector<Row> table_rows(const std::string& table) {
  std::vector<Row> rows;
  const std::vector<std::string> lines = lines_of(table);
  EXPECT_FALSE(lines.empty());
  for (size_t i = 1; i < lines.size(); ++i) {
    Row row;
    char target[64];
    char output[64];
    char error[64];
    EXPECT_EQ(std::sscanf(lines[i].c_str(), "%d,%d,%63[^,],%63[^,],%63s", &row.phase, &row.x,
                          target, output, error),
              5)
        << lines[i];
    row.target = std::strtod(target, nullptr);
    row.output = std::strtof(output, nullptr);
    row.error = std::strtod(error, nullptr);
    rows.push_back(row);
  }
  return rows;
}

// The float sum of each phase's error column, in the order of the rows.
std::map<int, float> phase_sums(const std::vector<Row>& rows) {
  std::map<int, float> sums;
  for (const Row& row : rows) {
    float& sum = sums[row.phase];
    sum = static_cast<float>(static_cast<double>(sum) + row.error);
  }
  return sums;
}

// On the log of a search: every row's target is E(X) sin(y_k) as worked out
// here, its error the distance of its output and target, and each phase's
// rows add up to the error of that phase's last champion line.
TEST(ReplayTable, EachPhasesRowsAddUpToItsLoggedErrorBitForBit) {
  for (size_t index = 0; index < testing::reference_cases().size(); ++index) {
    const LoggedSearch search(index);
    const Settings s = search.settings();
    std::map<int, std::string> recorded;
    for (const std::string& line : lines_of(search.log())) {
      if (field(line, "event") == "champion")
        recorded[std::stoi(field(line, "phase"))] = field(line, "error");
    }
    const auto run = testing::run_program_in(search.path(), kCLocale, "replay --table log.jsonl");
    ASSERT_EQ(run.exit_code, 0) << run.err;
    const std::vector<Row> rows = table_rows(run.out);
    ASSERT_EQ(rows.size(), recorded.size() * static_cast<size_t>(s.xfin - s.xini + 1));
    for (const Row& row : rows) {
      EXPECT_EQ(std::bit_cast<uint64_t>(row.target),
                std::bit_cast<uint64_t>(target_of(s, row.x, row.phase)))
          << "case " << index << " phase " << row.phase << " x " << row.x;
      const double distance = std::fabs(static_cast<double>(row.output) - row.target);
      EXPECT_EQ(std::bit_cast<uint64_t>(row.error), std::bit_cast<uint64_t>(distance))
          << "case " << index << " phase " << row.phase << " x " << row.x;
    }
    const std::map<int, float> sums = phase_sums(rows);
    ASSERT_EQ(sums.size(), recorded.size());
    for (const auto& [phase, text] : recorded) {
      EXPECT_EQ(bits(sums.at(phase)), bits(std::strtof(text.c_str(), nullptr)))
          << "case " << index << " phase " << phase << ": rows add up to " << sums.at(phase)
          << ", the log records " << text;
    }
  }
}

// On the reference results files, written by another implementation: each
// phase's rows add up to the float that the file's "%f" records.
TEST(ReplayTable, EachPhasesRowsAddUpToTheErrorOfAReferenceResultsFile) {
  for (const fs::path& source : testing::reference_cases()) {
    testing::ScopedTempDir dir;
    fs::copy_file(source / "Ondara16.ini", dir.path() / "Ondara16.ini");
    fs::copy_file(source / "expected" / "resultados.txt", dir.path() / "resultados.txt");
    const std::string results = read_bytes(dir.file("resultados.txt"));
    const auto run = testing::run_program_in(dir.path(), kCLocale, "replay --table");
    ASSERT_EQ(run.exit_code, 0) << run.err;
    const std::map<int, float> sums = phase_sums(table_rows(run.out));
    ASSERT_EQ(sums.size(), 9u) << source;
    for (const auto& [phase, sum] : sums) {
      const std::string marker = "PosY: " + std::to_string(phase) + "*PI/8, Error: [";
      const size_t at = results.find(marker);
      ASSERT_NE(at, std::string::npos) << marker;
      const size_t from = at + marker.size();
      const std::string written = results.substr(from, results.find(']', from) - from);
      char summed[64];
      std::snprintf(summed, sizeof summed, "%f", static_cast<double>(sum));
      EXPECT_EQ(summed, written) << source.filename() << " phase " << phase;
    }
  }
}

}  // namespace
}  // namespace ondara

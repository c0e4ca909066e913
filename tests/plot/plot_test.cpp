// ondara16-plot as a user runs it from the build tree, with Debian's
// matplotlib: the CSV beside each figure holds what the log, the replay
// table or the sweep's summary holds, and the PNG and SVG files are images.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/program_run.h"
#include "support/scoped_temp_dir.h"

namespace ondara {
namespace {

namespace fs = std::filesystem;
using testing::read_bytes;

constexpr const char* kCLocale = "-u LANGUAGE LC_ALL=C";

// Runs a shell command in dir; its exit code (-1 when it did not exit).
int run_in(const fs::path& dir, const std::string& command) {
  const int status = std::system(("cd '" + dir.string() + "' && " + command).c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Skips (or, under the full test command, fails) when Debian's matplotlib
// is not there.
bool have_matplotlib() {
  return std::system("/usr/bin/python3 -c 'import matplotlib' > /dev/null 2>&1") == 0;
}
#define REQUIRE_MATPLOTLIB()                                                                      \
  do {                                                                                            \
    if (!have_matplotlib()) {                                                                     \
      ONDARA16_MISSING_TOOL("python3-matplotlib is not installed (scripts/test.sh installs it)"); \
    }                                                                                             \
  } while (false)

std::string plot_command(const std::string& args) {
  return std::string("'") + ONDARA16_PLOT + "' " + args + " > plot-out.txt 2> plot-err.txt";
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

// The value of "key" in one log line: a number or a quoted string, as text.
std::string json_field(const std::string& line, const std::string& key) {
  const std::string needle = "\"" + key + "\":";
  const size_t at = line.find(needle);
  if (at == std::string::npos) return "";
  const size_t start = at + needle.size();
  if (line[start] == '"') return line.substr(start + 1, line.find('"', start + 1) - start - 1);
  return line.substr(start, line.find_first_of(",}", start) - start);
}

// A PNG file: the signature, then an IHDR chunk with a width and height.
void expect_png(const std::string& path) {
  const std::string bytes = read_bytes(path);
  ASSERT_GT(bytes.size(), 1000u) << path;
  EXPECT_EQ(bytes.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8)) << path;
  EXPECT_EQ(bytes.substr(12, 4), "IHDR") << path;
  const auto byte = [&](size_t i) { return static_cast<uint32_t>(static_cast<uint8_t>(bytes[i])); };
  const uint32_t width = byte(16) << 24 | byte(17) << 16 | byte(18) << 8 | byte(19);
  const uint32_t height = byte(20) << 24 | byte(21) << 16 | byte(22) << 8 | byte(23);
  EXPECT_GE(width, 400u) << path;
  EXPECT_GE(height, 300u) << path;
  EXPECT_EQ(bytes.substr(bytes.size() - 8, 4), "IEND") << path;
}

// An SVG file that an XML parser accepts, with an svg root.
void expect_svg(const fs::path& dir, const std::string& name) {
  const std::string text = read_bytes((dir / name).string());
  EXPECT_NE(text.find("<svg"), std::string::npos) << name;
  EXPECT_EQ(run_in(dir,
                   "/usr/bin/python3 -c \"import sys, xml.etree.ElementTree as t; "
                   "sys.exit(0 if t.parse('" +
                       name + "').getroot().tag.endswith('svg') else 1)\""),
            0)
      << name;
}

void expect_figure(const fs::path& dir, const std::string& name) {
  expect_png((dir / (name + ".png")).string());
  expect_svg(dir, name + ".svg");
}

// A complete seeded search of the example configuration with its log.
class PlotRun : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_MATPLOTLIB();
    fs::copy_file(fs::path(ONDARA16_SOURCE_DIR) / "examples" / "Ondara16.ini",
                  dir_.path() / "Ondara16.ini");
    const auto search = testing::run_program_in(dir_.path(), kCLocale, "--seed 1 --log run.jsonl");
    ASSERT_EQ(search.exit_code, 1) << search.err;
  }
  testing::ScopedTempDir dir_;
};

// An error as the errors figure draws it for fMaximoError = 5: the axis
// ends three decades under 10^0, at 0.001, and a smaller error (phases 0,
// 4 and 8 reach 0 or rounding-level errors) is drawn there, as exact.
std::string shown_error(const std::string& error) {
  return std::stod(error) < 0.001 ? "0.001" : error;
}

TEST_F(PlotRun, ErrorsCsvHoldsEveryChampionOfTheLog) {
  ASSERT_EQ(run_in(dir_.path(), plot_command("run run.jsonl --config Ondara16.ini -o figures")), 0)
      << read_bytes(dir_.file("plot-err.txt"));
  // The series worked out from the log: each phase's champions in step
  // order, then its last error again at the last step.
  std::map<int, std::vector<std::string>> expected;
  std::map<int, std::string> last_error;
  uint64_t first_step = UINT64_MAX;
  uint64_t last_step = 0;
  std::map<int, uint64_t> phase_last_step;
  for (const std::string& line : lines_of(read_bytes(dir_.file("run.jsonl")))) {
    if (json_field(line, "step").empty()) continue;  // the start event
    const uint64_t step = std::stoull(json_field(line, "step"));
    last_step = std::max(last_step, step);
    if (json_field(line, "event") != "champion") continue;
    const int phase = std::stoi(json_field(line, "phase"));
    first_step = std::min(first_step, step);
    expected[phase].push_back(std::to_string(phase) + "," + std::to_string(step) + "," +
                              json_field(line, "error") + ",1," +
                              shown_error(json_field(line, "error")));
    last_error[phase] = json_field(line, "error");
    phase_last_step[phase] = step;
  }
  ASSERT_EQ(expected.size(), 9u);
  std::vector<std::string> rows = {"series,step,error,champion,shown"};
  for (auto& [phase, series] : expected) {
    rows.insert(rows.end(), series.begin(), series.end());
    if (phase_last_step[phase] < last_step) {
      rows.push_back(std::to_string(phase) + "," + std::to_string(last_step) + "," +
                     last_error[phase] + ",0," + shown_error(last_error[phase]));
    }
  }
  rows.push_back("fMaximoError," + std::to_string(first_step) + ",5,0,5");
  rows.push_back("fMaximoError," + std::to_string(last_step) + ",5,0,5");
  EXPECT_EQ(lines_of(read_bytes(dir_.file("figures/errors.csv"))), rows);
  expect_figure(dir_.path() / "figures", "errors");
  // The title names the configuration (the file's name) and the seed, and
  // the axis calls its floor exact (matplotlib writes each text of an SVG
  // figure in a comment too).
  const std::string svg = read_bytes(dir_.file("figures/errors.svg"));
  EXPECT_NE(svg.find("<!-- Best error of each phase \xE2\x80\x94 configuration Ondara16 "
                     "\xE2\x80\x94 seed 1 -->"),
            std::string::npos);
  EXPECT_NE(svg.find("<!-- exact -->"), std::string::npos);
}

TEST_F(PlotRun, OutputsCsvHoldsTheReplayTable) {
  ASSERT_EQ(run_in(dir_.path(), plot_command("run run.jsonl -o figures")), 0)
      << read_bytes(dir_.file("plot-err.txt"));
  const auto table = testing::run_program_in(dir_.path(), kCLocale, "replay --table run.jsonl");
  ASSERT_EQ(table.exit_code, 0) << table.err;
  std::vector<std::string> rows = {"phase,x,target,output,failed"};
  const std::vector<std::string> replayed = lines_of(table.out);
  ASSERT_EQ(replayed.size(), 1u + 9u * 11u);  // X from 0 to 10 in each phase
  for (size_t i = 1; i < replayed.size(); ++i) {
    const std::string& line = replayed[i];
    const std::string without_error = line.substr(0, line.rfind(','));
    const std::string output = without_error.substr(without_error.rfind(',') + 1);
    rows.push_back(without_error + (output == "9999999" ? ",1" : ",0"));
  }
  EXPECT_EQ(lines_of(read_bytes(dir_.file("figures/outputs.csv"))), rows);
  expect_figure(dir_.path() / "figures", "outputs");
  // Each panel names its champion's error, the last one of its phase in the
  // log (under 0.001, fMaximoError 5 three decades down, "exact"; else
  // to three digits), and whether it is solved: at most fMaximoError = 5.
  std::map<int, std::string> last_error;
  for (const std::string& line : lines_of(read_bytes(dir_.file("run.jsonl")))) {
    if (json_field(line, "event") == "champion") {
      last_error[std::stoi(json_field(line, "phase"))] = json_field(line, "error");
    }
  }
  ASSERT_EQ(last_error.size(), 9u);
  const std::string svg = read_bytes(dir_.file("figures/outputs.svg"));
  for (const auto& [phase, error] : last_error) {
    const double value = std::stod(error);
    char digits[32];
    std::snprintf(digits, sizeof digits, "%.3g", value);
    const std::string shown = value < 0.001 ? "exact" : digits;
    const std::string mark = value <= 5 ? "\xE2\x9C\x93 solved" : "\xE2\x9C\x97 not solved";
    std::string title = "<!-- error " + shown;
    title += ", " + mark + " -->";
    EXPECT_NE(svg.find(title), std::string::npos) << phase << ": " << error;
  }
}

TEST_F(PlotRun, ProblemsHaveTheirExitCodes) {
  const fs::path& dir = dir_.path();
  EXPECT_EQ(run_in(dir, plot_command("run missing.jsonl -o figures")), 3);
  EXPECT_NE(read_bytes(dir_.file("plot-err.txt")).find("'missing.jsonl'"), std::string::npos);
  EXPECT_EQ(run_in(dir, plot_command("run run.jsonl --config none.ini -o figures")), 3);
  testing::write_bytes(dir_.file("a-file"), "x");
  EXPECT_EQ(run_in(dir, plot_command("run run.jsonl -o a-file/figures")), 4);
  EXPECT_EQ(run_in(dir, plot_command("run run.jsonl -o figures --ondara16 /nonexistent")), 5);
  EXPECT_EQ(run_in(dir, plot_command("sweep . -o figures")), 3);
  EXPECT_EQ(run_in(dir, plot_command("frobnicate")), 2);
}

// A run's folder holds its log and no configuration: the log's start line
// records it, for the fMaximoError line and for replay. A configuration
// given that is not the log's where scoring changes is refused by replay,
// unless --force-config is given too.
TEST(PlotRunFolder, ARunIsPlottedWithTheConfigurationItsLogRecords) {
  REQUIRE_MATPLOTLIB();
  testing::ScopedTempDir dir;
  std::string config =
      read_bytes((fs::path(ONDARA16_SOURCE_DIR) / "examples" / "Ondara16.ini").string());
  const size_t at = config.find("fMaximoError = 5.0;");
  ASSERT_NE(at, std::string::npos);
  config.replace(at, 19, "fMaximoError = 7.25;");
  testing::write_bytes(dir.file("Ondara16.ini"), config);
  const auto sweep = testing::run_program_in(
      dir.path(), kCLocale, "sweep --seeds 1 --max-steps 3000 --out s Ondara16.ini");
  ASSERT_TRUE(sweep.exit_code == 0 || sweep.exit_code == 3) << sweep.err;
  const fs::path run = dir.path() / "s" / "Ondara16" / "seed-1";
  ASSERT_EQ(run_in(run, plot_command("run log.jsonl -o figures")), 0)
      << read_bytes((run / "plot-err.txt").string());
  const std::vector<std::string> rows = lines_of(read_bytes((run / "figures/errors.csv").string()));
  ASSERT_GE(rows.size(), 3u);
  EXPECT_EQ(rows.back().rfind("fMaximoError,", 0), 0u) << rows.back();
  const std::string& row = rows.back();
  EXPECT_EQ(row.substr(row.find(',', 13)), ",7.25,0,7.25") << row;
  expect_figure(run / "figures", "outputs");

  config.replace(config.find("iNumCiclos = 200;"), 17, "iNumCiclos = 20;");
  testing::write_bytes((run / "other.ini").string(), config);
  EXPECT_EQ(run_in(run, "env LANGUAGE=en LC_ALL=C.UTF-8 " +
                            plot_command("run log.jsonl --config other.ini -o refused")),
            5);
  EXPECT_NE(read_bytes((run / "plot-err.txt").string())
                .find("  iNumCiclos: 20 in 'other.ini', 200 in 'log.jsonl'"),
            std::string::npos)
      << read_bytes((run / "plot-err.txt").string());
  EXPECT_EQ(run_in(run, plot_command("run log.jsonl --config other.ini --force-config -o forced")),
            0)
      << read_bytes((run / "plot-err.txt").string());
}

// A log that the program cannot have written is refused with exit code 3
// and the program's own message (the plot reads the log through `ondara16
// events` and `ondara16 settings`), which names the file, the line and what
// is wrong there; replay refuses the same event lines at the same line.
TEST_F(PlotRun, ALogNotAsTheProgramWritesItIsRefused) {
  const std::string log = read_bytes(dir_.file("run.jsonl"));
  const std::string after = std::to_string(lines_of(log).size() + 1);
  std::string no_number = log;
  const size_t maximum = no_number.find("\"fMaximoError\":5,");
  ASSERT_NE(maximum, std::string::npos);
  no_number.replace(maximum, 16, "\"fMaximoError\":null");
  std::string digit_phase = log;
  const size_t phase = digit_phase.find("\"phase\":0");
  ASSERT_NE(phase, std::string::npos);
  std::string zero_phase = digit_phase;
  digit_phase.replace(phase, 9, "\"phase\":\"\\u0661\"");
  zero_phase.replace(phase, 9, "\"phase\":00");
  const std::string champion = std::to_string(lines_of(log.substr(0, phase)).size());
  std::vector<std::string> lines = lines_of(log);
  ASSERT_GE(lines.size(), 4u);
  std::string reversed_log;
  for (auto line = lines.rbegin(); line != lines.rend(); ++line) reversed_log += *line + "\n";
  std::swap(lines[1], lines[2]);
  std::string swapped_log;
  for (const std::string& line : lines) swapped_log += line + "\n";
  const std::string events = "ondara16-plot: ondara16 events: 'bad.jsonl', l\xEDnea ";
  const std::string not_json = ": no es un objeto JSON de un evento del registro\n";
  const std::string bad_step = ": no tiene un \"step\" entero v\xE1lido\n";
  const struct {
    std::string text;
    std::string message;
    bool replay_refuses;  // an event line, which replay reads too
  } cases[] = {
      {log + "{\"event\":\"stopped\",\"step\":null}\n", events + after + bad_step, true},
      {log + "{\"event\":\"stopped\",\"step\":[1]}\n", events + after + not_json, true},
      {log + "{\"event\":\"stopped\",\"step\":\"\\u0661\"}\n", events + after + bad_step, true},
      {log + "{\"event\":\"finished\",\"step\":7}\n",
       events + after + ": es un evento desconocido\n", true},
      {log + "{\"event\":\"complete\",\"step\":9}\n",
       events + after + ": es un evento posterior al final de la ejecuci\xF3n\n", true},
      {no_number,
       "ondara16-plot: ondara16 settings: 'bad.jsonl', l\xEDnea 1: la l\xEDnea de inicio no da "
       "fMaximoError como lo escribe el programa\n",
       false},
      {digit_phase, events + champion + ": es un campe\xF3n sin \"phase\" de 0 a 8\n", true},
      {zero_phase, events + champion + not_json, true},
      {std::string(100000, '[') + "\n" + log, events + "1" + not_json, true},
      // The lines reversed (tac): the end of the run comes first; two
      // champions swapped: a step goes back.
      {reversed_log, events + "2: es un evento posterior al final de la ejecuci\xF3n\n", true},
      {swapped_log, events + "3: tiene un paso menor que el de la l\xEDnea anterior\n", true},
  };
  for (const auto& c : cases) {
    testing::write_bytes(dir_.file("bad.jsonl"), c.text);
    EXPECT_EQ(run_in(dir_.path(), plot_command("run bad.jsonl -o figures")), 3) << c.message;
    EXPECT_EQ(read_bytes(dir_.file("plot-err.txt")), c.message);
    if (!c.replay_refuses) continue;
    const auto replay = testing::run_program_in(dir_.path(), kCLocale, "replay bad.jsonl");
    EXPECT_EQ(replay.exit_code, 2) << c.message;
    const std::string line =
        c.message.substr(events.size(), c.message.find(':', events.size()) - events.size());
    EXPECT_NE(replay.err.find("'bad.jsonl', l\xEDnea " + line + ":"), std::string::npos)
        << c.message << replay.err;
  }
}

// A last line without its line end is never drawn, even when it reads as a
// whole champion, and the program's note of it is passed on.
TEST_F(PlotRun, ALastLineWithoutItsLineEndIsNotDrawn) {
  std::string log = read_bytes(dir_.file("run.jsonl"));
  const size_t complete = log.rfind("{\"event\":\"complete\"");
  ASSERT_NE(complete, std::string::npos);
  std::string cut = log.substr(0, complete);
  ASSERT_EQ(run_in(dir_.path(), plot_command("run run.jsonl -o whole")), 0);
  // The last champion's line without its line end: it is left out, so the
  // errors are those of the log cut before it.
  const size_t last = cut.rfind("{\"event\":\"champion\"");
  const std::string before = cut.substr(0, last);
  testing::write_bytes(dir_.file("before.jsonl"), before);
  testing::write_bytes(dir_.file("cut.jsonl"), before + cut.substr(last, cut.size() - last - 1));
  ASSERT_EQ(run_in(dir_.path(), plot_command("run before.jsonl -o before")), 0)
      << read_bytes(dir_.file("plot-err.txt"));
  ASSERT_EQ(run_in(dir_.path(), plot_command("run cut.jsonl -o cut")), 0)
      << read_bytes(dir_.file("plot-err.txt"));
  EXPECT_NE(
      read_bytes(dir_.file("plot-err.txt"))
          .find("ondara16 events: 'cut.jsonl': la \xFAltima l\xEDnea est\xE1 incompleta y no se "
                "ha le\xED"
                "do\n"),
      std::string::npos)
      << read_bytes(dir_.file("plot-err.txt"));
  EXPECT_EQ(read_bytes(dir_.file("cut/errors.csv")), read_bytes(dir_.file("before/errors.csv")));
  EXPECT_NE(read_bytes(dir_.file("cut/errors.csv")), read_bytes(dir_.file("whole/errors.csv")));
}

// The rows of a CSV file whose last field ("champion", "failed") or any
// field is as given: the rows of the dots of the errors figure.
std::vector<std::string> rows_with_dots(const std::vector<std::string>& rows) {
  std::vector<std::string> dots;
  for (const std::string& row : rows) {
    // series,step,error,champion,shown: the fourth field.
    size_t at = 0;
    for (int field = 0; field < 3; ++field) at = row.find(',', at) + 1;
    if (row.compare(at, 2, "1,") == 0) dots.push_back(row);
  }
  return dots;
}

// How many pixels of two PNG images of the same size differ by more than a
// tenth of the full scale in some channel, as matplotlib reads them; -1
// when they cannot be compared.
int differing_pixels(const fs::path& dir, const std::string& a, const std::string& b) {
  const std::string script =
      "import sys, matplotlib.image as m, numpy as n\n"
      "a, b = m.imread(sys.argv[1]), m.imread(sys.argv[2])\n"
      "print(int((n.abs(a - b).max(axis=2) > 0.1).sum()) if a.shape == b.shape else -1)\n";
  testing::write_bytes((dir / "compare.py").string(), script);
  if (run_in(dir, "/usr/bin/python3 compare.py '" + a + "' '" + b + "' > compared.txt") != 0) {
    return -1;
  }
  return std::stoi(read_bytes((dir / "compared.txt").string()));
}

// A log with 300 more champions after each of its own, at the same step and
// with errors a millionth apart or less (as a search that improves a phase
// by rounding-level steps logs them): what no pixel can tell from the
// champion before is not drawn, so the figure is the same image, of about
// the same file size, and the dots are those of the log without them; the
// old figure of every point was an image 40 times as large.
TEST_F(PlotRun, WhatNoPixelCanShowIsNotDrawn) {
  const std::vector<std::string> lines = lines_of(read_bytes(dir_.file("run.jsonl")));
  std::string dense;
  for (const std::string& line : lines) {
    dense += line + "\n";
    if (json_field(line, "event") != "champion") continue;
    const double error = std::stod(json_field(line, "error"));
    const size_t at = line.find("\"error\":") + 8;
    const size_t end = line.find(',', at);
    for (int j = 1; j <= 300; ++j) {
      char text[32];
      std::snprintf(text, sizeof text, "%.9g", error * (1 - 1e-7 * j));
      dense += line.substr(0, at) + text + line.substr(end) + "\n";
    }
  }
  testing::write_bytes(dir_.file("dense.jsonl"), dense);
  ASSERT_EQ(run_in(dir_.path(), plot_command("run run.jsonl -o sparse")), 0)
      << read_bytes(dir_.file("plot-err.txt"));
  ASSERT_EQ(run_in(dir_.path(), plot_command("run dense.jsonl -o dense")), 0)
      << read_bytes(dir_.file("plot-err.txt"));
  const std::vector<std::string> sparse_rows = lines_of(read_bytes(dir_.file("sparse/errors.csv")));
  const std::vector<std::string> dense_rows = lines_of(read_bytes(dir_.file("dense/errors.csv")));
  EXPECT_EQ(rows_with_dots(dense_rows), rows_with_dots(sparse_rows));
  EXPECT_LE(dense_rows.size(), 2 * sparse_rows.size());
  EXPECT_EQ(dense_rows.back(), sparse_rows.back());  // the fMaximoError line's end
  EXPECT_LE(read_bytes(dir_.file("dense/errors.svg")).size(),
            read_bytes(dir_.file("sparse/errors.svg")).size() * 5 / 4);
  EXPECT_EQ(differing_pixels(dir_.path(), "sparse/errors.png", "dense/errors.png"), 0);
  expect_figure(dir_.path() / "dense", "errors");
}

// A run of 300000 champion lines (a long search, logged): the figure's
// files have a size bounded by its pixels, not by the log (drawn point by
// point, its SVG file took some 32 MB). Each phase's
// errors fall steadily, so its line crosses at most one cell per column
// and per row of the 900 x 500 pixels, and each crossing is at most two
// rows of the CSV.
TEST(PlotLongRun, TheFigureOfALongRunIsBoundedByItsPixels) {
  REQUIRE_MATPLOTLIB();
  testing::ScopedTempDir dir;
  fs::copy_file(fs::path(ONDARA16_SOURCE_DIR) / "examples" / "Ondara16.ini",
                dir.path() / "Ondara16.ini");
  const auto search =
      testing::run_program_in(dir.path(), kCLocale, "--seed 1 --max-steps 10 --log short.jsonl");
  ASSERT_EQ(search.exit_code, 3) << search.err;
  const std::vector<std::string> short_log = lines_of(read_bytes(dir.file("short.jsonl")));
  const std::string listing =
      "float fSerVivo(float X)\\n{\\nfloat W=0, Y=0, Z=0;\\n\\n1: Y = X;\\nreturn Y;\\n}\\n";
  constexpr int kChampions = 300000;
  std::string log = short_log.at(0) + "\n";
  log.reserve(size_t{200} * kChampions);
  std::string last_error[9];
  for (int i = 0; i < kChampions; ++i) {
    const int phase = i % 9;
    const int improvement = i / 9;  // the number of the phase's champion, from 0
    char error[32];
    std::snprintf(error, sizeof error, "%.9g",
                  1000.0 * std::exp(-14.0 * improvement / (kChampions / 9.0)));
    last_error[phase] = error;
    char line[400];
    std::snprintf(line, sizeof line,
                  "{\"event\":\"champion\",\"step\":%d,\"slot\":%d,\"variation\":\"mutate\","
                  "\"phase\":%d,\"error\":%s,\"instructions\":1,\"source\":\"%s\"}\n",
                  i + 1, phase, phase, error, listing.c_str());
    log += line;
  }
  log += "{\"event\":\"stopped\",\"step\":" + std::to_string(kChampions + 1) + "}\n";
  testing::write_bytes(dir.file("long.jsonl"), log);
  ASSERT_EQ(run_in(dir.path(), plot_command("run long.jsonl -o figures")), 0)
      << read_bytes(dir.file("plot-err.txt"));
  const std::vector<std::string> rows = lines_of(read_bytes(dir.file("figures/errors.csv")));
  EXPECT_LE(rows.size(), 1 + 9 * 2 * (900 + 500) + 9 + 2);
  EXPECT_LT(read_bytes(dir.file("figures/errors.svg")).size(), size_t{4} << 20);
  // Each phase's line starts at its first champion and ends at the last
  // step with its last champion's error.
  for (int phase = 0; phase < 9; ++phase) {
    const std::string first = std::to_string(phase) + "," + std::to_string(phase + 1) + ",1000,1,";
    EXPECT_NE(std::find_if(rows.begin(), rows.end(),
                           [&](const std::string& row) { return row.rfind(first, 0) == 0; }),
              rows.end())
        << first;
    const std::string last = std::to_string(phase) + "," + std::to_string(kChampions + 1) + "," +
                             last_error[phase] + ",0,";
    EXPECT_NE(std::find_if(rows.begin(), rows.end(),
                           [&](const std::string& row) { return row.rfind(last, 0) == 0; }),
              rows.end())
        << last;
  }
  expect_figure(dir.path() / "figures", "errors");
}

// A run stopped after its checkpoint and resumed from it logs again the
// champions after the checkpoint's step: the figures are those of the run
// that was never stopped.
TEST_F(PlotRun, AResumedRunIsDrawnAsTheRunItContinues) {
  const std::vector<std::string> lines = lines_of(read_bytes(dir_.file("run.jsonl")));
  ASSERT_GE(lines.size(), 8u);
  // Resumed from the step of the champion of line `from`, stopped at the
  // champion of line `to`, after it.
  const size_t from = lines.size() / 3;
  const size_t to = 2 * lines.size() / 3;
  std::string resumed;
  for (size_t i = 0; i <= to; ++i) resumed += lines[i] + "\n";
  resumed += "{\"event\":\"stopped\",\"step\":" + json_field(lines[to], "step") +
             ",\"reason\":\"SIGTERM\"}\n";
  resumed +=
      lines[0] + "\n{\"event\":\"resumed\",\"step\":" + json_field(lines[from], "step") + "}\n";
  for (size_t i = from + 1; i < lines.size(); ++i) resumed += lines[i] + "\n";
  testing::write_bytes(dir_.file("resumed.jsonl"), resumed);
  ASSERT_EQ(run_in(dir_.path(), plot_command("run run.jsonl -o whole")), 0)
      << read_bytes(dir_.file("plot-err.txt"));
  ASSERT_EQ(run_in(dir_.path(), plot_command("run resumed.jsonl -o resumed")), 0)
      << read_bytes(dir_.file("plot-err.txt"));
  for (const char* name : {"errors.csv", "outputs.csv"}) {
    EXPECT_EQ(read_bytes(dir_.file(std::string("resumed/") + name)),
              read_bytes(dir_.file(std::string("whole/") + name)))
        << name;
  }
}

// A log is read as the program reads its inputs: a device, a folder, a pipe
// that nothing writes to and a file beyond the size cap are refused at
// once, never read without end nor waited on; a pipe with a writer is read
// once (and copied, for the program, which reads it three times). A
// configuration beyond the program's 1 MiB cap is refused too.
TEST_F(PlotRun, InputsAreCheckedAsTheProgramChecksThem) {
  const fs::path& dir = dir_.path();
  ASSERT_EQ(mkfifo(dir_.file("quiet.jsonl").c_str(), 0600), 0);
  fs::create_directory(dir / "folder.jsonl");
  {
    std::FILE* big = std::fopen(dir_.file("big.jsonl").c_str(), "w");
    ASSERT_NE(big, nullptr);
    ASSERT_EQ(ftruncate(fileno(big), (off_t{1} << 30) + 1), 0);  // sparse: no disk used
    std::fclose(big);
  }
  std::string config = read_bytes(dir_.file("Ondara16.ini"));
  while (config.size() <= (size_t{1} << 20)) config += "; a comment line of the padding\n";
  testing::write_bytes(dir_.file("big.ini"), config);
  const struct {
    const char* args;
    const char* message;
  } cases[] = {
      // The log is read by the program, which says why.
      {"run /dev/zero -o figures",
       "ondara16-plot: ondara16 events: no se puede leer '/dev/zero': no es un archivo normal\n"},
      {"run folder.jsonl -o figures",
       "ondara16-plot: ondara16 events: no se puede leer 'folder.jsonl': es una carpeta (Is a "
       "directory)\n"},
      {"run big.jsonl -o figures",
       "ondara16-plot: ondara16 events: no se puede leer 'big.jsonl': tiene m\xE1s de 1073741824 "
       "bytes\n"},
      // A pipe is read by the script first, once; the configuration too.
      {"run quiet.jsonl -o figures",
       "ondara16-plot: cannot read 'quiet.jsonl': it is a named pipe that nothing writes to\n"},
      {"run run.jsonl --config /dev/zero -o figures",
       "ondara16-plot: cannot read '/dev/zero': it is a character device, not a regular file\n"},
      {"run run.jsonl --config big.ini -o figures",
       "ondara16-plot: cannot read 'big.ini': it holds more than 1048576 bytes\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(run_in(dir, "timeout 60 " + plot_command(c.args)), 3) << c.args;
    EXPECT_EQ(read_bytes(dir_.file("plot-err.txt")), c.message) << c.args;
  }
  ASSERT_EQ(run_in(dir, plot_command("run run.jsonl -o from-file")), 0)
      << read_bytes(dir_.file("plot-err.txt"));
  ASSERT_EQ(mkfifo(dir_.file("pipe.jsonl").c_str(), 0600), 0);
  const std::string log = read_bytes(dir_.file("run.jsonl"));
  std::thread writer([&] { testing::write_bytes(dir_.file("pipe.jsonl"), log); });
  const int piped = run_in(dir, "timeout 60 " + plot_command("run pipe.jsonl -o from-pipe"));
  writer.join();
  ASSERT_EQ(piped, 0) << read_bytes(dir_.file("plot-err.txt"));
  for (const char* name : {"errors.csv", "outputs.csv"}) {
    EXPECT_EQ(read_bytes((dir / "from-pipe" / name).string()),
              read_bytes((dir / "from-file" / name).string()))
        << name;
  }
}

// When replay fails, its messages are passed on as it printed them: in
// the locale's encoding (UTF-8 under C.UTF-8), or in its own Windows-1252
// bytes under the plain C locale.
TEST_F(PlotRun, ReplaysMessagesArePassedOnAsItPrintedThem) {
  std::string log = read_bytes(dir_.file("run.jsonl"));
  const size_t source = log.find("\"source\":\"");
  ASSERT_NE(source, std::string::npos);
  log.replace(source, log.find("\"}", source) - source, "\"source\":\"nonsense");
  testing::write_bytes(dir_.file("bad.jsonl"), log);
  for (const auto& [env, line] : std::vector<std::pair<std::string, std::string>>{
           {"LC_ALL=C.UTF-8 LANGUAGE=es", "'bad.jsonl', l\xC3\xADnea 2: "},
           {"LC_ALL=C", "'bad.jsonl', l\xEDnea 2: "}}) {
    const auto replay = testing::run_program_in(dir_.path(), "-u LANGUAGE " + env,
                                                "replay --config Ondara16.ini --table bad.jsonl");
    ASSERT_EQ(replay.exit_code, 2) << env;
    ASSERT_NE(replay.err.find(line), std::string::npos) << env << ": " << replay.err;
    EXPECT_EQ(run_in(dir_.path(),
                     "env -u LANGUAGE " + env + " " + plot_command("run bad.jsonl -o figures")),
              5)
        << env;
    const std::string err = read_bytes(dir_.file("plot-err.txt"));
    EXPECT_NE(err.find("failed with exit code 2:\n" + replay.err + "\n"), std::string::npos)
        << env << ": " << err;
  }
}

// A file name is written in messages with the bytes it was given.
TEST(PlotMessages, AFileNameKeepsItsBytes) {
  testing::ScopedTempDir dir;
  EXPECT_EQ(run_in(dir.path(), plot_command("run 'caf\xE9.jsonl' -o figures")), 3);
  EXPECT_EQ(read_bytes(dir.file("plot-err.txt")),
            "ondara16-plot: ondara16 events: no se puede leer 'caf\xE9.jsonl': no existe (No such "
            "file or directory)\n");
}

// Its help goes to standard output; one that cannot be written there (a
// full disk) ends with exit code 4 and says why, never as a success or
// with Python's traceback.
TEST(PlotHelp, AHelpThatCannotBeWrittenIsNoSuccess) {
  testing::ScopedTempDir folder;
  for (const char* args : {"--help", "run --help", "sweep --help"}) {
    const std::string command = std::string("env ") + kCLocale + " '" + ONDARA16_PLOT + "' " + args;
    EXPECT_EQ(run_in(folder.path(), command + " > help.txt 2> err.txt"), 0) << args;
    EXPECT_NE(read_bytes(folder.file("help.txt")).find("usage: ondara16-plot"), std::string::npos)
        << args;
    EXPECT_EQ(read_bytes(folder.file("err.txt")), "") << args;
    EXPECT_EQ(run_in(folder.path(), command + " > /dev/full 2> err.txt"), 4) << args;
    EXPECT_EQ(read_bytes(folder.file("err.txt")),
              "ondara16-plot: cannot write the standard output: No space left on device\n")
        << args;
  }
}

// The ECDF rows a summary.csv gives: per configuration (in the order of
// summary.json, given here), each completed run's steps in ascending order
// with the fraction of all its runs completed by then, then the last
// fraction again at the largest steps of the file (or the budget, when
// larger); each fraction with its 95 % Dvoretzky-Kiefer-Wolfowitz band,
// the fraction -/+ sqrt(ln(2 / 0.05) / (2 runs)) within [0, 1]. Then the
// budget's line from 0 to 1, when there is a budget.
std::vector<std::string> expected_ecdf(const std::string& summary_csv,
                                       const std::vector<std::string>& order, uint64_t budget = 0) {
  std::map<std::string, std::vector<uint64_t>> completed;
  std::map<std::string, int> runs;
  uint64_t largest = 1;
  const std::vector<std::string> lines = lines_of(summary_csv);
  for (size_t i = 1; i < lines.size(); ++i) {
    std::string line = lines[i];
    std::string name;
    if (line[0] == '"') {
      const size_t end = line.find('"', 1);
      name = line.substr(1, end - 1);
      line = line.substr(end + 2);
    } else {
      name = line.substr(0, line.find(','));
      line = line.substr(line.find(',') + 1);
    }
    std::vector<std::string> fields;
    std::istringstream in(line);
    std::string field;
    while (std::getline(in, field, ',')) fields.push_back(field);
    const uint64_t steps = std::stoull(fields[2]);
    largest = std::max(largest, steps);
    ++runs[name];
    if (fields[1] == "complete") completed[name].push_back(steps);
  }
  largest = std::max(largest, budget);
  std::vector<std::string> rows = {"configuration,steps,fraction,band_low,band_high"};
  for (const std::string& name : order) {
    std::vector<uint64_t>& steps = completed[name];
    if (steps.empty()) continue;
    std::sort(steps.begin(), steps.end());
    const std::string shown = name.find(',') != std::string::npos ? "\"" + name + "\"" : name;
    const double half = std::sqrt(std::log(2 / 0.05) / (2.0 * runs[name]));
    std::string point;
    for (size_t i = 0; i < steps.size(); ++i) {
      const double y = static_cast<double>(i + 1) / runs[name];
      char text[96];
      std::snprintf(text, sizeof text, "%.9g,%.9g,%.9g", y, std::max(0.0, y - half),
                    std::min(1.0, y + half));
      point = text;
      rows.push_back(shown + "," + std::to_string(steps[i]) + ",");
      rows.back() += point;
    }
    rows.push_back(shown + "," + std::to_string(largest) + ",");
    rows.back() += point;
  }
  if (budget != 0) {
    rows.push_back("," + std::to_string(budget) + ",0,,");
    rows.push_back("," + std::to_string(budget) + ",1,,");
  }
  return rows;
}

TEST(PlotSweep, TheFixtureSummaryIsDrawnAsItIs) {
  REQUIRE_MATPLOTLIB();
  testing::ScopedTempDir dir;
  const fs::path fixture = fs::path(ONDARA16_SOURCE_DIR) / "tests" / "plot" / "fixtures" / "sweep";
  ASSERT_EQ(run_in(dir.path(), plot_command("sweep '" + fixture.string() + "' -o figures")), 0)
      << read_bytes(dir.file("plot-err.txt"));
  EXPECT_EQ(lines_of(read_bytes(dir.file("figures/ecdf.csv"))),
            expected_ecdf(read_bytes((fixture / "summary.csv").string()),
                          {"easy", "slow,wide", "never"}));
  // The ERT and its interval as summary.json gives them, "inf" included.
  EXPECT_EQ(
      lines_of(read_bytes(dir.file("figures/ert.csv"))),
      (std::vector<std::string>{"configuration,ert,ert_low,ert_high,runs,completed",
                                "easy,322767.5,117932,1227603,3,2",
                                "\"slow,wide\",602500,2500,inf,3,1", "never,inf,inf,inf,2,0"}));
  expect_figure(dir.path() / "figures", "ecdf");
  expect_figure(dir.path() / "figures", "ert");
}

// The fixture's summary in dir/sweep, each edit (from, to) made in the file
// named; an empty from appends to.
struct SummaryEdit {
  std::string file;
  std::string from;
  std::string to;
};
void write_edited_fixture(const fs::path& dir, const std::vector<SummaryEdit>& edits) {
  const fs::path fixture = fs::path(ONDARA16_SOURCE_DIR) / "tests" / "plot" / "fixtures" / "sweep";
  fs::create_directory(dir / "sweep");
  for (const char* file : {"summary.csv", "summary.json"}) {
    std::string text = read_bytes((fixture / file).string());
    for (const SummaryEdit& edit : edits) {
      if (edit.file != file) continue;
      if (edit.from.empty()) {
        text += edit.to;
        continue;
      }
      const size_t at = text.find(edit.from);
      ASSERT_NE(at, std::string::npos) << file << " has no " << edit.from;
      text.replace(at, edit.from.size(), edit.to);
    }
    testing::write_bytes((dir / "sweep" / file).string(), text);
  }
}

// A summary that sweep cannot have written is refused with exit code 3 and
// a message that names the file and what is wrong there, never with
// Python's traceback.
TEST(PlotSweep, ASummaryNotAsSweepWritesItIsRefused) {
  REQUIRE_MATPLOTLIB();
  const std::string json = "sweep/summary.json': configuration 1 has ";
  const std::vector<std::pair<SummaryEdit, std::string>> cases = {
      {{"summary.csv", "", "Ondara16,99,complete\n"},
       "sweep/summary.csv', line 10: 3 fields where the header has 24"},
      {{"summary.csv", "complete,227603,", "complete,22760\xB2,"},
       "sweep/summary.csv', line 2: status must be complete or stopped and steps a whole number"},
      {{"summary.csv", "stopped,300000,94,0.263", "stopped,30000\xB2,94,0.263"},
       "sweep/summary.csv', line 3: status must be complete or stopped and steps a whole number"},
      {{"summary.json", "\"easy\",\"runs\":3", "\"easy\",\"runs\":0"},
       json + "\"runs\" that is not a whole number above 0"},
      {{"summary.json", "\"success_rate\":0.6666666666666666,", ""}, json + "no \"success_rate\""},
      {{"summary.json", "\"ert\":322767.5", "\"ert\":null"},
       json + "\"ert\" that is neither a number of at least 0 nor \"inf\""},
      {{"summary.json", "\"ert_ci95\":[117932,1227603]", "\"ert_ci95\":[1]"},
       json + "\"ert_ci95\" that is not a pair of numbers of at least 0 or \"inf\""},
      {{"summary.json", "{\"configurations\":[", std::string(100000, '[')},
       "sweep/summary.json' is not a JSON file"},
      {{"summary.json", "\"name\":\"easy\"", "\"name\":\"easy\\ud800\""},
       json + "a \"name\" with an escape that stands for no character"},
  };
  for (const auto& [edit, message] : cases) {
    testing::ScopedTempDir dir;
    write_edited_fixture(dir.path(), {edit});
    EXPECT_EQ(run_in(dir.path(), plot_command("sweep sweep -o figures")), 3) << edit.to;
    EXPECT_EQ(read_bytes(dir.file("plot-err.txt")), "ondara16-plot: '" + message + "\n") << edit.to;
  }
}

// The summary of a sweep whose runs were all stopped by a signal counts no
// run: there is nothing to draw, and that is no success.
TEST(PlotSweep, AnEmptySummaryIsRefused) {
  REQUIRE_MATPLOTLIB();
  testing::ScopedTempDir dir;
  const fs::path fixture = fs::path(ONDARA16_SOURCE_DIR) / "tests" / "plot" / "fixtures" / "sweep";
  const std::string csv = read_bytes((fixture / "summary.csv").string());
  fs::create_directory(dir.path() / "sweep");
  testing::write_bytes((dir.path() / "sweep" / "summary.csv").string(),
                       csv.substr(0, csv.find('\n') + 1));
  testing::write_bytes((dir.path() / "sweep" / "summary.json").string(),
                       "{\"configurations\":[]}\n");
  EXPECT_EQ(run_in(dir.path(), plot_command("sweep sweep -o figures")), 3);
  EXPECT_EQ(read_bytes(dir.file("plot-err.txt")),
            "ondara16-plot: 'sweep/summary.json' holds no configuration: it counts no run\n");
}

// An ERT outside its interval is drawn with the bar stopping at the point.
TEST(PlotSweep, AnErtOutsideItsIntervalIsDrawn) {
  REQUIRE_MATPLOTLIB();
  testing::ScopedTempDir dir;
  write_edited_fixture(dir.path(),
                       {{"summary.json", "\"ert_ci95\":[117932,", "\"ert_ci95\":[400000,"}});
  ASSERT_EQ(run_in(dir.path(), plot_command("sweep sweep -o figures")), 0)
      << read_bytes(dir.file("plot-err.txt"));
  EXPECT_EQ(lines_of(read_bytes(dir.file("figures/ert.csv")))[1],
            "easy,322767.5,400000,1227603,3,2");
  expect_figure(dir.path() / "figures", "ert");
}

// A long name is not clipped at the left of the ERT figure: it is wrapped
// after the '+' of a variant's keys into lines of at most 28 characters,
// and one that needs more than three lines makes every configuration a key
// C1, C2, ... printed under the figure, the name wrapped there at 100.
TEST(PlotSweep, ALongNameIsWrappedOrKeyed) {
  REQUIRE_MATPLOTLIB();
  const std::string wrapped = "variant+iPosibIf=10+iPosibSet=90+iLongExpr=6";
  const std::string keyed =
      "a-configuration-whose-name-is-long+iPosibIf=10+iPosibSet=90+iLongExpr=6+iNumCiclos=300+"
      "iNumInstMax=20+fMaximoError=2.5+sAmbiente=x*x*x";
  for (const std::string& name : {wrapped, keyed}) {
    testing::ScopedTempDir dir;
    write_edited_fixture(dir.path(),
                         {{"summary.json", "\"name\":\"easy\"", "\"name\":\"" + name + "\""}});
    ASSERT_EQ(run_in(dir.path(), plot_command("sweep sweep -o figures")), 0)
        << read_bytes(dir.file("plot-err.txt"));
    const std::string svg = read_bytes(dir.file("figures/ert.svg"));
    if (name == wrapped) {
      EXPECT_NE(svg.find("<!-- variant+iPosibIf=10+ -->"), std::string::npos);
      EXPECT_NE(svg.find("<!-- iPosibSet=90+iLongExpr=6 -->"), std::string::npos);
      EXPECT_NE(svg.find("<!-- slow,wide -->"), std::string::npos);
    } else {
      for (const char* label : {"<!-- C1 -->", "<!-- C2 -->", "<!-- C3 -->",
                                "<!-- C2: slow,wide -->", "<!-- C3: never -->"}) {
        EXPECT_NE(svg.find(label), std::string::npos) << label;
      }
      EXPECT_NE(svg.find("<!-- C1: a-configuration-whose-name-is-long+iPosibIf=10+iPosibSet=90+"
                         "iLongExpr=6+iNumCiclos=300+ -->"),
                std::string::npos);
      EXPECT_NE(svg.find("<!--       iNumInstMax=20+fMaximoError=2.5+sAmbiente=x*x*x -->"),
                std::string::npos);
    }
    expect_figure(dir.path() / "figures", "ert");
  }
}

// The fields of a CSV line whose fields hold no comma.
std::vector<std::string> fields_of(const std::string& line) {
  std::vector<std::string> fields;
  std::istringstream in(line);
  std::string field;
  while (std::getline(in, field, ',')) fields.push_back(field);
  if (!line.empty() && line.back() == ',') fields.emplace_back();
  return fields;
}

// The worst phase error of a run after each of its champions, worked from
// its log: the largest of the nine phases' best errors, infinite while a
// phase has none; and the log's last step.
struct WorstSeries {
  std::vector<std::pair<uint64_t, double>> points;
  uint64_t last_step = 0;
};
WorstSeries worst_series(const std::string& log) {
  WorstSeries series;
  std::vector<double> best(9, INFINITY);
  for (const std::string& line : lines_of(log)) {
    if (json_field(line, "step").empty()) continue;
    const uint64_t step = std::stoull(json_field(line, "step"));
    series.last_step = std::max(series.last_step, step);
    if (json_field(line, "event") != "champion") continue;
    best[std::stoi(json_field(line, "phase"))] = std::stod(json_field(line, "error"));
    series.points.emplace_back(step, *std::max_element(best.begin(), best.end()));
  }
  return series;
}

// The figures of a sweep's anytime views, drawn when its folder holds the
// runs' logs, fixed_target.csv and fixed_budget.csv: the runtime ECDF over
// the targets of fixed_target.csv, worked here from the logs; ERT against
// the target with the ERT of fixed_target.csv and an interval that, when
// every run reached the target, lies within their first steps there; and
// the quartiles of fixed_budget.csv against the budget, as the file has them.
void expect_anytime_figures(const fs::path& dir, const std::vector<std::string>& order,
                            uint64_t budget) {
  std::map<std::string, std::vector<std::vector<std::string>>> targets;
  const std::vector<std::string> target_lines =
      lines_of(read_bytes((dir / "sweep/fixed_target.csv").string()));
  ASSERT_GT(target_lines.size(), 1u);
  for (size_t i = 1; i < target_lines.size(); ++i) {
    const std::vector<std::string> f = fields_of(target_lines[i]);
    targets[f[0]].push_back(f);
  }
  // The first step at which each run reached each target, by configuration.
  std::map<std::string, std::vector<WorstSeries>> runs;
  uint64_t largest = budget;
  const std::vector<std::string> summary =
      lines_of(read_bytes((dir / "sweep/summary.csv").string()));
  for (size_t i = 1; i < summary.size(); ++i) {
    const std::vector<std::string> f = fields_of(summary[i]);
    runs[f[0]].push_back(
        worst_series(read_bytes((dir / "sweep" / f[0] / ("seed-" + f[1]) / "log.jsonl").string())));
    largest = std::max(largest, runs[f[0]].back().last_step);
  }
  const auto first_reaching = [](const WorstSeries& run, double target) -> int64_t {
    for (const auto& [step, worst] : run.points) {
      if (worst <= target) return static_cast<int64_t>(step);
    }
    return -1;
  };
  std::vector<std::string> runtime = {"configuration,step,fraction"};
  for (const std::string& name : order) {
    std::vector<uint64_t> reached;
    for (const WorstSeries& run : runs[name]) {
      for (const auto& target : targets[name]) {
        const int64_t step = first_reaching(run, std::stod(target[1]));
        if (step >= 0) reached.push_back(static_cast<uint64_t>(step));
      }
    }
    const auto pairs = static_cast<double>(runs[name].size() * targets[name].size());
    std::sort(reached.begin(), reached.end());
    char fraction[32];
    for (size_t i = 0; i < reached.size(); ++i) {
      std::snprintf(fraction, sizeof fraction, "%.9g", static_cast<double>(i + 1) / pairs);
      runtime.push_back(name + "," + std::to_string(std::max<uint64_t>(reached[i], 1)) + "," +
                        fraction);
    }
    std::snprintf(fraction, sizeof fraction, "%.9g", static_cast<double>(reached.size()) / pairs);
    runtime.push_back(name + "," + std::to_string(largest) + "," + fraction);
  }
  EXPECT_EQ(lines_of(read_bytes((dir / "figures/runtime.csv").string())), runtime);
  expect_figure(dir / "figures", "runtime");

  const std::vector<std::string> drawn =
      lines_of(read_bytes((dir / "figures/ert_target.csv").string()));
  ASSERT_FALSE(drawn.empty());
  EXPECT_EQ(drawn[0], "configuration,target,ert,ert_low,ert_high");
  size_t row = 1;
  for (const std::string& name : order) {
    std::vector<std::vector<std::string>> sorted = targets[name];
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) {
      return std::stod(a[1]) < std::stod(b[1]);
    });
    for (const auto& target : sorted) {
      ASSERT_LT(row, drawn.size());
      const std::vector<std::string> f = fields_of(drawn[row++]);
      ASSERT_EQ(f.size(), 5u);
      EXPECT_EQ(f[0] + "," + f[1] + "," + f[2], name + "," + target[1] + "," + target[5]);
      if (target[3] == "0") {
        EXPECT_EQ(f[3] + "," + f[4], "inf,inf") << name << " " << target[1];
      } else if (target[3] == target[2]) {
        uint64_t low = UINT64_MAX, high = 0;
        for (const WorstSeries& run : runs[name]) {
          const auto step = static_cast<uint64_t>(first_reaching(run, std::stod(target[1])));
          low = std::min(low, step);
          high = std::max(high, step);
        }
        EXPECT_GE(std::stod(f[3]), static_cast<double>(low)) << name << " " << target[1];
        EXPECT_LE(std::stod(f[3]), std::stod(f[4])) << name << " " << target[1];
        EXPECT_LE(std::stod(f[4]), static_cast<double>(high)) << name << " " << target[1];
      }
    }
  }
  EXPECT_EQ(row, drawn.size());
  expect_figure(dir / "figures", "ert_target");

  std::vector<std::string> worst = {"configuration,budget,q1,median,q3"};
  const std::vector<std::string> budget_lines =
      lines_of(read_bytes((dir / "sweep/fixed_budget.csv").string()));
  for (const std::string& name : order) {
    for (size_t i = 1; i < budget_lines.size(); ++i) {
      const std::vector<std::string> f = fields_of(budget_lines[i]);
      if (f[0] == name && !f[4].empty())
        worst.push_back(f[0] + "," + f[1] + "," + f[4] + "," + f[5] + "," + f[6]);
    }
  }
  EXPECT_EQ(lines_of(read_bytes((dir / "figures/worst_error.csv").string())), worst);
  expect_figure(dir / "figures", "worst_error");
}

// A real sweep: two configurations of ten seeds each (enough for the band
// not to span all of 0 to 1), one of which can
// never complete; the figures of its summary.
TEST(PlotSweep, DrawsTheSummaryOfARealSweep) {
  REQUIRE_MATPLOTLIB();
  testing::ScopedTempDir dir;
  const std::string example =
      read_bytes((fs::path(ONDARA16_SOURCE_DIR) / "examples" / "Ondara16.ini").string());
  testing::write_bytes(dir.file("easy.ini"), example);
  std::string never = example;
  const size_t at = never.find("fMaximoError");
  ASSERT_NE(at, std::string::npos);
  never.replace(at, never.find(';', at) - at, "fMaximoError = 0");
  testing::write_bytes(dir.file("never.ini"), never);
  const auto sweep = testing::run_program_in(
      dir.path(), kCLocale, "sweep --seeds 1-10 --jobs 8 --max-steps 300000 easy.ini never.ini");
  ASSERT_EQ(sweep.exit_code, 3) << sweep.err;
  ASSERT_EQ(run_in(dir.path(), plot_command("sweep sweep -o figures")), 0)
      << read_bytes(dir.file("plot-err.txt"));
  EXPECT_EQ(lines_of(read_bytes(dir.file("figures/ecdf.csv"))),
            expected_ecdf(read_bytes(dir.file("sweep/summary.csv")), {"easy", "never"}, 300000));
  const std::vector<std::string> ert = lines_of(read_bytes(dir.file("figures/ert.csv")));
  ASSERT_EQ(ert.size(), 3u);
  EXPECT_EQ(ert[2], "never,inf,inf,inf,10,0");
  const std::string summary = read_bytes(dir.file("sweep/summary.json"));
  const std::string easy_ert = json_field(summary, "ert");
  EXPECT_EQ(ert[1].substr(0, ert[1].find(',', 5)), "easy," + easy_ert);
  expect_figure(dir.path() / "figures", "ecdf");
  expect_figure(dir.path() / "figures", "ert");
  expect_anytime_figures(dir.path(), {"easy", "never"}, 300000);
}

// A configuration's name comes out with the bytes it went in with, in the
// CSV files, and in the figures as summary.json reads it: UTF-8 as it is,
// any other name with each byte as Latin-1. The names are those of real
// configuration files, one not UTF-8 and one with a character that Python
// counts as a line break.
TEST(PlotSweep, NamesKeepTheirBytes) {
  REQUIRE_MATPLOTLIB();
  struct Name {
    std::string bytes;
    std::string shown;
  };
  const std::vector<Name> names = {{"caf\xC3\xA9", "caf\xC3\xA9"},
                                   {"line\xE2\x80\xA8"
                                    "break",
                                    "line\xE2\x80\xA8"
                                    "break"},
                                   {"ni\xF1o", "ni\xC3\xB1o"}};
  testing::ScopedTempDir dir;
  const std::string example =
      read_bytes((fs::path(ONDARA16_SOURCE_DIR) / "examples" / "Ondara16.ini").string());
  std::string files;
  for (const Name& name : names) {
    testing::write_bytes(dir.file(name.bytes + ".ini"), example);
    files += " '" + name.bytes + ".ini'";
  }
  const auto sweep = testing::run_program_in(dir.path(), kCLocale,
                                             "sweep --seeds 1 --jobs 3 --max-steps 300000" + files);
  ASSERT_EQ(sweep.exit_code, 0) << sweep.err;
  ASSERT_EQ(run_in(dir.path(), plot_command("sweep sweep -o figures")), 0)
      << read_bytes(dir.file("plot-err.txt"));
  std::vector<std::string> order;
  order.reserve(names.size());
  for (const Name& name : names) order.push_back(name.bytes);
  EXPECT_EQ(lines_of(read_bytes(dir.file("figures/ecdf.csv"))),
            expected_ecdf(read_bytes(dir.file("sweep/summary.csv")), order, 300000));
  const std::vector<std::string> ert = lines_of(read_bytes(dir.file("figures/ert.csv")));
  ASSERT_EQ(ert.size(), 1 + names.size());
  const std::string ecdf_svg = read_bytes(dir.file("figures/ecdf.svg"));
  const std::string ert_svg = read_bytes(dir.file("figures/ert.svg"));
  for (size_t i = 0; i < names.size(); ++i) {
    EXPECT_EQ(ert[1 + i].substr(0, names[i].bytes.size() + 1), names[i].bytes + ",");
    // matplotlib writes each text of an SVG figure in a comment too.
    EXPECT_NE(ecdf_svg.find("<!-- " + names[i].shown + ": 1/1 completed (100%) -->"),
              std::string::npos)
        << names[i].shown;
    EXPECT_NE(ert_svg.find("<!-- " + names[i].shown + " -->"), std::string::npos) << names[i].shown;
  }
  expect_figure(dir.path() / "figures", "ecdf");
  expect_figure(dir.path() / "figures", "ert");
}

}  // namespace
}  // namespace ondara

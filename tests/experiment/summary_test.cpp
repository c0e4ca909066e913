// ondara16 summarize on a small folder of hand-made runs whose summary is
// worked out by hand: three runs complete at 100, 300 and 200 steps and one
// stopped at 1000 ("easy"), one run stopped without completing ("hard"), one
// single complete run ("one"), and an unfinished run that is left out.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "support/program_run.h"
#include "support/scoped_temp_dir.h"

namespace ondara {
namespace {

namespace fs = std::filesystem;
using testing::read_bytes;
using testing::write_bytes;

std::string champion(int step, int phase, const char* error, int instructions) {
  return "{\"event\":\"champion\",\"step\":" + std::to_string(step) +
         ",\"slot\":1,\"variation\":\"body\",\"phase\":" + std::to_string(phase) +
         ",\"error\":" + error + ",\"instructions\":" + std::to_string(instructions) +
         ",\"source\":\"1: Y = X;\\n\"}\n";
}
std::string event(const char* name, int step, const char* reason = nullptr) {
  std::string line = "{\"event\":\"" + std::string(name) + "\",\"step\":" + std::to_string(step);
  if (reason != nullptr) line += ",\"reason\":\"" + std::string(reason) + "\"";
  return line + "}\n";
}

// The line that names a run, as the program writes it first; edits (from,
// to) change its text.
std::string start(int seed, std::initializer_list<std::pair<std::string, std::string>> edits = {}) {
  std::string line =
      "{\"event\":\"start\",\"version\":\"1.0.0\",\"seeding\":\"seeded\",\"seed\":" +
      std::to_string(seed) +
      ",\"threads\":1,\"iPosibIf\":30,\"iPosibSet\":70,\"iPosW\":25,\"iPosX\":25,"
      "\"iPosY\":25,\"iPosZ\":25,\"iPosIg\":25,\"iPosMay\":25,\"iPosMen\":25,\"iPosDif\":25,"
      "\"iLongExpr\":4,\"iPosibX\":40,\"iPosibP\":20,\"iPosibN\":40,\"iNumCiclos\":200,"
      "\"iNumInstMin\":1,\"iNumInstMax\":10,\"fMaximoError\":5,\"sAmbiente\":\"x*x+2\","
      "\"iXini\":0,\"iXfin\":10,\"sArchResult\":\"resultados.txt\"}\n";
  for (const auto& [from, to] : edits) {
    const size_t at = line.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) line.replace(at, from.size(), to);
  }
  return line;
}

// Champions of the phases from..8, one a step, the last at step last.
std::string champions_up_to(int last, int from, const char* error, int instructions) {
  std::string lines;
  for (int phase = from; phase < 9; ++phase)
    lines += champion(last - (8 - phase), phase, error, instructions);
  return lines;
}

void write_run(const fs::path& dir, const std::string& configuration, int seed,
               const std::string& log) {
  const fs::path folder = dir / configuration / ("seed-" + std::to_string(seed));
  fs::create_directories(folder);
  write_bytes((folder / "log.jsonl").string(), log);
  write_bytes((folder / "resultados.txt").string(), "header\n");
}

// The marker a sweep writes, of that seed and wall time.
std::string marker(int seed, const char* wall_seconds) {
  return "ondara16-run 1\nfingerprint 00000000000000aa\nseed " + std::to_string(seed) +
         "\nmax-steps -\nmax-seconds -\nstate complete\nwall-seconds " + wall_seconds + "\n";
}

// The runs described at the top, in dir.
void write_fixture(const fs::path& dir) {
  write_run(dir, "easy", 1, start(1) + champions_up_to(100, 0, "0.5", 2) + event("complete", 100));
  // Stopped by SIGTERM at 150, resumed from the checkpoint of step 120: the
  // champion of step 150 was logged twice.
  write_run(dir, "easy", 2,
            start(2) + champion(10, 2, "7.25", 3) + champion(150, 2, "1.5", 4) +
                event("stopped", 150, "SIGTERM") + start(2) + event("resumed", 120) +
                champion(150, 2, "1.5", 4) + champions_up_to(300, 0, "1", 5) +
                event("complete", 300));
  write_run(dir, "easy", 3, start(3) + champion(5, 8, "12", 1) + event("stopped", 1000));
  write_run(dir, "easy", 4,
            start(4) + champion(1, 0, "3", 1) + champion(2, 1, "4.09228207e-13", 6) +
                champions_up_to(200, 2, "2", 3) + event("complete", 200));
  write_run(dir, "easy", 9, start(9) + champion(1, 0, "3", 1) + event("stopped", 20, "SIGINT"));
  write_run(dir, "hard", 7,
            start(7, {{"\"fMaximoError\":5", "\"fMaximoError\":0"}}) + champion(1, 4, "138", 1) +
                event("stopped", 50, "max-seconds"));
  write_run(dir, "one", 5, start(5) + champions_up_to(42, 0, "0", 9) + event("complete", 42));
  // What a sweep's marker records of run easy/1.
  write_bytes((dir / "easy" / "seed-1" / ".ondara16-run").string(), marker(1, "1.500000"));
  // Not run folders: skipped.
  fs::create_directories(dir / "easy" / "notes");
  fs::create_directories(dir / ".cache" / "seed-3");
}

// One CSV row: the fixed fields, then the nine errors and the nine
// instruction counts (empty for phases without a champion).
std::string row(const std::string& fixed, const std::vector<std::pair<int, std::string>>& errors,
                const std::vector<std::pair<int, int>>& counts) {
  std::string e[9];
  std::string c[9];
  for (const auto& [phase, text] : errors) e[phase] = text;
  for (const auto& [phase, n] : counts) c[phase] = std::to_string(n);
  std::string out = fixed;
  for (const std::string& field : e) out += "," + field;
  for (const std::string& field : c) out += "," + field;
  return out + "\n";
}

// The same value for each of the nine phases, as row takes them.
template <typename T>
std::vector<std::pair<int, T>> every_phase(T value) {
  std::vector<std::pair<int, T>> values;
  for (int phase = 0; phase < 9; ++phase) values.emplace_back(phase, value);
  return values;
}

// Runs ondara16 summarize dir from work; returns its exit code.
int summarize(const testing::ScopedTempDir& work, const fs::path& dir) {
  return testing::exit_code_of(testing::wait_for(
      testing::spawn_in(work.path().string(), ONDARA16_EXE, {"summarize", dir.string()})));
}

TEST(Summarize, WritesTheRowsAndStatisticsWorkedByHand) {
  testing::ScopedTempDir work;
  const fs::path dir = work.path() / "runs";
  write_fixture(dir);
  // Written, but not the summary of every run: easy/seed-9 is left out.
  ASSERT_EQ(summarize(work, dir), 3) << read_bytes(work.file("stderr.txt"));

  const std::string expected_csv =
      "configuration,seed,status,steps,champions,wall_seconds,error_0,error_1,error_2,error_3,"
      "error_4,error_5,error_6,error_7,error_8,instructions_0,instructions_1,instructions_2,"
      "instructions_3,instructions_4,instructions_5,instructions_6,instructions_7,"
      "instructions_8\n" +
      row("easy,1,complete,100,9,1.500", every_phase(std::string("0.5")), every_phase(2)) +
      row("easy,2,complete,300,11,", every_phase(std::string("1")), every_phase(5)) +
      row("easy,3,stopped,1000,1,", {{8, "12"}}, {{8, 1}}) +
      row("easy,4,complete,200,9,",
          {{0, "3"},
           {1, "4.09228207e-13"},
           {2, "2"},
           {3, "2"},
           {4, "2"},
           {5, "2"},
           {6, "2"},
           {7, "2"},
           {8, "2"}},
          {{0, 1}, {1, 6}, {2, 3}, {3, 3}, {4, 3}, {5, 3}, {6, 3}, {7, 3}, {8, 3}}) +
      row("hard,7,stopped,50,1,", {{4, "138"}}, {{4, 1}}) +
      row("one,5,complete,42,9,", every_phase(std::string("0")), every_phase(9));
  EXPECT_EQ(read_bytes((dir / "summary.csv").string()), expected_csv);

  // The Wilson ends, checked numerically, then replaced by LO and HI:
  // 3 of 4 gives [0.30064184258, 0.95441273919], 0 of 1 [0, 0.79345068562],
  // 1 of 1 [0.20654931438, 1].
  std::string json = read_bytes((dir / "summary.json").string());
  const double wilson[3][2] = {
      {0.3006418425824019, 0.9544127391902995}, {0.0, 0.793450685623}, {0.206549314377, 1.0}};
  const std::string key = "\"success_rate_ci95\":[";
  size_t at = 0;
  for (const auto& ends : wilson) {
    at = json.find(key, at);
    ASSERT_NE(at, std::string::npos) << json;
    const size_t open = at + key.size();
    const size_t close = json.find(']', open);
    const std::string pair = json.substr(open, close - open);
    const size_t comma = pair.find(',');
    ASSERT_NE(comma, std::string::npos) << pair;
    EXPECT_NEAR(std::stod(pair.substr(0, comma)), ends[0], 1e-11);
    EXPECT_NEAR(std::stod(pair.substr(comma + 1)), ends[1], 1e-11);
    json.replace(open, close - open, "LO,HI");
    at = open;
  }
  EXPECT_EQ(json.find(key, at), std::string::npos) << "more than three configurations";
  // easy: ERT (100 + 300 + 1000 + 200) / 3; its bootstrap interval is the
  // exact resampling quantiles worked out in statistics_test.cpp.
  // The values of each configuration: those of its start lines (hard's
  // error bound edited to 0).
  const auto values_with = [](const std::string& bound) {
    return "{\"iPosibIf\":30,\"iPosibSet\":70,\"iPosW\":25,\"iPosX\":25,\"iPosY\":25,"
           "\"iPosZ\":25,\"iPosIg\":25,\"iPosMay\":25,\"iPosMen\":25,\"iPosDif\":25,"
           "\"iLongExpr\":4,\"iPosibX\":40,\"iPosibP\":20,\"iPosibN\":40,\"iNumCiclos\":200,"
           "\"iNumInstMin\":1,\"iNumInstMax\":10,\"fMaximoError\":" +
           bound +
           ",\"sAmbiente\":\"x*x+2\",\"iXini\":0,\"iXfin\":10,"
           "\"sArchResult\":\"resultados.txt\"}";
  };
  const std::string values = values_with("5");
  const std::string hard_values = values_with("0");
  const std::string expected_json =
      "{\"configurations\":["
      "{\"name\":\"easy\",\"runs\":4,\"completed\":3,\"success_rate\":0.75,"
      "\"success_rate_ci95\":[LO,HI],\"steps_to_completion\":{\"min\":100,\"q1\":150,"
      "\"median\":200,\"q3\":250,\"max\":300,\"mean\":200},\"ert\":533.3333333333334,"
      "\"ert_ci95\":[150,3200],\"overrides\":{},\"values\":" +
      values +
      "},"
      "{\"name\":\"hard\",\"runs\":1,\"completed\":0,\"success_rate\":0,"
      "\"success_rate_ci95\":[LO,HI],\"steps_to_completion\":null,\"ert\":\"inf\","
      "\"ert_ci95\":[\"inf\",\"inf\"],\"overrides\":{},\"values\":" +
      hard_values +
      "},"
      "{\"name\":\"one\",\"runs\":1,\"completed\":1,\"success_rate\":1,"
      "\"success_rate_ci95\":[LO,HI],\"steps_to_completion\":{\"min\":42,\"q1\":42,"
      "\"median\":42,\"q3\":42,\"max\":42,\"mean\":42},\"ert\":42,\"ert_ci95\":[42,42],"
      "\"overrides\":{},\"values\":" +
      values + "}]}\n";
  EXPECT_EQ(json, expected_json);

  const std::string err = read_bytes(work.file("stderr.txt"));
  EXPECT_NE(err.find("1 ejecuci\xF3n sin terminar queda fuera"), std::string::npos) << err;
  EXPECT_NE(err.find((dir / "easy" / "seed-9").string()), std::string::npos) << err;
  const std::string table = read_bytes(work.file("stdout.txt"));
  EXPECT_NE(table.find("hard"), std::string::npos) << table;
  EXPECT_NE(table.find("inf [inf, inf]"), std::string::npos) << table;
}

// A last line without its line end (a kill while it was written) is named
// on standard error and not used, even when it reads as a whole event: a
// run whose completion lost its line end is unfinished, and a cut line after
// the completion changes nothing.
TEST(Summarize, NamesALastLineWithoutItsLineEndAndDoesNotUseIt) {
  testing::ScopedTempDir work;
  const fs::path dir = work.path() / "runs";
  std::string completion = event("complete", 60);
  completion.pop_back();
  write_run(dir, "cut", 1, start(1) + champions_up_to(60, 0, "3", 1) + completion);
  write_run(dir, "cut", 2,
            start(2) + champions_up_to(70, 0, "3", 1) + event("complete", 70) + "{\"event\":\"cha");
  // 3: a run is left out.
  ASSERT_EQ(summarize(work, dir), 3) << read_bytes(work.file("stderr.txt"));
  const std::string csv = read_bytes((dir / "summary.csv").string());
  EXPECT_EQ(csv.find("cut,1,"), std::string::npos) << csv;
  EXPECT_NE(csv.find("cut,2,complete,70,9,"), std::string::npos) << csv;
  const std::string err = read_bytes(work.file("stderr.txt"));
  for (const auto& [seed, line] : {std::pair{1, 11}, std::pair{2, 12}}) {
    const std::string path =
        (dir / "cut" / ("seed-" + std::to_string(seed)) / "log.jsonl").string();
    EXPECT_NE(err.find("l\xEDnea " + std::to_string(line) + " del registro '" + path +
                       "', la \xFAltima, est\xE1 incompleta"),
              std::string::npos)
        << err;
  }
  EXPECT_NE(err.find("1 ejecuci\xF3n sin terminar queda fuera"), std::string::npos) << err;
}

// The summaries replace their files through new files of their own: a
// link lying where a fixed temporary name would be is never written
// through.
TEST(Summarize, WritesNoFileThroughALinkBesideTheSummary) {
  testing::ScopedTempDir work;
  const fs::path dir = work.path() / "runs";
  write_fixture(dir);
  write_bytes(work.file("precious"), "keep\n");
  for (const char* name : {"summary.csv.tmp", "summary.json.tmp"}) {
    fs::create_symlink(work.path() / "precious", dir / name);
  }
  ASSERT_EQ(summarize(work, dir), 3) << read_bytes(work.file("stderr.txt"));
  EXPECT_EQ(read_bytes(work.file("precious")), "keep\n");
  for (const char* name : {"summary.csv", "summary.json"}) {
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir / name))) << name;
  }
}

// summary.csv and summary.json that are links (into a shared folder, say)
// stay links: the files they lead to are replaced, and no temporary file is
// left beside either.
TEST(Summarize, ASummaryThatIsALinkStaysALink) {
  testing::ScopedTempDir work;
  const fs::path dir = work.path() / "runs";
  write_fixture(dir);
  fs::create_directories(work.path() / "shared");
  for (const char* name : {"summary.csv", "summary.json"}) {
    write_bytes((work.path() / "shared" / name).string(), "old\n");
    fs::create_symlink(fs::path("..") / "shared" / name, dir / name);
  }
  ASSERT_EQ(summarize(work, dir), 3) << read_bytes(work.file("stderr.txt"));
  for (const char* name : {"summary.csv", "summary.json"}) {
    EXPECT_TRUE(fs::is_symlink(dir / name)) << name;
    EXPECT_EQ(fs::read_symlink(dir / name), fs::path("..") / "shared" / name) << name;
    const std::string bytes = read_bytes((work.path() / "shared" / name).string());
    EXPECT_EQ(bytes.substr(0, std::string(name) == "summary.csv" ? 14 : 18),
              std::string(name) == "summary.csv" ? "configuration," : "{\"configurations\":")
        << name << ": " << bytes;
  }
  std::vector<std::string> shared;
  for (const auto& entry : fs::directory_iterator(work.path() / "shared")) {
    shared.push_back(entry.path().filename().string());
  }
  std::sort(shared.begin(), shared.end());
  EXPECT_EQ(shared, (std::vector<std::string>{"summary.csv", "summary.json"}));
}

// A summary whose write fails (here at a file-size limit smaller than the
// new summary.csv) leaves the old summary files as they were, says why, and
// ends with exit code 4.
TEST(Summarize, AFailedWriteLeavesTheOldSummary) {
  testing::ScopedTempDir work;
  const fs::path dir = work.path() / "runs";
  write_fixture(dir);
  write_bytes((dir / "summary.csv").string(), "old csv\n");
  write_bytes((dir / "summary.json").string(), "old json\n");
  const testing::ProgramOutput run = testing::run_program_in(
      work.path(), "LC_ALL=C LANGUAGE= prlimit --fsize=200", "summarize runs");
  EXPECT_EQ(run.exit_code, 4) << run.err;
  EXPECT_NE(run.err.find("no se puede escribir 'runs/summary.csv': no se puede escribir "
                         "'runs/summary.csv.tmp-"),
            std::string::npos)
      << run.err;
  EXPECT_EQ(read_bytes((dir / "summary.csv").string()), "old csv\n");
  EXPECT_EQ(read_bytes((dir / "summary.json").string()), "old json\n");
  for (const auto& entry : fs::directory_iterator(dir)) {
    EXPECT_EQ(entry.path().filename().string().find(".tmp-"), std::string::npos) << entry.path();
  }
}

// The table's columns line up on a UTF-8 terminal: an accented letter of a
// heading or of a configuration's name is one column, not two.
TEST(Summarize, TheTableAlignsAccentedNamesAndHeadings) {
  testing::ScopedTempDir work;
  const fs::path dir = work.path() / "runs";
  write_run(dir, "caf\xC3\xA9", 1,
            start(1) + champions_up_to(100, 0, "0.5", 2) + event("complete", 100));
  write_run(dir, "plain", 1, start(1) + champions_up_to(100, 0, "0.5", 2) + event("complete", 100));
  const testing::ProgramOutput run =
      testing::run_program_in(work.path(), "-u LANGUAGE LC_ALL=C.UTF-8", "summarize runs");
  ASSERT_EQ(run.exit_code, 0) << run.err;
  // Columns up to the end of the count of runs: 20, a blank, 11.
  const auto columns_to_runs_end = [](const std::string& line) {
    size_t columns = 0;
    for (size_t i = 0; i < line.size() && columns < 32; ++i) {
      columns += (static_cast<unsigned char>(line[i]) & 0xC0) != 0x80;
      if (columns == 32) return line.substr(0, i + 1);
    }
    return line;
  };
  int rows = 0;
  for (size_t at = 0; at < run.out.size();) {
    const size_t end = run.out.find('\n', at);
    const std::string line = run.out.substr(at, end - at);
    at = end == std::string::npos ? run.out.size() : end + 1;
    const std::string head = columns_to_runs_end(line);
    if (line.rfind("configuraci", 0) == 0) {
      EXPECT_EQ(head.substr(head.size() - 11), "ejecuciones") << line;
      ++rows;
    } else if (line.rfind("caf", 0) == 0 || line.rfind("plain", 0) == 0) {
      EXPECT_EQ(head.back(), '1') << line;
      EXPECT_EQ(line[head.size()], ' ') << line;
      ++rows;
    }
  }
  EXPECT_EQ(rows, 3) << run.out;
}

// A folder whose runs were all stopped by a signal has an empty summary:
// written (it is the truth), but no success.
TEST(Summarize, AnEmptySummaryIsNoSuccess) {
  testing::ScopedTempDir work;
  const fs::path dir = work.path() / "runs";
  write_run(dir, "easy", 1, start(1) + champion(1, 0, "3", 1) + event("stopped", 20, "SIGTERM"));
  EXPECT_EQ(summarize(work, dir), 3);
  const std::string err = read_bytes(work.file("stderr.txt"));
  EXPECT_NE(err.find("1 ejecuci\xF3n sin terminar queda fuera"), std::string::npos) << err;
  EXPECT_NE(err.find("no cuenta ninguna ejecuci\xF3n terminada"), std::string::npos) << err;
  EXPECT_EQ(read_bytes((dir / "summary.json").string()), "{\"configurations\":[]}\n");
}

// Replaces the first from in the file at path by to.
void edit_file(const fs::path& path, const std::string& from, const std::string& to) {
  std::string text = read_bytes(path.string());
  const size_t at = text.find(from);
  ASSERT_NE(at, std::string::npos) << path << " has no " << from;
  text.replace(at, from.size(), to);
  write_bytes(path.string(), text);
}

// A run counts only when its folder, its log and its marker agree: copied,
// linked or edited runs, and runs of another configuration under one name,
// are refused with the file, the line and the rule, and nothing is written.
TEST(Summarize, RefusesRunsWhoseFolderLogAndMarkerDisagree) {
  struct Case {
    const char* name;
    void (*prepare)(const fs::path& dir);
    const char* message;
  };
  const Case cases[] = {
      {"a copied run folder",
       [](const fs::path& dir) {
         fs::copy(dir / "easy" / "seed-3", dir / "easy" / "seed-7", fs::copy_options::recursive);
       },
       "easy/seed-7/log.jsonl' no se cuenta, l\xEDnea 1: la l\xEDnea \"start\" es de la semilla 3, "
       "no de la 7 de su carpeta"},
      {"a linked run folder",
       [](const fs::path& dir) { fs::create_directory_symlink("seed-3", dir / "easy" / "seed-7"); },
       "easy/seed-7' es un enlace simb\xF3lico"},
      {"a linked configuration folder",
       [](const fs::path& dir) { fs::create_directory_symlink("easy", dir / "easy2"); },
       "easy2/seed-1' es la misma carpeta que '"},
      {"the log of another seed",
       [](const fs::path& dir) {
         fs::copy_file(dir / "easy" / "seed-3" / "log.jsonl", dir / "easy" / "seed-1" / "log.jsonl",
                       fs::copy_options::overwrite_existing);
       },
       "easy/seed-1/log.jsonl' no se cuenta, l\xEDnea 1: la l\xEDnea \"start\" es de la semilla 3, "
       "no de la 1"},
      {"a champion line repeated",
       [](const fs::path& dir) {
         const std::string line = champion(2, 1, "4.09228207e-13", 6);
         edit_file(dir / "easy" / "seed-4" / "log.jsonl", line, line + line);
       },
       "easy/seed-4/log.jsonl' no se cuenta, l\xEDnea 4: es un campe\xF3n de un paso no posterior"},
      {"a completion moved past the last champion",
       [](const fs::path& dir) {
         edit_file(dir / "easy" / "seed-1" / "log.jsonl", event("complete", 100),
                   event("complete", 120));
       },
       "easy/seed-1/log.jsonl' no se cuenta, l\xEDnea 11: es un \"complete\" que no est\xE1 en el "
       "paso del \xFAltimo campe\xF3n"},
      {"a stop edited into a completion",
       [](const fs::path& dir) {
         edit_file(dir / "easy" / "seed-3" / "log.jsonl", event("stopped", 1000),
                   event("complete", 5));
       },
       "easy/seed-3/log.jsonl' no se cuenta, l\xEDnea 3: es un \"complete\" con la fase 0 sin "
       "campe\xF3n dentro de fMaximoError = 5"},
      {"a completion with a phase above the bound",
       [](const fs::path& dir) {
         write_run(dir, "easy", 8,
                   start(8) + champions_up_to(60, 0, "1", 2) + champion(61, 4, "5.00000048", 2) +
                       event("complete", 61));
       },
       "easy/seed-8/log.jsonl' no se cuenta, l\xEDnea 12: es un \"complete\" con la fase 4"},
      {"a stop by the budget with every phase within the bound",
       [](const fs::path& dir) {
         write_run(dir, "easy", 8,
                   start(8) + champions_up_to(60, 0, "1", 2) + event("stopped", 70));
       },
       "easy/seed-8/log.jsonl' no se cuenta, l\xEDnea 11: es un \"stopped\" con las nueve fases"},
      {"a log without its start line",
       [](const fs::path& dir) {
         write_run(dir, "easy", 8, champions_up_to(60, 0, "1", 2) + event("complete", 60));
       },
       "easy/seed-8/log.jsonl' no se cuenta, l\xEDnea 1: no es la l\xEDnea \"start\""},
      {"a clock-seeded run",
       [](const fs::path& dir) {
         write_run(dir, "easy", 8,
                   start(8, {{"\"seeded\"", "\"clock\""}}) + champions_up_to(60, 0, "1", 2) +
                       event("complete", 60));
       },
       "easy/seed-8/log.jsonl' no se cuenta, l\xEDnea 1: la ejecuci\xF3n se sembr\xF3 con el "
       "reloj"},
      {"a continued stretch of another run",
       [](const fs::path& dir) {
         write_run(dir, "easy", 8,
                   start(8) + champion(3, 0, "9", 1) + event("stopped", 3, "SIGTERM") + start(6) +
                       event("resumed", 3) + event("stopped", 9));
       },
       "easy/seed-8/log.jsonl' no se cuenta, l\xEDnea 4: es una l\xEDnea \"start\" de otra "
       "ejecuci\xF3n que la de la l\xEDnea 1 (seed 8 y 6)"},
      {"a run of another configuration under the name",
       [](const fs::path& dir) {
         write_run(dir, "easy", 8,
                   start(8, {{"\"fMaximoError\":5", "\"fMaximoError\":1"},
                             {"\"iNumCiclos\":200", "\"iNumCiclos\":100"}}) +
                       champion(3, 0, "9", 1) + event("stopped", 9));
       },
       "/easy/seed-1' y '"},
      {"a marker of another seed",
       [](const fs::path& dir) {
         write_bytes((dir / "easy" / "seed-4" / ".ondara16-run").string(), marker(3, "2.000000"));
       },
       "seed-4/.ondara16-run' no se acepta: es de la semilla 3"},
      {"a marker's wall time nan",
       [](const fs::path& dir) {
         write_bytes((dir / "easy" / "seed-4" / ".ondara16-run").string(), marker(4, "nan"));
       },
       "seed-4/.ondara16-run' no se acepta: wall-seconds nan no es un tiempo en segundos, en "
       "decimales, de 0 a 10000000000"},
      {"a marker's wall time negative",
       [](const fs::path& dir) {
         write_bytes((dir / "easy" / "seed-4" / ".ondara16-run").string(), marker(4, "-5"));
       },
       "seed-4/.ondara16-run' no se acepta: wall-seconds -5 no es un tiempo"},
      {"a marker's wall time of 1e308 seconds",
       [](const fs::path& dir) {
         write_bytes((dir / "easy" / "seed-4" / ".ondara16-run").string(), marker(4, "1e308"));
       },
       "seed-4/.ondara16-run' no se acepta: wall-seconds 1e308 no es un tiempo"},
  };
  for (const Case& c : cases) {
    testing::ScopedTempDir work;
    const fs::path dir = work.path() / "runs";
    write_fixture(dir);
    c.prepare(dir);
    EXPECT_EQ(summarize(work, dir), 9) << c.name;
    const std::string err = read_bytes(work.file("stderr.txt"));
    EXPECT_NE(err.find(c.message), std::string::npos) << c.name << ": " << err;
    EXPECT_FALSE(fs::exists(dir / "summary.csv")) << c.name;
  }
}

// Two runs of one name that ran different values are named with every key
// that differs and both its values.
TEST(Summarize, NamesTheKeysWhereTwoRunsOfANameDiffer) {
  testing::ScopedTempDir work;
  const fs::path dir = work.path() / "runs";
  write_run(dir, "easy", 1, start(1) + champion(3, 0, "9", 1) + event("stopped", 9));
  write_run(dir, "easy", 2,
            start(2, {{"\"fMaximoError\":5", "\"fMaximoError\":1"},
                      {"\"iNumCiclos\":200", "\"iNumCiclos\":100"}}) +
                champion(3, 0, "9", 1) + event("stopped", 9));
  EXPECT_EQ(summarize(work, dir), 9);
  const std::string err = read_bytes(work.file("stderr.txt"));
  EXPECT_NE(err.find("'" + (dir / "easy" / "seed-1").string() + "' y '" +
                     (dir / "easy" / "seed-2").string() +
                     "' son ejecuciones de configuraciones distintas bajo el nombre 'easy' "
                     "(iNumCiclos 200 y 100, fMaximoError 5 y 1); no se resumen juntas"),
            std::string::npos)
      << err;
}

// Folders of a configuration whose name is almost a run folder's are named
// as left out, never passed over without a word.
TEST(Summarize, NamesTheFoldersItLeavesOut) {
  testing::ScopedTempDir work;
  const fs::path dir = work.path() / "runs";
  write_run(dir, "one", 5, start(5) + champions_up_to(42, 0, "0", 9) + event("complete", 42));
  for (const char* name : {"seed-01", "seed-x", "seed-4294967296"}) {
    fs::copy(dir / "one" / "seed-5", dir / "one" / name, fs::copy_options::recursive);
  }
  // A file in a run folder's place, not a folder.
  fs::copy_file(dir / "one" / "seed-5" / "log.jsonl", dir / "one" / "seed-6");
  EXPECT_EQ(summarize(work, dir), 0);
  const std::string err = read_bytes(work.file("stderr.txt"));
  for (const char* name : {"seed-01", "seed-x", "seed-4294967296", "seed-6"}) {
    EXPECT_NE(err.find("'" + (dir / "one" / name).string() + "' queda fuera del resumen"),
              std::string::npos)
        << name << ": " << err;
  }
  EXPECT_NE(err.find("seed-6' queda fuera del resumen: no es una carpeta"), std::string::npos)
      << err;
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 4) << err;
}

TEST(Summarize, RefusesWhatItCannotSummarize) {
  struct Case {
    const char* name;
    void (*prepare)(const fs::path& dir);
    int exit_code;
    const char* message;
  };
  const Case cases[] = {
      {"damaged log",
       [](const fs::path& dir) {
         write_fixture(dir);
         write_run(dir, "one", 6, start(6) + champion(1, 0, "3", 1) + "{\"event\":\"champ\n");
       },
       9,
       "one/seed-6/log.jsonl' est\xE1 da\xF1"
       "ado en la l\xEDnea 3"},
      {"no run folders", [](const fs::path& dir) { fs::create_directories(dir / "empty"); }, 2,
       "no contiene carpetas de ejecuciones"},
      {"no folder", [](const fs::path&) {}, 2, "no es una carpeta"},
      {"summary not writable",
       [](const fs::path& dir) {
         write_fixture(dir);
         fs::create_directories(dir / "summary.csv");
       },
       4, "summary.csv'"},
      // A log that is no regular file is refused, never waited on or read
      // without end.
      {"log a folder",
       [](const fs::path& dir) {
         write_fixture(dir);
         fs::remove(dir / "easy" / "seed-1" / "log.jsonl");
         fs::create_directories(dir / "easy" / "seed-1" / "log.jsonl");
       },
       9, "seed-1/log.jsonl': es una carpeta"},
      {"log a named pipe",
       [](const fs::path& dir) {
         write_fixture(dir);
         fs::remove(dir / "easy" / "seed-1" / "log.jsonl");
         ASSERT_EQ(mkfifo((dir / "easy" / "seed-1" / "log.jsonl").c_str(), 0600), 0);
       },
       9, "seed-1/log.jsonl': no es un archivo normal"},
      {"log a link to a device",
       [](const fs::path& dir) {
         write_fixture(dir);
         fs::remove(dir / "easy" / "seed-1" / "log.jsonl");
         fs::create_symlink("/dev/zero", dir / "easy" / "seed-1" / "log.jsonl");
       },
       9, "seed-1/log.jsonl': no es un archivo normal"},
  };
  for (const Case& c : cases) {
    testing::ScopedTempDir work;
    const fs::path dir = work.path() / "runs";
    c.prepare(dir);
    EXPECT_EQ(summarize(work, dir), c.exit_code) << c.name;
    const std::string err = read_bytes(work.file("stderr.txt"));
    EXPECT_NE(err.find(c.message), std::string::npos) << c.name << ": " << err;
    if (c.exit_code != 4) {
      EXPECT_FALSE(fs::exists(dir / "summary.csv")) << c.name;
    }
  }
}

}  // namespace
}  // namespace ondara

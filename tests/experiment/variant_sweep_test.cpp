// Variants from the command line as a user runs them: a 2 x 2 variant sweep
// whose run folders hold what single runs of variant files written by hand
// hold, a variant that breaks a rule refusing the sweep before anything
// runs, and compare on hand-made runs whose statistics are worked by hand.
#include <gtest/gtest.h>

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
using testing::run_program_in;
using testing::write_bytes;

const fs::path kBase = fs::path(ONDARA16_SOURCE_DIR) / "tests" / "e2e" / "cases" / "g-01";

// The base configuration with each line "key = old;" replaced by hand.
std::string edited(std::initializer_list<std::pair<std::string, std::string>> lines) {
  std::string text = read_bytes((kBase / "Ondara16.ini").string());
  for (const auto& [from, to] : lines) {
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
  }
  return text;
}

TEST(VariantSweep, TwoByTwoFoldersEqualSingleRunsOfTheVariantFiles) {
  testing::ScopedTempDir work;
  fs::copy_file(kBase / "Ondara16.ini", work.path() / "base.ini");
  const testing::ProgramOutput sweep = run_program_in(
      work.path(), "",
      "sweep --jobs 4 --seeds 1-2 --max-steps 20000 --set iPosibIf:iPosibSet=10:90,40:60 "
      "--set iLongExpr=3,4 base.ini");
  ASSERT_TRUE(sweep.exit_code == 0 || sweep.exit_code == 3) << sweep.err;
  struct Variant {
    const char* name;
    std::string file;
  };
  const Variant variants[] = {
      {"base+iPosibIf=10+iPosibSet=90+iLongExpr=3", edited({{"iLongExpr = 4;", "iLongExpr = 3;"}})},
      {"base+iPosibIf=10+iPosibSet=90+iLongExpr=4", edited({})},
      {"base+iPosibIf=40+iPosibSet=60+iLongExpr=3", edited({{"iPosibIf = 10;", "iPosibIf = 40;"},
                                                            {"iPosibSet = 90;", "iPosibSet = 60;"},
                                                            {"iLongExpr = 4;", "iLongExpr = 3;"}})},
      {"base+iPosibIf=40+iPosibSet=60+iLongExpr=4",
       edited({{"iPosibIf = 10;", "iPosibIf = 40;"}, {"iPosibSet = 90;", "iPosibSet = 60;"}})},
  };
  std::vector<std::string> folders;
  for (const auto& entry : fs::directory_iterator(work.path() / "sweep")) {
    if (entry.is_directory()) folders.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(folders.size(), 4u);
  for (const Variant& v : variants) {
    const fs::path dir = work.path() / "sweep" / v.name;
    ASSERT_TRUE(fs::is_directory(dir)) << v.name;
    EXPECT_TRUE(fs::is_regular_file(dir / "configuration.ini")) << v.name;
    for (const char* seed : {"1", "2"}) {
      const fs::path single = work.path() / (std::string("single-") + v.name + "-" + seed);
      fs::create_directories(single);
      write_bytes((single / "Ondara16.ini").string(), v.file);
      const testing::ProgramOutput run = run_program_in(
          single, "", std::string("--seed ") + seed + " --log log.jsonl --max-steps 20000");
      ASSERT_TRUE(run.exit_code == 1 || run.exit_code == 3) << run.err;
      const fs::path folder = dir / (std::string("seed-") + seed);
      for (const char* file : {"log.jsonl", "resultados.txt"}) {
        EXPECT_EQ(fs::exists(folder / file), fs::exists(single / file)) << v.name << " " << file;
        if (fs::exists(single / file)) {
          EXPECT_EQ(read_bytes((folder / file).string()), read_bytes((single / file).string()))
              << v.name << " seed " << seed << " " << file;
        }
      }
    }
  }
  // The summary names what each variant sets; the comparison follows the
  // table, against the first in name order (all four are variants).
  const std::string json = read_bytes((work.path() / "sweep" / "summary.json").string());
  EXPECT_NE(json.find("\"name\":\"base+iPosibIf=40+iPosibSet=60+iLongExpr=3\""), std::string::npos);
  EXPECT_NE(json.find("\"overrides\":{\"iPosibIf\":\"40\",\"iPosibSet\":\"60\",\"iLongExpr\":\"3\"}"
                      ",\"values\":{\"iPosibIf\":40,\"iPosibSet\":60,"),
            std::string::npos)
      << json;
  EXPECT_NE(json.find("\"fMaximoError\":250.75,\"sAmbiente\":\"x\""), std::string::npos) << json;
  const std::string compare = read_bytes((work.path() / "sweep" / "compare.json").string());
  EXPECT_NE(compare.find("\"baseline\":\"base+iPosibIf=10+iPosibSet=90+iLongExpr=3\""),
            std::string::npos)
      << compare;
  EXPECT_NE(sweep.out.find("veredicto"), std::string::npos) << sweep.out;
  // The summary table's columns line up below names longer than its
  // default width: each row's rate ("1.000 [") starts below the heading's
  // (one byte a character in the C locale's Windows-1252).
  const size_t heading = sweep.out.find("tasa de");
  ASSERT_NE(heading, std::string::npos) << sweep.out;
  for (const Variant& v : variants) {
    const size_t row = sweep.out.find(std::string("\n") + v.name + " ");
    ASSERT_NE(row, std::string::npos) << sweep.out;
    EXPECT_EQ(sweep.out.find('[', row) - 6 - (row + 1), heading) << sweep.out;
  }
  EXPECT_TRUE(fs::is_regular_file(work.path() / "sweep" / "fixed_target.csv"));
  EXPECT_TRUE(fs::is_regular_file(work.path() / "sweep" / "fixed_budget.csv"));
  // Run again, the sweep keeps every run and rewrites no copy.
  const fs::path copy = work.path() / "sweep" / variants[0].name / "configuration.ini";
  const auto before = fs::last_write_time(copy);
  const testing::ProgramOutput again = run_program_in(
      work.path(), "",
      "sweep --jobs 4 --seeds 1-2 --max-steps 20000 --set iPosibIf:iPosibSet=10:90,40:60 "
      "--set iLongExpr=3,4 base.ini");
  EXPECT_EQ(again.exit_code, sweep.exit_code) << again.err;
  EXPECT_EQ(fs::last_write_time(copy), before);
}

TEST(VariantSweep, AVariantThatBreaksARuleRefusesTheSweep) {
  testing::ScopedTempDir work;
  fs::copy_file(kBase / "Ondara16.ini", work.path() / "base.ini");
  // iPosibX 22 + iPosibP 10 + iPosibN 68 = 100; 30 makes 108.
  const testing::ProgramOutput sweep =
      run_program_in(work.path(), "", "sweep --seeds 1 --set iPosibX=22,30 base.ini");
  EXPECT_EQ(sweep.exit_code, 1);
  EXPECT_NE(sweep.err.find("base+iPosibX=30: "), std::string::npos) << sweep.err;
  EXPECT_NE(sweep.err.find("iPosibX + iPosibP + iPosibN"), std::string::npos) << sweep.err;
  EXPECT_EQ(sweep.err.find("base+iPosibX=22"), std::string::npos) << sweep.err;
  EXPECT_FALSE(fs::exists(work.path() / "sweep")) << "nothing may run";
  // A value the reader cannot take as its type is refused as in a file.
  const testing::ProgramOutput text =
      run_program_in(work.path(), "", "sweep --seeds 1 --set iNumCiclos=ten base.ini");
  EXPECT_EQ(text.exit_code, 1);
  EXPECT_NE(text.err.find("base+iNumCiclos=ten: "), std::string::npos) << text.err;
  EXPECT_FALSE(fs::exists(work.path() / "sweep"));
  // Names that no configuration may take: one that reads as a variant's,
  // a file a comparison writes, a variant's name longer than a folder's.
  const std::string long_stem(250, 'a');
  for (const std::string& name : {std::string("x+iPosibIf=3"), std::string("compare.json"),
                                  std::string("fixed_budget.csv"), long_stem}) {
    fs::copy_file(kBase / "Ondara16.ini", work.path() / (name + ".ini"));
    std::string args = "sweep --seeds 1";
    if (name == long_stem) args += " --set iPosibIf=10";
    args += " '" + name + ".ini'";
    const testing::ProgramOutput refused = run_program_in(work.path(), "", args);
    EXPECT_EQ(refused.exit_code, 1) << name << ": " << refused.err;
    EXPECT_NE(refused.err.find("el nombre de la configuraci\xF3n"), std::string::npos)
        << name << ": " << refused.err;
    EXPECT_FALSE(fs::exists(work.path() / "sweep")) << name;
  }
  // Usage errors: exit 2.
  for (const char* args :
       {"--set iPosibQ=1", "--set iPosibIf=1 --set iPosibIf=2", "--set iPosibIf:iPosibSet=10"}) {
    const testing::ProgramOutput usage =
        run_program_in(work.path(), "", std::string("sweep --seeds 1 ") + args + " base.ini");
    EXPECT_EQ(usage.exit_code, 2) << args << ": " << usage.err;
  }
}

// The start line of a run of the example configuration, as the program
// writes it first.
std::string start_line(int seed) {
  return "{\"event\":\"start\",\"version\":\"1.0.0\",\"seeding\":\"seeded\",\"seed\":" +
         std::to_string(seed) +
         ",\"threads\":1,\"iPosibIf\":30,\"iPosibSet\":70,\"iPosW\":25,\"iPosX\":25,"
         "\"iPosY\":25,\"iPosZ\":25,\"iPosIg\":25,\"iPosMay\":25,\"iPosMen\":25,\"iPosDif\":25,"
         "\"iLongExpr\":4,\"iPosibX\":40,\"iPosibP\":20,\"iPosibN\":40,\"iNumCiclos\":200,"
         "\"iNumInstMin\":1,\"iNumInstMax\":10,\"fMaximoError\":5,\"sAmbiente\":\"x*x+2\","
         "\"iXini\":0,\"iXfin\":10,\"sArchResult\":\"resultados.txt\"}\n";
}
std::string champion(int step, int phase, int error) {
  return "{\"event\":\"champion\",\"step\":" + std::to_string(step) +
         ",\"slot\":1,\"variation\":\"body\",\"phase\":" + std::to_string(phase) +
         ",\"error\":" + std::to_string(error) +
         ",\"instructions\":1,\"source\":\"1: Y = X;\\n\"}\n";
}
// A run of seed that completes at step: one champion a step for the nine
// phases, the last at step, each within the bound.
std::string complete_log(int seed, int step) {
  std::string log = start_line(seed);
  for (int phase = 0; phase < 9; ++phase) log += champion(step - 8 + phase, phase, 1);
  return log + "{\"event\":\"complete\",\"step\":" + std::to_string(step) + "}\n";
}
// A run stopped at step by its budget with one phase still far off.
std::string stopped_log(int seed, int step) {
  return start_line(seed) + champion(1, 0, 90) +
         "{\"event\":\"stopped\",\"step\":" + std::to_string(step) + "}\n";
}

// base: six runs complete at 100, 200, ... 600; fast: at 10, ... 60; same:
// as base; slow: six runs stopped at 1000 without completing.
void write_compare_fixture(const fs::path& dir) {
  for (int i = 1; i <= 6; ++i) {
    const std::string seed = "seed-" + std::to_string(i);
    for (const auto& [name, log] :
         {std::pair<std::string, std::string>{"base", complete_log(i, 100 * i)},
          {"fast", complete_log(i, 10 * i)},
          {"same", complete_log(i, 100 * i)},
          {"slow", stopped_log(i, 1000)}}) {
      fs::create_directories(dir / name / seed);
      write_bytes((dir / name / seed / "log.jsonl").string(), log);
    }
  }
}

// The value of "key": in the comparison object of configuration.
std::string field_of(const std::string& json, const std::string& configuration,
                     const std::string& key) {
  const size_t at = json.find("{\"configuration\":\"" + configuration + "\"");
  if (at == std::string::npos) return "<no comparison>";
  const size_t end = json.find('}', at);
  const size_t k = json.find("\"" + key + "\":", at);
  if (k == std::string::npos || k > end) return "<no key>";
  const size_t v = k + key.size() + 3;
  size_t stop = v;
  int depth = 0;
  while (stop < end && (depth > 0 || (json[stop] != ',' && json[stop] != '}'))) {
    if (json[stop] == '[') ++depth;
    if (json[stop] == ']') --depth;
    ++stop;
  }
  return json.substr(v, stop - v);
}

TEST(Compare, VerdictsAndFilesOnRunsWorkedByHand) {
  testing::ScopedTempDir work;
  const fs::path dir = work.path() / "runs";
  write_compare_fixture(dir);
  const testing::ProgramOutput out = run_program_in(work.path(), "", "compare runs");
  ASSERT_EQ(out.exit_code, 0) << out.err;
  const std::string json = read_bytes((dir / "compare.json").string());
  ASSERT_EQ(json.rfind("{\"alpha\":0.05,\"comparisons\":[{\"configuration\":\"fast\","
                       "\"baseline\":\"base\",\"runs\":6,\"completed\":6,\"baseline_runs\":6,"
                       "\"baseline_completed\":6,\"success_difference\":0,"
                       "\"success_difference_ci95\":[",
                       0),
            0u)
      << json;
  // Every comparison has exactly the keys, in this order.
  const std::vector<std::string> keys = {"configuration",
                                         "baseline",
                                         "runs",
                                         "completed",
                                         "baseline_runs",
                                         "baseline_completed",
                                         "success_difference",
                                         "success_difference_ci95",
                                         "fisher_p",
                                         "ert_ratio",
                                         "ert_ratio_ci95",
                                         "logrank_p",
                                         "hazard_ratio",
                                         "logrank_p_holm",
                                         "verdict",
                                         "seeds_for_80_percent_power"};
  for (const char* name : {"fast", "same", "slow"}) {
    size_t at = json.find("{\"configuration\":\"" + std::string(name) + "\"");
    ASSERT_NE(at, std::string::npos) << name;
    const size_t end = json.find('}', at);
    size_t count = 0;
    for (const std::string& key : keys) {
      const size_t k = json.find("\"" + key + "\":", at);
      EXPECT_LT(k, end) << name << " " << key;
      at = k;
      ++count;
    }
    EXPECT_EQ(count, keys.size());
  }
  // fast: ERT 210/6 over 2100/6 = 0.1, completes sooner.
  EXPECT_EQ(field_of(json, "fast", "ert_ratio"), "0.1");
  EXPECT_EQ(field_of(json, "fast", "verdict"), "\"faster\"");
  EXPECT_EQ(field_of(json, "fast", "seeds_for_80_percent_power"), "null");
  EXPECT_EQ(field_of(json, "fast", "fisher_p"), "1");
  // same: identical runs, p = 1, hazard ratio 1; Schoenfeld with h = 1.25
  // and every run complete: 630.52 / 2 = 315.26 -> 316 seeds.
  EXPECT_EQ(field_of(json, "same", "logrank_p"), "1");
  EXPECT_EQ(field_of(json, "same", "hazard_ratio"), "1");
  EXPECT_EQ(field_of(json, "same", "verdict"), "\"not distinguishable\"");
  EXPECT_EQ(field_of(json, "same", "seeds_for_80_percent_power"), "316");
  // Its ratio 1, resampled on both sides, lies inside its interval.
  EXPECT_EQ(field_of(json, "same", "ert_ratio"), "1");
  const std::string interval = field_of(json, "same", "ert_ratio_ci95");
  ASSERT_EQ(interval.front(), '[') << interval;
  EXPECT_LT(std::stod(interval.substr(1)), 1.0) << interval;
  EXPECT_GT(std::stod(interval.substr(interval.find(',') + 1)), 1.0) << interval;
  // slow: never completes; [0 6; 6 0] has Fisher p = 2 / C(12, 6) = 2/924.
  EXPECT_EQ(field_of(json, "slow", "ert_ratio"), "\"inf\"");
  EXPECT_EQ(field_of(json, "slow", "verdict"), "\"slower\"");
  EXPECT_NEAR(std::stod(field_of(json, "slow", "fisher_p")), 2.0 / 924.0, 1e-12);
  EXPECT_EQ(field_of(json, "slow", "success_difference"), "-1");
  // Holm over three: the largest p (same, 1) stays 1.
  EXPECT_EQ(field_of(json, "same", "logrank_p_holm"), "1");
  const std::string csv = read_bytes((dir / "compare.csv").string());
  EXPECT_EQ(csv.rfind("configuration,baseline,runs,completed,baseline_runs,baseline_completed,"
                      "success_difference,success_difference_ci95_low,"
                      "success_difference_ci95_high,fisher_p,ert_ratio,ert_ratio_ci95_low,"
                      "ert_ratio_ci95_high,logrank_p,hazard_ratio,logrank_p_holm,verdict,"
                      "seeds_for_80_percent_power\n",
                      0),
            0u)
      << csv;
  EXPECT_NE(csv.find("\nslow,base,6,0,6,6,-1,"), std::string::npos) << csv;
  // The table: one line per comparison, the verdict in words.
  EXPECT_NE(out.out.find("completa antes que la base"), std::string::npos) << out.out;
  EXPECT_NE(out.out.find("completa despu\xE9s que la base"), std::string::npos) << out.out;
  EXPECT_NE(out.out.find("unas 316 semillas"), std::string::npos) << out.out;
  EXPECT_EQ(std::count(out.out.begin(), out.out.end(), '\n'), 4);
}

TEST(Compare, BaselineAlphaAndRefusals) {
  testing::ScopedTempDir work;
  const fs::path dir = work.path() / "runs";
  write_compare_fixture(dir);
  const testing::ProgramOutput against =
      run_program_in(work.path(), "", "compare runs --baseline slow --alpha 0.01");
  ASSERT_EQ(against.exit_code, 0) << against.err;
  const std::string json = read_bytes((dir / "compare.json").string());
  EXPECT_EQ(json.rfind("{\"alpha\":0.01,", 0), 0u) << json;
  EXPECT_EQ(field_of(json, "base", "baseline"), "\"slow\"");
  // The baseline never completes: no ERT ratio.
  EXPECT_EQ(field_of(json, "base", "ert_ratio"), "null");
  EXPECT_EQ(field_of(json, "base", "ert_ratio_ci95"), "null");
  const struct {
    const char* args;
    int code;
    const char* message;
  } cases[] = {
      {"compare runs --baseline nope", 2, "'nope'"},
      {"compare runs --alpha 0", 2, "--alpha"},
      {"compare runs --alpha 1", 2, "--alpha"},
      {"compare runs --alpha x", 2, "--alpha"},
      {"compare runs --fast", 2, "--fast"},
      {"compare", 2, "compare"},
      {"compare runs/base", 2, "base"},
      {"compare missing", 2, "missing"},
  };
  for (const auto& c : cases) {
    const testing::ProgramOutput out = run_program_in(work.path(), "", c.args);
    EXPECT_EQ(out.exit_code, c.code) << c.args << ": " << out.err;
    EXPECT_NE(out.err.find(c.message), std::string::npos) << c.args << ": " << out.err;
  }
}

// A configuration's name may hold a tab or a line feed: compare's table, its
// list of runs left out and its refusals show them as escapes, as the
// summary's table does, never as bytes that break a line.
TEST(Compare, ShowsControlBytesOfNamesAsEscapes) {
  testing::ScopedTempDir work;
  const std::string odd = "odd\t\nname";
  write_bytes(work.file("a.ini"), testing::example_configuration_with({}));
  write_bytes(work.file(odd + ".ini"), testing::example_configuration_with({}));
  const pid_t sweep =
      testing::spawn_in(work.path().string(), ONDARA16_EXE,
                        {"sweep", "--seeds", "1", "--out", "s", "a.ini", odd + ".ini"});
  ASSERT_EQ(testing::exit_code_of(testing::wait_for(sweep)), 0)
      << read_bytes(work.file("stderr.txt"));
  // A run of the odd name left unfinished: its log without its last line, its
  // marker still running.
  const fs::path done = work.path() / "s" / odd / "seed-1";
  const fs::path open = work.path() / "s" / odd / "seed-2";
  fs::create_directories(open);
  const pid_t run = testing::spawn_in(open.string(), ONDARA16_EXE,
                                      {"--config", (work.path() / "a.ini").string(), "--seed", "2",
                                       "--log", "log.jsonl", "--max-steps", "1000"});
  ASSERT_EQ(testing::exit_code_of(testing::wait_for(run)), 3);
  std::string log = read_bytes((open / "log.jsonl").string());
  log.erase(log.rfind('{'));
  write_bytes((open / "log.jsonl").string(), log);
  std::string marker = read_bytes((done / ".ondara16-run").string());
  marker.replace(marker.find("seed 1"), 6, "seed 2");
  marker.replace(marker.find("state complete"), 14, "state running");
  write_bytes((open / ".ondara16-run").string(), marker);

  const pid_t compare =
      testing::spawn_in(work.path().string(), ONDARA16_EXE, {"compare", "s", "--baseline", "a"});
  ASSERT_EQ(testing::exit_code_of(testing::wait_for(compare)), 0)
      << read_bytes(work.file("stderr.txt"));
  const std::string table = read_bytes(work.file("stdout.txt"));
  const std::string err = read_bytes(work.file("stderr.txt"));
  EXPECT_NE(table.find("odd\\t\\nname "), std::string::npos) << table;
  EXPECT_EQ(table.find(odd), std::string::npos) << table;
  EXPECT_NE(err.find("s/odd\\t\\nname/seed-2"), std::string::npos) << err;
  EXPECT_EQ(err.find(odd), std::string::npos) << err;

  const pid_t refused =
      testing::spawn_in(work.path().string(), ONDARA16_EXE, {"compare", "s", "--baseline", "x"});
  EXPECT_EQ(testing::exit_code_of(testing::wait_for(refused)), 2);
  const std::string refusal = read_bytes(work.file("stderr.txt"));
  EXPECT_NE(refusal.find("odd\\t\\nname"), std::string::npos) << refusal;
  EXPECT_EQ(refusal.find(odd), std::string::npos) << refusal;
}

}  // namespace
}  // namespace ondara

namespace ondara {
namespace {

// The anytime files of the runs above. Every run of base completes at
// 100 i with its nine champions (error 1) at the nine steps before and at
// it, so its worst error is +inf until step 100 i and 1 from there; slow
// has one champion (error 90) and stops at 1000.
TEST(SummarizeAnytime, FilesWorkedByHand) {
  testing::ScopedTempDir work;
  const fs::path dir = work.path() / "runs";
  write_compare_fixture(dir);
  ASSERT_EQ(run_program_in(work.path(), "", "summarize runs").exit_code, 0);
  const std::string targets = read_bytes((dir / "fixed_target.csv").string());
  // Default targets: fMaximoError 5 times 1, 2, 5, 10, 100. base: first
  // reached at 100 i: (100 + ... + 600) / 6 = 350; slow: never, inf.
  EXPECT_EQ(targets.rfind("configuration,target,runs,reached,success_rate,ert\n"
                          "base,5,6,6,1,350\nbase,10,6,6,1,350\nbase,25,6,6,1,350\n"
                          "base,50,6,6,1,350\nbase,500,6,6,1,350\nfast,5,6,6,1,35\n",
                          0),
            0u)
      << targets;
  EXPECT_NE(targets.find("\nslow,500,6,0,0,inf\n"), std::string::npos) << targets;
  // Default budgets: 1000 alone (the longest run is 1000 steps). slow ran
  // 1000 steps, so it counts, with its worst error +inf.
  const std::string budgets = read_bytes((dir / "fixed_budget.csv").string());
  EXPECT_EQ(budgets,
            "configuration,budget,runs,min,q1,median,q3,max,stopped_before\n"
            "base,1000,6,1,1,1,1,1,0\nfast,1000,6,1,1,1,1,1,0\nsame,1000,6,1,1,1,1,1,0\n"
            "slow,1000,6,inf,inf,inf,inf,inf,0\n");

  // Given targets and budgets. At 250, base's runs 1 and 2 have completed
  // (1), the others run on with no champion yet (+inf): sorted {1, 1, inf x
  // 4}, q1 at h = 1.25 between 1 and inf: inf. At 2000 slow's runs are left
  // out: stopped at 1000.
  ASSERT_EQ(run_program_in(work.path(), "", "summarize runs --targets 1,0.5 --budgets 250,2000")
                .exit_code,
            0);
  const std::string given_targets = read_bytes((dir / "fixed_target.csv").string());
  EXPECT_NE(given_targets.find("\nbase,1,6,6,1,350\nbase,0.5,6,0,0,inf\n"), std::string::npos)
      << given_targets;
  const std::string given_budgets = read_bytes((dir / "fixed_budget.csv").string());
  EXPECT_NE(given_budgets.find("\nbase,250,6,1,inf,inf,inf,inf,0\nbase,2000,6,1,1,1,1,1,0\n"),
            std::string::npos)
      << given_budgets;
  EXPECT_NE(given_budgets.find("\nslow,2000,0,,,,,,6\n"), std::string::npos) << given_budgets;

  for (const char* args : {"summarize runs --targets 0", "summarize runs --targets x",
                           "summarize runs --budgets 0", "summarize runs --budgets 1.5",
                           "summarize runs --budgets", "summarize runs --targets 1,,2"}) {
    const testing::ProgramOutput out = run_program_in(work.path(), "", args);
    EXPECT_EQ(out.exit_code, 2) << args << ": " << out.err;
    EXPECT_NE(out.err.find("summarize --help"), std::string::npos) << args << ": " << out.err;
  }
}

}  // namespace
}  // namespace ondara

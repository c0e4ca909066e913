// Two searches, replays or exports in one process, one after the other and
// at once on two threads, give what each gives alone: the library keeps no
// state of a run outside the storage its caller passes.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "driver/program.h"
#include "driver/readback_command.h"
#include "support/reference_cases.h"
#include "support/scoped_temp_dir.h"

namespace ondara {
namespace {

namespace fs = std::filesystem;
using testing::read_bytes;
using testing::write_bytes;

// What a search leaves behind: its exit code, its console output, log and
// results file.
struct SearchOutcome {
  int code = -1;
  std::string console;
  std::string log;
  std::string results;
};

// A search of the configuration of reference case index, with its seed, in
// a folder of its own; the folder's name is the run's label, so that two
// runs of one case in two folders write the same bytes.
struct CaseSearch {
  fs::path folder;
  std::string config;
  uint32_t seed = 0;
  int threads = 1;
};

CaseSearch prepare_case(const fs::path& under, size_t index, const std::string& label,
                        int threads) {
  const fs::path source = testing::reference_cases().at(index);
  CaseSearch search;
  search.folder = under / label;
  fs::create_directories(search.folder);
  std::string text = read_bytes((source / "Ondara16.ini").string());
  const std::string results = (search.folder / "r.txt").string();
  EXPECT_LE(results.size(), 51u) << "the temporary folder's name is too long: " << results;
  const size_t at = text.find("sArchResult = resultados.txt;");
  EXPECT_NE(at, std::string::npos);
  text.replace(at, std::string("sArchResult = resultados.txt;").size(),
               "sArchResult = " + results + ";");
  search.config = (search.folder / "Ondara16.ini").string();
  write_bytes(search.config, text);
  search.seed = static_cast<uint32_t>(std::stoul(read_bytes((source / "seed").string())));
  search.threads = threads;
  return search;
}

SearchOutcome run_case(const CaseSearch& search) {
  Options options;
  options.seeded = true;
  options.seed = search.seed;
  options.config_path = search.config;
  options.log_path = (search.folder / "log.jsonl").string();
  options.has_max_steps = true;
  options.max_steps = 40000;
  options.threads = search.threads;
  SequenceSeedSource seeds(options.seed);
  RandomSource random;
  auto state = std::make_unique<SearchState>();
  const std::string console_path = (search.folder / "console.txt").string();
  std::FILE* console = std::fopen(console_path.c_str(), "w");
  SearchOutcome outcome;
  if (console == nullptr) return outcome;
  outcome.code = run_search(options, *state, seeds, random, console, console);
  std::fclose(console);
  outcome.console = read_bytes(console_path);
  outcome.log = read_bytes(options.log_path);
  outcome.results = read_bytes((search.folder / "r.txt").string());
  return outcome;
}

void expect_same(const SearchOutcome& alone, const SearchOutcome& together, const char* which) {
  EXPECT_EQ(together.code, alone.code) << which;
  EXPECT_EQ(together.console, alone.console) << which;
  EXPECT_EQ(together.log, alone.log) << which;
  EXPECT_EQ(together.results, alone.results) << which;
  EXPECT_NE(alone.log.find("\"event\":\"champion\""), std::string::npos) << which;
}

TEST(TwoSearchesInOneProcess, AtOnceGiveWhatEachGivesAlone) {
  ASSERT_GE(testing::reference_cases().size(), 2u);
  testing::ScopedTempDir alone_dir;
  // The same labels in every folder, so that every path has the same length.
  const SearchOutcome first = run_case(prepare_case(alone_dir.path(), 0, "a", 1));
  const SearchOutcome second = run_case(prepare_case(alone_dir.path(), 1, "b", 2));

  // The outputs may name the files, which differ only in the temporary
  // folder's name: it is replaced before comparing.
  auto without = [](std::string text, const fs::path& dir) {
    const std::string name = dir.string();
    for (size_t at = text.find(name); at != std::string::npos; at = text.find(name, at)) {
      text.replace(at, name.size(), "DIR");
    }
    return text;
  };
  auto plain = [&](SearchOutcome outcome, const fs::path& dir) {
    outcome.console = without(outcome.console, dir);
    outcome.log = without(outcome.log, dir);
    outcome.results = without(outcome.results, dir);
    return outcome;
  };
  // Several times, since two runs overlap differently each time.
  for (int repeat = 0; repeat < 8; ++repeat) {
    testing::ScopedTempDir together_dir;
    const CaseSearch first_together = prepare_case(together_dir.path(), 0, "a", 1);
    const CaseSearch second_together = prepare_case(together_dir.path(), 1, "b", 2);
    SearchOutcome first_at_once;
    SearchOutcome second_at_once;
    std::thread other([&] { second_at_once = run_case(second_together); });
    first_at_once = run_case(first_together);
    other.join();
    expect_same(plain(first, alone_dir.path()), plain(first_at_once, together_dir.path()), "first");
    expect_same(plain(second, alone_dir.path()), plain(second_at_once, together_dir.path()),
                "second");
  }
}

// A readback subcommand on argv, its standard output and error as text.
struct CommandOutput {
  int code = -1;
  std::string out;
  std::string err;
};

CommandOutput run_readback(std::vector<std::string> words) {
  std::vector<char*> argv;
  argv.reserve(words.size() + 1);
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  char* out_text = nullptr;
  size_t out_size = 0;
  char* err_text = nullptr;
  size_t err_size = 0;
  std::FILE* out = open_memstream(&out_text, &out_size);
  std::FILE* err = open_memstream(&err_text, &err_size);
  CommandOutput output;
  if (out == nullptr || err == nullptr) return output;
  output.code = run_readback_command(static_cast<int>(words.size()), argv.data(), out, err);
  std::fclose(out);
  std::fclose(err);
  output.out.assign(out_text, out_size);
  output.err.assign(err_text, err_size);
  std::free(out_text);
  std::free(err_text);
  return output;
}

TEST(TwoReadbacksInOneProcess, AtOnceGiveWhatEachGivesAlone) {
  const auto cases = testing::reference_cases();
  ASSERT_GE(cases.size(), 2u);
  std::vector<std::vector<std::string>> commands;
  for (size_t i = 0; i < 2; ++i) {
    const std::string config = (cases[i] / "Ondara16.ini").string();
    const std::string results = (cases[i] / "expected" / "resultados.txt").string();
    commands.push_back({"ondara16", "replay", "--table", "--config", config, results});
    commands.push_back({"ondara16", "export-c", "--config", config, results});
  }
  std::vector<CommandOutput> alone;
  alone.reserve(commands.size());
  for (const auto& words : commands) alone.push_back(run_readback(words));
  for (size_t repeat = 0; repeat < 20; ++repeat) {
    std::vector<CommandOutput> together(commands.size());
    std::vector<std::thread> threads;
    for (size_t i = 0; i < commands.size(); ++i) {
      threads.emplace_back([&, i] { together[i] = run_readback(commands[i]); });
    }
    for (std::thread& t : threads) t.join();
    for (size_t i = 0; i < commands.size(); ++i) {
      EXPECT_EQ(alone[i].code, 0) << commands[i][1] << " " << i << ": " << alone[i].err;
      EXPECT_FALSE(alone[i].out.empty());
      EXPECT_EQ(together[i].code, alone[i].code);
      EXPECT_EQ(together[i].out, alone[i].out) << commands[i][1] << " " << i;
      EXPECT_EQ(together[i].err, alone[i].err) << commands[i][1] << " " << i;
    }
  }
}

}  // namespace
}  // namespace ondara

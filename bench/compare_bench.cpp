// compare of two configurations of 1,000 runs each: the statistics alone
// (two 10,000-resample bootstraps, the log-rank test, Fisher's test) on rows
// in memory, and the whole command on a folder of 2,000 small logs (reading
// and checking every log, then the statistics and both files).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "experiment/compare.h"
#include "experiment/summary.h"

namespace {

using namespace ondara;
namespace fs = std::filesystem;

constexpr int kRuns = 1000;

// Run i of a configuration: complete at a step spread like the steps of a
// search (scale times a pseudo-random factor), every seventh stopped at the
// budget 5000 * scale.
uint64_t steps_of(int i, uint64_t scale) {
  return scale * (1 + (i * 7919u) % 4000u);
}
bool complete_of(int i) {
  return i % 7 != 0;
}

std::vector<SummaryRow> rows_in_memory() {
  std::vector<SummaryRow> rows;
  for (const char* name : {"a", "b"}) {
    const uint64_t scale = name[0] == 'a' ? 10 : 12;
    for (int i = 1; i <= kRuns; ++i) {
      SummaryRow row;
      row.configuration = name;
      row.seed = static_cast<uint32_t>(i);
      row.outcome.status = complete_of(i) ? RunStatus::complete : RunStatus::stopped;
      row.outcome.steps = complete_of(i) ? steps_of(i, scale) : 5000 * scale;
      rows.push_back(row);
    }
  }
  return rows;
}

void BM_CompareStatistics(benchmark::State& bench) {
  const std::vector<SummaryRow> rows = rows_in_memory();
  for (auto _ : bench) {
    benchmark::DoNotOptimize(compare_configurations(rows, "a", kDefaultAlpha));
  }
}
BENCHMARK(BM_CompareStatistics)->Unit(benchmark::kMillisecond);

// The start line of a run of the example configuration.
std::string start_line(int seed) {
  return "{\"event\":\"start\",\"version\":\"1.0.0\",\"seeding\":\"seeded\",\"seed\":" +
         std::to_string(seed) +
         ",\"threads\":1,\"iPosibIf\":30,\"iPosibSet\":70,\"iPosW\":25,\"iPosX\":25,"
         "\"iPosY\":25,\"iPosZ\":25,\"iPosIg\":25,\"iPosMay\":25,\"iPosMen\":25,\"iPosDif\":25,"
         "\"iLongExpr\":4,\"iPosibX\":40,\"iPosibP\":20,\"iPosibN\":40,\"iNumCiclos\":200,"
         "\"iNumInstMin\":1,\"iNumInstMax\":10,\"fMaximoError\":5,\"sAmbiente\":\"x*x+2\","
         "\"iXini\":0,\"iXfin\":10,\"sArchResult\":\"resultados.txt\"}\n";
}

// A folder of 2 x 1,000 logs of the runs above, each with nine champions.
fs::path folder_of_logs() {
  char pattern[] = "/tmp/ondara16-compare-bench-XXXXXX";
  fs::path dir = mkdtemp(pattern);
  for (const SummaryRow& row : rows_in_memory()) {
    const fs::path folder = dir / row.configuration / ("seed-" + std::to_string(row.seed));
    fs::create_directories(folder);
    std::string log = start_line(static_cast<int>(row.seed));
    const uint64_t last = row.outcome.steps;
    for (int phase = 0; phase < 9; ++phase) {
      const bool within = row.outcome.status == RunStatus::complete || phase < 8;
      log += "{\"event\":\"champion\",\"step\":" + std::to_string(last - 8 + phase) +
             ",\"slot\":1,\"variation\":\"body\",\"phase\":" + std::to_string(phase) +
             ",\"error\":" + (within ? "1" : "90") +
             ",\"instructions\":1,\"source\":\"1: Y = X;\\n\"}\n";
    }
    log += std::string("{\"event\":\"") +
           (row.outcome.status == RunStatus::complete ? "complete" : "stopped") +
           "\",\"step\":" + std::to_string(last) + "}\n";
    std::ofstream(folder / "log.jsonl", std::ios::binary) << log;
  }
  return dir;
}

void BM_CompareFolder(benchmark::State& bench) {
  const fs::path dir = folder_of_logs();
  std::FILE* null = std::fopen("/dev/null", "w");
  for (auto _ : bench) {
    if (compare_folder(dir.string(), "a", kDefaultAlpha, null, null) != CompareResult::ok) {
      bench.SkipWithError("compare refused the folder");
      break;
    }
  }
  std::fclose(null);
  std::error_code ignored;
  fs::remove_all(dir, ignored);
}
BENCHMARK(BM_CompareFolder)->Unit(benchmark::kMillisecond);

}  // namespace

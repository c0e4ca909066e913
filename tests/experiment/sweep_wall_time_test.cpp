// The wall time a sweep keeps for a run that one sweep stopped at its
// budget and a second sweep continued: the first part, then that part plus
// the second, each within the time its sweep was seen to take from outside,
// and summary.csv showing the sum.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "experiment/run_folder.h"
#include "support/example_configuration.h"
#include "support/program_run.h"
#include "support/scoped_temp_dir.h"

namespace ondara {
namespace {

namespace fs = std::filesystem;
using testing::read_bytes;
using testing::run_program_in;
using testing::write_bytes;

// A sweep of one seed of hard.ini into out with a budget of steps, and the
// seconds it took as seen from outside.
double timed_sweep(const fs::path& work, const std::string& steps) {
  const auto start = std::chrono::steady_clock::now();
  const testing::ProgramOutput sweep = run_program_in(
      work, "", "sweep --jobs 1 --max-steps " + steps + " --out out --seeds 4 hard.ini");
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(sweep.exit_code, 3) << sweep.err;
  return seconds;
}

double marker_wall_seconds(const fs::path& folder) {
  RunMarker marker;
  EXPECT_EQ(read_run_marker(folder.string(), marker), MarkerRead::ok) << folder;
  return marker.wall_seconds;
}

// The wall_seconds column (the sixth) of the one run's row of summary.csv.
std::string summary_wall_seconds(const fs::path& csv) {
  std::istringstream lines(read_bytes(csv.string()));
  std::string header;
  std::string row;
  std::getline(lines, header);
  std::getline(lines, row);
  std::vector<std::string> cells;
  std::istringstream fields(row);
  for (std::string cell; std::getline(fields, cell, ',');) cells.push_back(cell);
  return cells.size() > 5 ? cells[5] : "";
}

// The first part is long and the second short (a tenth of the steps), so
// that a second sweep that lost the first part (its total below the first
// part) or counted it twice (its share beyond its own time) is seen.
TEST(SweepWallTime, AContinuedRunKeepsTheSumOfItsParts) {
  testing::ScopedTempDir work;
  write_bytes(work.file("hard.ini"),
              testing::example_configuration_with({{"fMaximoError = 5.0", "fMaximoError = 0"}}));
  const fs::path folder = work.path() / "out" / "hard" / "seed-4";

  const double first_sweep = timed_sweep(work.path(), "400000");
  const double first = marker_wall_seconds(folder);
  EXPECT_GT(first, 0.0);
  EXPECT_LE(first, first_sweep);

  const double second_sweep = timed_sweep(work.path(), "440000");
  const double total = marker_wall_seconds(folder);
  const double second = total - first;
  EXPECT_GT(second, 0.0) << "first part " << first << " s, total " << total << " s";
  EXPECT_LE(second, second_sweep) << "first part " << first << " s, total " << total
                                  << " s, the second sweep took " << second_sweep << " s";

  char shown[40];
  std::snprintf(shown, sizeof shown, "%.3f", total);
  EXPECT_EQ(summary_wall_seconds(work.path() / "out" / "summary.csv"), shown);

  // A third sweep with the same budget keeps the run and its time.
  timed_sweep(work.path(), "440000");
  EXPECT_EQ(marker_wall_seconds(folder), total);
}

}  // namespace
}  // namespace ondara

// The summary of a folder of runs, DIR/<configuration>/seed-<N>/: one row per
// run read from its log (and the wall time from the sweep's marker, where
// there is one), the statistics per configuration, and the files
// DIR/summary.csv and DIR/summary.json.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "config/parameter_set.h"
#include "experiment/anytime.h"
#include "experiment/run_outcome.h"
#include "experiment/statistics.h"
#include "experiment/variant.h"

namespace ondara {

struct SummaryRow {
  std::string configuration;
  uint32_t seed = 0;
  RunOutcomeRecord outcome;  // complete or stopped
  bool has_wall_seconds = false;
  double wall_seconds = 0.0;
  std::vector<ChampionPoint> champions;  // of the run as its log tells it, in order
  bool has_values = false;               // whether the log's start line gave all 22
  ParameterSet values;                   // the configuration the run used
};

struct ConfigurationSummary {
  std::string name;
  uint64_t runs = 0;
  uint64_t completed = 0;
  double success_rate = 0.0;
  Interval success_ci;
  StepsSummary steps;  // of the completed runs; NaN when none completed
  double ert = 0.0;    // +inf when none completed
  Interval ert_ci;
  bool is_variant = false;     // the name reads back as <stem>+KEY=V...
  VariantOverrides overrides;  // the keys the variant sets, with their values
  bool has_values = false;     // of its first run
  ParameterSet values;
};

enum class CollectResult { ok, no_runs, damaged };

// Reads every run folder DIR/<name>/seed-<N>/ (N in decimal without leading
// zeros; names beginning with '.' are skipped) in name order, then seed
// order. Runs without a final event (still running, or interrupted) are not
// rows: their folders go to unfinished. notes: messages for standard error,
// each ending in a line end (a log's last line cut short and left out; a
// folder of a configuration whose name begins with "seed-" but names no seed
// so, as seed-01, seed-x or seed-4294967296, left out). A run counts only
// when its folder, its log and its marker agree (see check_run_log; the
// marker, where there is one, of the same seed, with a wall time of its
// range), when it is no symbolic link and no second name of a folder already
// read, and when every run of its configuration's name ran the same 22
// values. damaged: a log, a marker or a folder cannot be read or breaks one
// of these rules, with the file, line and rule in problem; no_runs: DIR
// holds no run folder at all.
CollectResult collect_summary_rows(const std::string& dir, std::vector<SummaryRow>& rows,
                                   std::vector<std::string>& unfinished,
                                   std::vector<std::string>& notes, std::string& problem);

// The statistics of each configuration of the rows (rows grouped by name, in
// the order they come).
std::vector<ConfigurationSummary> summarize_configurations(const std::vector<SummaryRow>& rows);

// The text of summary.csv and summary.json: in summary.json each
// configuration also has "overrides", an object of the keys its variant
// sets with their values as given ({} for a configuration of its own), and
// "values", the 22 values its first run started with (null when its log
// does not say).
std::string summary_csv(const std::vector<SummaryRow>& rows);
std::string summary_json(const std::vector<ConfigurationSummary>& configurations);

// Writes both files into dir, each through a temporary file renamed over it.
// False with the file and reason in problem.
bool write_summary_files(const std::string& dir, const std::vector<SummaryRow>& rows,
                         const std::vector<ConfigurationSummary>& configurations,
                         std::string& problem);

// The targets and budgets of the anytime views; empty: the defaults (each
// configuration's own error bound times 1, 2, 5, 10 and 100; powers of ten
// from 1000 to the longest run of the folder).
struct AnytimeSettings {
  std::vector<double> targets;
  std::vector<uint64_t> budgets;
};

// The rows of fixed_target.csv and fixed_budget.csv for the rows of a
// folder, configuration by configuration in the order they come.
void anytime_rows(const std::vector<SummaryRow>& rows, const AnytimeSettings& settings,
                  std::vector<FixedTargetRow>& targets, std::vector<FixedBudgetRow>& budgets);

// Writes fixed_target.csv and fixed_budget.csv into dir, as
// write_summary_files does.
bool write_anytime_files(const std::string& dir, const std::vector<SummaryRow>& rows,
                         const AnytimeSettings& settings, std::string& problem);

// The short table printed at the end of a sweep and by summarize.
void print_summary_table(std::FILE* out, const std::vector<ConfigurationSummary>& configurations);

}  // namespace ondara

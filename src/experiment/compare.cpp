/*
 * Compares the configurations of a folder of runs against one baseline and reports the outcome as
 * two files and a table. compare_folder drives it: it collects the rows, settles the baseline, has
 * compare_configurations turn rows into records, then hands the same records to the CSV, JSON and
 * table writers. The records are the only thing the writers share, and a missing value stays NaN
 * in them until a writer chooses its text. The statistics themselves come from helpers called
 * here; this code prepares their inputs, chooses the argument order and draws the verdict.
 */
#include "experiment/compare.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <filesystem>
#include <limits>

#include "experiment/comparison.h"
#include "experiment/output_text.h"
#include "files/atomic_file.h"
#include "files/file_error.h"
#include "message/message.h"

namespace ondara {

namespace fs = std::filesystem;

namespace {

// The messages of this file.
std::string no_runs_message(const std::string& dir) {
  return format_message(translate("ondara16 compare: '%s' no contiene carpetas de ejecuciones "
                                  "(<configuraci\xF3n>/seed-<N>/log.jsonl)"),
                        dir.c_str());
}
// The names pass through shown_name, so control bytes in a folder name reach the terminal as
// escapes.
std::string one_configuration(const std::string& dir, const std::string& name) {
  return format_message(translate("ondara16 compare: '%s' solo tiene la configuraci\xF3n '%s'; "
                                  "no hay nada que comparar"),
                        shown_name(dir).c_str(), shown_name(name).c_str());
}
std::string no_such_baseline(const std::string& name, const std::string& names) {
  return format_message(
      translate("ondara16 compare: --baseline '%s' no es una configuraci\xF3n de la carpeta "
                "(hay: %s)"),
      shown_name(name).c_str(), shown_name(names).c_str());
}
std::string write_failed_message(const std::string& path, const std::string& reason) {
  return format_message(translate("no se puede escribir '%s': %s"), path.c_str(), reason.c_str());
}
// The count is given twice: to translate_plural to choose the singular or plural form, and to
// format_message to fill its %zu.
std::string left_out_message(size_t count) {
  return format_message(
      translate_plural("ondara16 compare: %zu ejecuci\xF3n sin terminar queda fuera de la "
                       "comparaci\xF3n:",
                       "ondara16 compare: %zu ejecuciones sin terminar quedan fuera de la "
                       "comparaci\xF3n:",
                       count),
      count);
}
// These constants hold the untranslated texts, and each use passes them to translate. Accented
// letters are written as single-byte escapes such as \xF3, not as UTF-8.
constexpr const char* kHeadConfiguration = message_id("configuraci\xF3n");
constexpr const char* kHeadBaseline = message_id("base");
constexpr const char* kHeadSuccess = message_id("\xE9xito");
// A single % is right here because the heading is printed as an argument. The verdict texts below
// are formats themselves and have to write %% for a literal percent sign.
constexpr const char* kHeadDifference = message_id("diferencia [IC 95 %]");
constexpr const char* kHeadFisher = message_id("p Fisher");
constexpr const char* kHeadErtRatio = message_id("raz\xF3n ERT [IC 95 %]");
constexpr const char* kHeadLogRank = message_id("p log-rank (Holm)");
constexpr const char* kHeadHazard = message_id("HR");
constexpr const char* kHeadVerdict = message_id("veredicto");
constexpr const char* kFaster = message_id("completa antes que la base (p de Holm %s < %s)");
constexpr const char* kSlower = message_id("completa despu\xE9s que la base (p de Holm %s < %s)");
// The literal is broken after \xED because a hex escape takes in every hex digit that follows, and
// the next letter, a, is one. Joining the two pieces would change the character.
constexpr const char* kUndecided = message_id(
    "no se distingue de la base (p de Holm %s >= %s); unas %llu semillas por configuraci\xF3n "
    "dar\xED"
    "an un 80 %% de potencia para un HR de %s (cifra de planificaci\xF3n)");
constexpr const char* kUndecidedNoFigure = message_id(
    "no se distingue de la base (p de Holm %s >= %s); sin ninguna ejecuci\xF3n completa no hay "
    "cifra de semillas");

// The runs of one configuration as the tests need them.
std::vector<RunOutcome> outcomes_of(const std::vector<SummaryRow>& rows, const std::string& name) {
  // A run with any status other than complete becomes a censored one: its steps still count as
  // time spent without completing. The rows' order is kept, which matters to the bootstrap, since
  // it draws runs by index.
  std::vector<RunOutcome> outcomes;
  for (const SummaryRow& row : rows) {
    if (row.configuration == name) {
      outcomes.push_back({row.outcome.steps, row.outcome.status == RunStatus::complete});
    }
  }
  return outcomes;
}

uint64_t completed_of(const std::vector<RunOutcome>& runs) {
  uint64_t n = 0;
  for (const RunOutcome& run : runs) n += run.complete ? 1 : 0;
  return n;
}

// The names of the rows' configurations, in the order they come (name
// order, as the rows are collected).
std::vector<std::string> names_of(const std::vector<SummaryRow>& rows) {
  // Only the last name is compared, so the rows of a configuration must stand together. Rows A, A,
  // B give A, B; rows A, B, A would give A twice, and with it a repeated comparison that also
  // raises the number Holm's adjustment multiplies by.
  std::vector<std::string> names;
  for (const SummaryRow& row : rows) {
    if (names.empty() || names.back() != row.configuration) names.push_back(row.configuration);
  }
  return names;
}

// The words written to both files are fixed and never translated, so that programs can match on
// them; the table uses verdict_words instead. They hold no comma, quote or backslash, and the
// writers rely on this when they insert them without escaping.
const char* verdict_key(Verdict verdict) {
  switch (verdict) {
    case Verdict::faster:
      return "faster";
    case Verdict::slower:
      return "slower";
    case Verdict::not_distinguishable:
      break;
  }
  return "not distinguishable";
}

// A JSON pair of interval ends, or null when the ends do not exist.
std::string json_interval(const Interval& interval) {
  // One missing end makes the whole pair null. An infinite end is not missing: it passes this test
  // and goes to json_number.
  if (std::isnan(interval.low) || std::isnan(interval.high)) return "null";
  std::string out = "[";
  out += json_number(interval.low);
  out += ',';
  out += json_number(interval.high);
  out += ']';
  return out;
}

// A number for the table: "%.3g" style with a given format, "inf", or "-".
std::string shown(double value, const char* format) {
  // NaN and the infinities are handled before snprintf, so the format only meets finite values. It
  // must contain exactly one conversion, for a double.
  if (std::isnan(value)) return "-";
  if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
  char text[48];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

// A p-value for the table: four decimals, or "<0.0001".
std::string shown_p(double p) {
  if (std::isnan(p)) return "-";
  // Four decimals would show a value such as 0.00003 as 0.0000, which reads as an exact zero.
  if (p < 0.0001) return "<0.0001";
  return shown(p, "%.4f");
}

std::string verdict_words(const ComparisonRecord& r, double alpha) {
  const std::string p = shown_p(r.logrank_p_holm);
  const std::string a = shown(alpha, "%g");
  switch (r.verdict) {
    case Verdict::faster:
      return format_message(translate(kFaster), p.c_str(), a.c_str());
    case Verdict::slower:
      return format_message(translate(kSlower), p.c_str(), a.c_str());
    case Verdict::not_distinguishable:
      break;
  }
  // For an undecided record, zero means schoenfeld_runs had no completed run on either side to
  // plan from, so the sentence without a figure is used.
  if (r.seeds_for_power == 0) {
    return format_message(translate(kUndecidedNoFigure), p.c_str(), a.c_str());
  }
  // Repeats the choice made inside schoenfeld_runs, so that the hazard ratio named in the sentence
  // is the one the seed count was computed for; the two must change together. The distance from 1
  // is taken on the log scale, where 0.25 and 4 are equally far (both 1.386). A ratio nearer to 1
  // than the planning one, or one that is NaN, zero or infinite, leaves the planning ratio in
  // place.
  double h = kPlanningHazardRatio;
  if (r.hazard_ratio > 0.0 && std::isfinite(r.hazard_ratio) &&
      std::fabs(std::log(r.hazard_ratio)) > std::log(kPlanningHazardRatio)) {
    h = r.hazard_ratio;
  }
  return format_message(translate(kUndecided), p.c_str(), a.c_str(),
                        static_cast<unsigned long long>(r.seeds_for_power),
                        shown(h, "%.2f").c_str());
}

// Replaces the file at path with bytes, as the summary's files are.
bool write_whole_file(const fs::path& path, const std::string& bytes, std::string& problem) {
  std::string reason;
  // problem is written only on failure, with the path and the reason put into one message for the
  // caller to print.
  if (replace_file(path.string(), bytes, reason)) return true;
  problem = write_failed_message(path.string(), reason);
  return false;
}

}  // namespace

// Sorts pointers, so the caller's list is neither copied nor reordered. With a+K=1 (a variant), b
// and c the result is b, although a+K=1 comes first by name; if all are variants, the first by
// name is taken.
std::string default_baseline(const std::vector<ConfigurationSummary>& configurations) {
  std::vector<const ConfigurationSummary*> sorted;
  sorted.reserve(configurations.size());
  for (const ConfigurationSummary& c : configurations) sorted.push_back(&c);
  std::sort(sorted.begin(), sorted.end(),
            [](const ConfigurationSummary* a, const ConfigurationSummary* b) {
              return a->name < b->name;
            });
  for (const ConfigurationSummary* c : sorted) {
    if (!c->is_variant) return c->name;
  }
  return sorted.empty() ? std::string() : sorted.front()->name;
}

// The tests of each configuration first, then Holm's adjustment over all
// of them, then the verdicts, which depend on the adjusted values.
std::vector<ComparisonRecord> compare_configurations(const std::vector<SummaryRow>& rows,
                                                     const std::string& baseline, double alpha) {
  // The baseline must be a configuration of the rows, which compare_folder checks first. Otherwise
  // base is empty and its success rate becomes 0/0.
  std::vector<ComparisonRecord> records;
  const std::vector<RunOutcome> base = outcomes_of(rows, baseline);
  const uint64_t base_completed = completed_of(base);
  for (const std::string& name : names_of(rows)) {
    if (name == baseline) continue;
    const std::vector<RunOutcome> runs = outcomes_of(rows, name);
    ComparisonRecord r;
    r.configuration = name;
    r.baseline = baseline;
    r.runs = runs.size();
    r.completed = completed_of(runs);
    r.baseline_runs = base.size();
    r.baseline_completed = base_completed;
    // Neither count of runs is zero: the name was read from the rows, and the baseline is known to
    // be there. With 8 of 10 against 5 of 10 the difference is +0.3, so a positive value favours
    // the configuration.
    r.success_difference = static_cast<double>(r.completed) / static_cast<double>(r.runs) -
                           static_cast<double>(base_completed) / static_cast<double>(base.size());
    r.success_difference_ci =
        newcombe_difference_interval(r.completed, r.runs, base_completed, base.size());
    r.fisher_p = fisher_exact_two_sided(r.completed, r.runs, base_completed, base.size());
    r.ert_ratio = ert_ratio(runs, base);
    // Each call seeds its own generator with the same seed, so an interval does not depend on how
    // many comparisons were made before it, and equal runs in equal order give equal ends.
    r.ert_ratio_ci = bootstrap_ert_ratio_interval(runs, base, kBootstrapSeed, kBootstrapResamples);
    // The configuration goes first and the baseline second. That order gives the hazard ratio its
    // direction: above 1 means the configuration completes sooner, and the verdicts below depend
    // on it.
    const LogRankResult test = log_rank_test(runs, base);
    r.logrank_p = test.p;
    r.hazard_ratio = test.hazard_ratio;
    records.push_back(r);
  }
  std::vector<double> p;
  p.reserve(records.size());
  for (const ComparisonRecord& r : records) p.push_back(r.logrank_p);
  // Holm's adjustment needs all the p-values at once, hence the second loop; its results come back
  // in the order of p, so index i still belongs to record i. For 0.01, 0.04 and 0.03 it gives
  // 0.03, 0.06 and 0.06: the smallest is tripled, the next doubled, and the largest is raised to
  // the value before it. At alpha 0.05 only the first would be decided.
  const std::vector<double> adjusted = holm_adjust(p);
  for (size_t i = 0; i < records.size(); ++i) {
    ComparisonRecord& r = records[i];
    r.logrank_p_holm = adjusted[i];
    // Significance alone does not decide: the hazard ratio must also lie on one side of 1. A NaN
    // in either value makes both tests false, and an adjusted p equal to alpha is not below it, so
    // these cases end as not distinguishable.
    if (r.logrank_p_holm < alpha && r.hazard_ratio > 1.0) {
      r.verdict = Verdict::faster;
    } else if (r.logrank_p_holm < alpha && r.hazard_ratio < 1.0) {
      r.verdict = Verdict::slower;
    } else {
      r.verdict = Verdict::not_distinguishable;
      // The completed share of both sides together: 8 of 10 and 4 of 10 give 12/20 = 0.6.
      // schoenfeld_runs divides the events it needs by twice this share to get runs per side. If
      // the ratio it uses is 2, then alpha 0.05 and power 0.8 need about 65.4 events, and 65.4 /
      // 1.2 rounds up to 55 seeds. Decided records skip this and keep 0.
      const double pooled = static_cast<double>(r.completed + r.baseline_completed) /
                            static_cast<double>(r.runs + r.baseline_runs);
      r.seeds_for_power = schoenfeld_runs(r.hazard_ratio, pooled, alpha, kPlanningPower);
    }
  }
  return records;
}

std::string compare_csv(const std::vector<ComparisonRecord>& records) {
  // The columns here and the fields in the loop are matched by position alone, so a change to one
  // needs the same change in the other. An interval takes two columns, and a seed count of 0
  // becomes an empty field.
  std::string out =
      "configuration,baseline,runs,completed,baseline_runs,baseline_completed,"
      "success_difference,success_difference_ci95_low,success_difference_ci95_high,fisher_p,"
      "ert_ratio,ert_ratio_ci95_low,ert_ratio_ci95_high,logrank_p,hazard_ratio,logrank_p_holm,"
      "verdict,seeds_for_80_percent_power\n";
  for (const ComparisonRecord& r : records) {
    out += csv_field(r.configuration) + ',' + csv_field(r.baseline) + ',' + std::to_string(r.runs) +
           ',' + std::to_string(r.completed) + ',' + std::to_string(r.baseline_runs) + ',' +
           std::to_string(r.baseline_completed) + ',' + csv_number(r.success_difference) + ',' +
           csv_number(r.success_difference_ci.low) + ',' +
           csv_number(r.success_difference_ci.high) + ',' + csv_number(r.fisher_p) + ',' +
           csv_number(r.ert_ratio) + ',' + csv_number(r.ert_ratio_ci.low) + ',' +
           csv_number(r.ert_ratio_ci.high) + ',' + csv_number(r.logrank_p) + ',' +
           csv_number(r.hazard_ratio) + ',' + csv_number(r.logrank_p_holm) + ',' +
           verdict_key(r.verdict) + ',' +
           (r.seeds_for_power == 0 ? std::string() : std::to_string(r.seeds_for_power)) + '\n';
  }
  return out;
}

// The comma is written before each record except the first, so an empty list still gives a valid
// empty array. A seed count of 0 becomes null, where the CSV leaves the field empty.
std::string compare_json(const std::vector<ComparisonRecord>& records, double alpha) {
  std::string out = "{\"alpha\":" + json_number(alpha) + ",\"comparisons\":[";
  for (size_t i = 0; i < records.size(); ++i) {
    const ComparisonRecord& r = records[i];
    if (i > 0) out += ',';
    out += "{\"configuration\":" + json_string(r.configuration) +
           ",\"baseline\":" + json_string(r.baseline) + ",\"runs\":" + std::to_string(r.runs) +
           ",\"completed\":" + std::to_string(r.completed) +
           ",\"baseline_runs\":" + std::to_string(r.baseline_runs) +
           ",\"baseline_completed\":" + std::to_string(r.baseline_completed) +
           ",\"success_difference\":" + json_number(r.success_difference) +
           ",\"success_difference_ci95\":" + json_interval(r.success_difference_ci) +
           ",\"fisher_p\":" + json_number(r.fisher_p) +
           ",\"ert_ratio\":" + json_number(r.ert_ratio) +
           ",\"ert_ratio_ci95\":" + json_interval(r.ert_ratio_ci) +
           ",\"logrank_p\":" + json_number(r.logrank_p) +
           ",\"hazard_ratio\":" + json_number(r.hazard_ratio) +
           ",\"logrank_p_holm\":" + json_number(r.logrank_p_holm) + ",\"verdict\":\"" +
           verdict_key(r.verdict) + "\",\"seeds_for_80_percent_power\":" +
           (r.seeds_for_power == 0 ? std::string("null") : std::to_string(r.seeds_for_power)) + '}';
  }
  return out + "]}\n";
}

void print_compare_table(std::FILE* out, const std::vector<ComparisonRecord>& records,
                         double alpha) {
  // The name columns are as wide as their longest name.
  int name_width = 20;
  int baseline_width = 12;
  for (const ComparisonRecord& r : records) {
    // Measured on the text as shown, since an escaped control byte takes more room than the byte
    // itself. The starting widths of 20 and 12 act as minimums.
    name_width =
        std::max(name_width, static_cast<int>(padded(shown_name(r.configuration), 0).size()));
    baseline_width =
        std::max(baseline_width, static_cast<int>(padded(shown_name(r.baseline), 0).size()));
  }
  // The widths used here are repeated in the row's fprintf below and must stay equal for the
  // columns to line up. The verdict comes last and is not padded, as nothing follows it.
  std::fprintf(
      out, "%s %s %s %s %s %s %s %s  %s\n",
      padded(translate(kHeadConfiguration), -name_width).c_str(),
      padded(translate(kHeadBaseline), -baseline_width).c_str(),
      padded(translate(kHeadSuccess), 15).c_str(), padded(translate(kHeadDifference), -24).c_str(),
      padded(translate(kHeadFisher), 8).c_str(), padded(translate(kHeadErtRatio), -22).c_str(),
      padded(translate(kHeadLogRank), 17).c_str(), padded(translate(kHeadHazard), 6).c_str(),
      translate(kHeadVerdict));
  for (const ComparisonRecord& r : records) {
    // The configuration's counts come first, then the baseline's, as in 8/10 : 5/10.
    const std::string success = std::to_string(r.completed) + "/" + std::to_string(r.runs) + " : " +
                                std::to_string(r.baseline_completed) + "/" +
                                std::to_string(r.baseline_runs);
    const std::string difference = shown(r.success_difference, "%+.3f") + " [" +
                                   shown(r.success_difference_ci.low, "%+.3f") + ", " +
                                   shown(r.success_difference_ci.high, "%+.3f") + "]";
    // When the baseline never completes, the ratio and both ends are NaN and the cell reads - [-,
    // -].
    const std::string ratio = shown(r.ert_ratio, "%.2f") + " [" +
                              shown(r.ert_ratio_ci.low, "%.2f") + ", " +
                              shown(r.ert_ratio_ci.high, "%.2f") + "]";
    const std::string logrank = shown_p(r.logrank_p) + " (" + shown_p(r.logrank_p_holm) + ")";
    // Names show their control bytes as escapes, as the summary's table does.
    std::fprintf(out, "%s %s %s %s %s %s %s %s  %s\n",
                 padded(shown_name(r.configuration), -name_width).c_str(),
                 padded(shown_name(r.baseline), -baseline_width).c_str(),
                 padded(success, 15).c_str(), padded(difference, -24).c_str(),
                 padded(shown_p(r.fisher_p), 8).c_str(), padded(ratio, -22).c_str(),
                 padded(logrank, 17).c_str(), padded(shown(r.hazard_ratio, "%.2f"), 6).c_str(),
                 verdict_words(r, alpha).c_str());
  }
}

CompareResult compare_folder(const std::string& dir, const std::string& baseline, double alpha,
                             std::FILE* out, std::FILE* err) {
  std::vector<SummaryRow> rows;
  std::vector<std::string> unfinished;
  std::vector<std::string> notes;
  std::string problem;
  // The notes and the unfinished runs are printed before the result is examined, so they appear
  // even when the collection ends in an error.
  const CollectResult collected = collect_summary_rows(dir, rows, unfinished, notes, problem);
  for (const std::string& note : notes) std::fputs(note.c_str(), err);
  // The runs left out are named, as the summary names them.
  if (!unfinished.empty()) {
    std::fprintf(err, "%s\n", left_out_message(unfinished.size()).c_str());
    for (const std::string& folder : unfinished)
      std::fprintf(err, "  %s\n", shown_name(folder).c_str());
  }
  switch (collected) {
    case CollectResult::ok:
      break;
    case CollectResult::no_runs:
      std::fprintf(err, "%s\n", no_runs_message(dir).c_str());
      return CompareResult::no_runs;
    case CollectResult::damaged:
      std::fprintf(err, "ondara16: %s\n", problem.c_str());
      return CompareResult::damaged;
  }
  const std::vector<ConfigurationSummary> configurations = summarize_configurations(rows);
  // Stops an empty list here, even after a collection that reported ok; default_baseline would
  // otherwise return an empty name and the message would blame the baseline.
  if (configurations.empty()) {
    std::fprintf(err, "%s\n", no_runs_message(dir).c_str());
    return CompareResult::no_runs;
  }
  std::string chosen = baseline.empty() ? default_baseline(configurations) : baseline;
  bool known = false;
  std::string names;
  // The loop does not stop at a match because it also gathers the names that the error message
  // lists.
  for (const ConfigurationSummary& c : configurations) {
    known = known || c.name == chosen;
    names += (names.empty() ? "" : ", ") + c.name;
  }
  // Tested before the number of configurations, so a folder holding only A with baseline B reports
  // the unknown name. Past both tests there is at least one configuration to compare.
  if (!known) {
    std::fprintf(err, "%s\n", no_such_baseline(chosen, names).c_str());
    return CompareResult::no_baseline;
  }
  if (configurations.size() < 2) {
    std::fprintf(err, "%s\n", one_configuration(dir, chosen).c_str());
    return CompareResult::one_configuration;
  }
  const std::vector<ComparisonRecord> records = compare_configurations(rows, chosen, alpha);
  // The JSON file is attempted only once the CSV file is written, and the table is printed only
  // when both are in place. If the JSON file fails, the new CSV file remains.
  if (!write_whole_file(fs::path(dir) / "compare.csv", compare_csv(records), problem) ||
      !write_whole_file(fs::path(dir) / "compare.json", compare_json(records, alpha), problem)) {
    std::fprintf(err, "ondara16: %s\n", problem.c_str());
    return CompareResult::unwritten;
  }
  print_compare_table(out, records, alpha);
  std::fflush(out);
  return CompareResult::ok;
}

}  // namespace ondara

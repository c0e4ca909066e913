/*
 * Walks a tree of dir/configuration/seed-N folders, turns the log of each finished run into a row,
 * and derives from the rows the statistics that go out as CSV, JSON and a printed table.
 * collect_summary_rows comes first: it orders rows by configuration and then by seed, and the
 * grouping in summarize_configurations and anytime_rows depends on equal names being adjacent.
 * Unfinished runs are listed apart and oddities become notes, while a refused run stops the
 * collection with a text in problem. The writers read no log again; they work from rows and
 * summaries alone.
 */
#include "experiment/summary.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string_view>
#include <system_error>

#include "config/parameter_keys.h"
#include "experiment/output_text.h"
#include "experiment/run_folder.h"
#include "experiment/seed_list.h"
#include "files/atomic_file.h"
#include "files/file_bytes.h"
#include "files/file_error.h"
#include "message/message.h"
#include "report/json_line.h"

namespace ondara {

namespace fs = std::filesystem;

namespace {

// The messages of this file.
std::string unreadable_message(const std::string& path, int error_number) {
  return format_message(translate("no se puede leer '%s': %s"), shown_name(path).c_str(),
                        file_error_reason(error_number, FileAccess::open).c_str());
}
std::string damaged_message(const std::string& path, int line, const std::string& what) {
  return format_message(translate("el registro '%s' est\xE1 da\xF1"
                                  "ado en la l\xEDnea %d: %s"),
                        shown_name(path).c_str(), line, what.c_str());
}
std::string cut_line_message(const std::string& path, int line) {
  // A note carries its own program prefix and, here, its newline, whereas the texts that go into
  // problem have neither.
  return format_message(translate("ondara16: la l\xEDnea %d del registro '%s', la \xFAltima, "
                                  "est\xE1 incompleta y no se ha le\xED"
                                  "do\n"),
                        line, shown_name(path).c_str());
}
std::string write_failed_message(const std::string& path, const std::string& reason) {
  return format_message(translate("no se puede escribir '%s': %s"), shown_name(path).c_str(),
                        reason.c_str());
}
std::string not_a_folder_message(const std::string& path) {
  // Unlike the cut-line note, this text and the next one end without a newline;
  // collect_summary_rows appends it when it stores them.
  return format_message(
      translate("ondara16: '%s' queda fuera del resumen: no es una carpeta de ejecuci\xF3n, sino "
                "otro archivo"),
      shown_name(path).c_str());
}
std::string not_a_run_folder(const std::string& folder) {
  return format_message(
      translate("ondara16: '%s' queda fuera del resumen: una carpeta de ejecuci\xF3n se llama "
                "seed-N, N de 0 a 4294967295 en decimal sin ceros a la izquierda"),
      shown_name(folder).c_str());
}
std::string refused_log_message(const std::string& path, int line, const std::string& rule) {
  return format_message(translate("el registro '%s' no se cuenta, l\xEDnea %d: %s"),
                        shown_name(path).c_str(), line, rule.c_str());
}
std::string mixed_configurations(const std::string& first, const std::string& other,
                                 const std::string& name, const std::string& differences) {
  return format_message(
      translate("'%s' y '%s' son ejecuciones de configuraciones distintas bajo el nombre '%s' "
                "(%s); no se resumen juntas"),
      shown_name(first).c_str(), shown_name(other).c_str(), shown_name(name).c_str(),
      differences.c_str());
}
std::string marker_message(const std::string& path, const std::string& rule) {
  return format_message(translate("la marca '%s' no se acepta: %s"), shown_name(path).c_str(),
                        rule.c_str());
}
std::string marker_seed_rule(uint32_t seed) {
  return format_message(translate("es de la semilla %u, no de la de su carpeta"),
                        static_cast<unsigned>(seed));
}
std::string linked_folder_message(const std::string& folder) {
  return format_message(translate("'%s' es un enlace simb\xF3lico; cada ejecuci\xF3n cuenta "
                                  "solo en su propia carpeta"),
                        shown_name(folder).c_str());
}
std::string same_folder_message(const std::string& folder, const std::string& first) {
  return format_message(
      translate("'%s' es la misma carpeta que '%s'; cada ejecuci\xF3n cuenta una sola vez"),
      shown_name(folder).c_str(), shown_name(first).c_str());
}
// These headings are kept as message ids and translated in print_summary_table, at the moment they
// are printed.
constexpr const char* kTableConfiguration = message_id("configuraci\xF3n");
constexpr const char* kTableRuns = message_id("ejecuciones");
constexpr const char* kTableCompleted = message_id("completas");
constexpr const char* kTableSuccess = message_id("tasa de \xE9xito [IC 95 %]");
constexpr const char* kTableMedian = message_id("mediana de pasos");
constexpr const char* kTableErt = message_id("ERT [IC 95 %]");

// The seed of a folder name "seed-N", N decimal without leading zeros and
// at most 2^32 - 1; false for any other name.
bool seed_of_folder(const std::string& name, uint32_t& seed) {
  // rfind with position 0 can match at the very start alone, so this is a prefix test: "seed-7"
  // passes and "old-seed-7" does not.
  if (name.rfind("seed-", 0) != 0) return false;
  const std::string digits = name.substr(5);
  // Refusing "seed-07" leaves one spelling per seed, so two folders of a configuration cannot both
  // claim seed 7. "seed-0" passes because its single digit is not a leading zero.
  if (digits.size() > 1 && digits[0] == '0') return false;
  // A bare "seed-" reaches this call with an empty text, which parse_seed refuses.
  return parse_seed(digits, seed);
}

// The names of the subfolders of dir that do not begin with '.', sorted
// bytewise (and in others, when given, those of its other entries); false
// when dir cannot be listed.
bool subfolders(const fs::path& dir, std::vector<std::string>& names, int& error_number,
                std::vector<std::string>* others = nullptr) {
  std::error_code error;
  // The error_code overload reports a folder that cannot be opened through error instead of
  // throwing, so the caller can put the reason in its message.
  fs::directory_iterator it(dir, error);
  if (error) {
    error_number = error.value();
    return false;
  }
  for (const fs::directory_entry& entry : it) {
    const std::string name = entry.path().filename().string();
    if (name.empty() || name[0] == '.') continue;
    std::error_code kind_error;
    // is_directory follows symbolic links, so a link to a folder lands in names.
    // collect_summary_rows counts on that to find linked run folders and refuse them. An entry
    // whose kind cannot be read gives false and goes to others.
    if (entry.is_directory(kind_error)) {
      names.push_back(name);
    } else if (others != nullptr) {
      others->push_back(name);
    }
  }
  // Directory iteration has no defined order; sorting makes rows, notes and the first refused run
  // come out the same on every file system.
  std::sort(names.begin(), names.end());
  if (others != nullptr) std::sort(others->begin(), others->end());
  return true;
}

// Replaces the file at path with bytes (replace_file: through a link lying
// there, which stays a link).
bool write_whole_file(const fs::path& path, const std::string& bytes, std::string& problem) {
  std::string reason;
  if (replace_file(path.string(), bytes, reason)) return true;
  problem = write_failed_message(path.string(), reason);
  return false;
}

// "%.3f" or "inf".
std::string table_number(double value, const char* format) {
  // The ERT and its interval are infinite when no run completed, so this is an ordinary value of
  // the table.
  if (std::isinf(value)) return "inf";
  char text[40];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

// The 22 values of a log's start line, as the log writes them (integers
// as %d, the error bound as %.9g or "inf"/"-inf", texts as JSON strings);
// false when a key is missing or not of its type.
bool values_of_start_line(const std::vector<JsonField>& fields, ParameterSet& values) {
  for (int k = 0; k < kParameterCount; ++k) {
    // Fields are looked up by key name, so their order in the line does not matter and extra
    // fields are ignored. On false, the keys before the failing one are already stored, so values
    // must not be used then.
    const JsonField* field = json_field_named(fields, kParameterKeys[k].name);
    if (field == nullptr) return false;
    char* end = nullptr;
    switch (kParameterKeys[k].type) {
      case KeyType::integer: {
        if (field->is_string) return false;
        const long long v = std::strtoll(field->value.c_str(), &end, 10);
        // The end checks refuse an empty text and trailing characters such as "12x". A number too
        // large even for long long is saturated by strtoll, which still lies outside the 32-bit
        // range and is refused like 2147483648.
        if (end == field->value.c_str() || *end != '\0' || v < INT32_MIN || v > INT32_MAX)
          return false;
        integer_value(values, k) = static_cast<int32_t>(v);
        break;
      }
      case KeyType::real: {
        // JSON has no number for infinity, so the two infinities arrive as strings; another string
        // in a real field is refused below.
        if (field->is_string && (field->value == "inf" || field->value == "-inf")) {
          real_value(values, k) = field->value == "inf" ? HUGE_VALF : -HUGE_VALF;
          break;
        }
        if (field->is_string) return false;
        const float v = std::strtof(field->value.c_str(), &end);
        if (end == field->value.c_str() || *end != '\0') return false;
        real_value(values, k) = v;
        break;
      }
      case KeyType::text: {
        const int storage = kParameterKeys[k].storage;
        // The text must leave room for its terminating zero: a storage of 8 takes at most 7 bytes.
        // A zero byte inside the text is refused because reading it back as a C string would cut
        // it there.
        if (!field->is_string || field->value.size() >= static_cast<size_t>(storage) ||
            field->value.find('\0') != std::string::npos)
          return false;
        char* text = text_value(values, k);
        // string::copy writes no terminator, so the cleared storage supplies it, and no bytes of
        // an earlier text remain behind a shorter one.
        std::memset(text, 0, static_cast<size_t>(storage));
        field->value.copy(text, field->value.size());
        break;
      }
    }
  }
  return true;
}

// The "values" object of summary.json: integers, the error bound as the
// shortest text of its single-precision value, texts as strings.
std::string values_json(const ParameterSet& values) {
  std::string out = "{";
  for (int k = 0; k < kParameterCount; ++k) {
    if (k > 0) out += ',';
    out += json_string(kParameterKeys[k].name) + ':';
    switch (kParameterKeys[k].type) {
      case KeyType::integer:
        out += std::to_string(integer_value(values, k));
        break;
      case KeyType::real: {
        const float v = real_value(values, k);
        // Infinities are written as strings and NaN as null, since neither is a JSON number. The
        // strings are the same ones values_of_start_line accepts.
        if (std::isinf(v)) {
          out += v > 0 ? "\"inf\"" : "\"-inf\"";
        } else if (std::isnan(v)) {
          out += "null";
        } else {
          char text[32];
          // to_chars without a format gives the shortest text that reads back as the same float,
          // 0.1 rather than 0.100000001. It adds no terminator, so the append must stop at
          // result.ptr.
          const auto result = std::to_chars(text, text + sizeof text, v);
          out.append(text, result.ptr);
        }
        break;
      }
      case KeyType::text:
        out += json_string(text_value(values, k));
        break;
    }
  }
  return out + '}';
}

}  // namespace

// The configuration a name's first run was read with, to which every other
// run of the name is compared.
struct NameConfiguration {
  // Empty until a first run is taken as the reference; read_run_folder uses that as its test.
  // Later it names the reference run in the message about mixed configurations.
  std::string folder;
  ConfigurationValues values;
};

// Reads one run folder: a row, or its folder in unfinished (and a cut last
// line in notes); false with problem when it is refused. first: the name's first run read, filled
// by it.
bool read_run_folder(const fs::path& folder, const std::string& configuration, uint32_t seed,
                     NameConfiguration& first, std::vector<SummaryRow>& rows,
                     std::vector<std::string>& unfinished, std::vector<std::string>& notes,
                     std::string& problem) {
  const fs::path log_path = folder / kRunLogName;
  std::string bytes;
  std::error_code error;
  // A folder without a log counts as unfinished, not as an error. symlink_status looks at the
  // entry itself, so a log that is a dangling link does not pass for a missing one and goes on to
  // the read.
  if (!fs::exists(fs::symlink_status(log_path, error))) {
    unfinished.push_back(folder.string());
    return true;
  }
  const std::string unread = read_input_file(log_path.c_str(), false, kMaxInputFileBytes, bytes);
  // An empty text means that the file was read; otherwise it is the reason for the failure.
  if (!unread.empty()) {
    problem = format_message(translate("no se puede leer '%s': %s"),
                             shown_name(log_path.string()).c_str(), unread.c_str());
    return false;
  }
  RunLogContents log;
  LogProblem log_problem;
  SummaryRow row;
  if (!read_run_log(bytes, log, log_problem)) {
    problem = damaged_message(log_path.string(), log_problem.line, log_problem.what);
    return false;
  }
  // cut_line is a line number here, with 0 for a log whose last line is whole. A cut line does not
  // refuse the run: the lines before it are still evaluated.
  if (log.cut_line > 0) notes.push_back(cut_line_message(log_path.string(), log.cut_line));
  row.outcome = run_outcome_of(log.run);
  // A run killed before its first line has nothing to check yet.
  if (log.lines.empty()) {
    unfinished.push_back(folder.string());
    return true;
  }
  std::vector<RunStartLine> starts;
  // This check has to come before starts.front() is used below, which needs at least one start
  // line in the list.
  if (!check_run_log(log, seed, starts, log_problem)) {
    problem = refused_log_message(log_path.string(), log_problem.line, log_problem.what);
    return false;
  }
  // The first run to get this far becomes the reference of its name, even if it turns out
  // unfinished further down. An unfinished run is therefore compared too, and can be refused for a
  // different configuration.
  if (first.folder.empty()) {
    first.folder = folder.string();
    first.values = starts.front().values;
  } else if (starts.front().values != first.values) {
    problem = mixed_configurations(first.folder, folder.string(), configuration,
                                   configuration_differences(first.values, starts.front().values));
    return false;
  }
  RunMarker marker;
  std::string marker_problem;
  // The marker is optional: without one the run still counts and its wall time is unknown. One
  // that is present but cannot be read or parsed refuses the run.
  switch (read_run_marker(folder.string(), marker, &marker_problem)) {
    case MarkerRead::missing:
      break;
    case MarkerRead::damaged:
    case MarkerRead::unreadable:
      problem = marker_message((folder / kRunMarkerName).string(), marker_problem);
      return false;
    case MarkerRead::ok:
      // A marker of seed 3 inside seed-4 would attach another run's time to this row, so the run
      // is refused.
      if (marker.seed != seed) {
        problem = marker_message((folder / kRunMarkerName).string(), marker_seed_rule(marker.seed));
        return false;
      }
      // A marker still in the running state gives no final time, so has_wall_seconds stays false
      // and the CSV cell is left empty.
      if (marker.state != RunState::running) {
        row.has_wall_seconds = true;
        row.wall_seconds = marker.wall_seconds;
      }
      break;
  }
  // This test comes after the log and marker checks, so damage in an unfinished run is still
  // reported. Past it the status is complete or stopped, and summary_csv depends on that when it
  // writes the status.
  if (row.outcome.status == RunStatus::unfinished) {
    unfinished.push_back(folder.string());
    return true;
  }
  row.configuration = configuration;
  row.seed = seed;
  for (const LogEvent& e : log.run) {
    // Champions keep the order of the log; anytime_rows later hands this history of step, phase
    // and error to the target and budget tables.
    if (e.kind == LogEventKind::champion) row.champions.push_back({e.step, e.phase, e.error});
    if (e.kind == LogEventKind::start && !row.has_values) {
      // When a key is missing or has the wrong type, has_values stays false. The row is still
      // kept: its summary then shows null values, and there is no default target for it.
      row.has_values = values_of_start_line(e.fields, row.values);
    }
  }
  rows.push_back(row);
  return true;
}

// Reads one run folder after another; the first refused run ends the
// collection, since a summary without that run, or with it, would mislead.
CollectResult collect_summary_rows(const std::string& dir, std::vector<SummaryRow>& rows,
                                   std::vector<std::string>& unfinished,
                                   std::vector<std::string>& notes, std::string& problem) {
  // The lists are cleared once here and then filled run by run, so after a damaged result they
  // hold what was read before the refusal.
  rows.clear();
  unfinished.clear();
  notes.clear();
  std::vector<std::string> configurations;
  int reason = 0;
  // No list is passed for the other entries, so plain files lying directly in dir, such as
  // summary.csv, are skipped without a note.
  if (!subfolders(dir, configurations, reason)) {
    problem = unreadable_message(dir, reason);
    return CollectResult::damaged;
  }
  // Set as soon as a folder with a valid seed name is met. A tree with nothing but unfinished runs
  // therefore returns ok with no rows, not no_runs.
  bool any_run = false;
  // The folders read so far by device and inode: a link or a second name
  // of one of them would count its run twice.
  std::map<std::pair<uint64_t, uint64_t>, std::string> read_folders;
  for (const std::string& configuration : configurations) {
    std::vector<std::string> names;
    std::vector<std::string> others;
    const fs::path configuration_dir = fs::path(dir) / configuration;
    if (!subfolders(configuration_dir, names, reason, &others)) {
      problem = unreadable_message(configuration_dir.string(), reason);
      return CollectResult::damaged;
    }
    for (const std::string& name : others) {
      if (name.rfind("seed-", 0) == 0)
        notes.push_back(not_a_folder_message((configuration_dir / name).string()) + "\n");
    }
    std::vector<std::pair<uint32_t, std::string>> seeds;
    for (const std::string& name : names) {
      uint32_t seed = 0;
      if (seed_of_folder(name, seed)) {
        // Folders whose names do not begin with "seed-" are passed over silently; a note is made
        // for names that begin so but hold no valid seed.
        seeds.emplace_back(seed, name);
      } else if (name.rfind("seed-", 0) == 0) {
        notes.push_back(not_a_run_folder((configuration_dir / name).string()) + "\n");
      }
    }
    // The names came sorted bytewise, with seed-10 before seed-2; sorting the pairs puts the seeds
    // in numeric order, 2 and then 10.
    std::sort(seeds.begin(), seeds.end());
    // A fresh reference for each configuration, so runs are compared within their own name and not
    // across names.
    NameConfiguration first;
    for (const auto& [seed, name] : seeds) {
      any_run = true;
      const fs::path folder = configuration_dir / name;
      struct stat link = {};
      struct stat target = {};
      // lstat describes the entry itself and stat what it leads to; the first shows whether it is
      // a link, the second identifies the folder. The || stops at the first failure, so errno
      // belongs to the call that failed.
      if (lstat(folder.c_str(), &link) != 0 || stat(folder.c_str(), &target) != 0) {
        problem = unreadable_message(folder.string(), errno);
        return CollectResult::damaged;
      }
      if (S_ISLNK(link.st_mode)) {
        problem = linked_folder_message(folder.string());
        return CollectResult::damaged;
      }
      // emplace leaves an existing entry alone, so seen then points to the folder read earlier and
      // can name it. This also catches a linked configuration folder: the seed folders inside it
      // are not links themselves, but their device and inode are already in the map.
      const auto [seen, added] =
          read_folders.emplace(std::make_pair(static_cast<uint64_t>(target.st_dev),
                                              static_cast<uint64_t>(target.st_ino)),
                               folder.string());
      if (!added) {
        problem = same_folder_message(folder.string(), seen->second);
        return CollectResult::damaged;
      }
      if (!read_run_folder(folder, configuration, seed, first, rows, unfinished, notes, problem))
        return CollectResult::damaged;
    }
  }
  return any_run ? CollectResult::ok : CollectResult::no_runs;
}

// Rows of one configuration must be adjacent, as collect_summary_rows leaves them; a name split
// into two stretches would give two summaries.
std::vector<ConfigurationSummary> summarize_configurations(const std::vector<SummaryRow>& rows) {
  std::vector<ConfigurationSummary> summaries;
  size_t start = 0;
  while (start < rows.size()) {
    size_t end = start;
    while (end < rows.size() && rows[end].configuration == rows[start].configuration) ++end;
    ConfigurationSummary summary;
    summary.name = rows[start].configuration;
    std::vector<RunOutcome> outcomes;
    std::vector<double> completion_steps;
    for (size_t i = start; i < end; ++i) {
      const bool complete = rows[i].outcome.status == RunStatus::complete;
      // Stopped runs count for the ERT but not for the step quantiles. With completions at 100 and
      // 200 steps and a stop at 300, the ERT is 600 / 2 = 300, while the median is 150.
      outcomes.push_back({rows[i].outcome.steps, complete});
      if (complete) completion_steps.push_back(static_cast<double>(rows[i].outcome.steps));
    }
    summary.runs = outcomes.size();
    summary.completed = completion_steps.size();
    // The division needs no check for zero: a group contains at least the row at start.
    summary.success_rate =
        static_cast<double>(summary.completed) / static_cast<double>(summary.runs);
    summary.success_ci = wilson_interval(summary.completed, summary.runs);
    summary.steps = summarize_steps(completion_steps);
    summary.ert = expected_running_time(outcomes);
    // The fixed seed makes the interval repeatable for the same rows in the same order. The
    // resampling picks runs by index, so reordering the rows can move its ends.
    summary.ert_ci = bootstrap_ert_interval(outcomes, kBootstrapSeed, kBootstrapResamples);
    std::string stem;
    // The stem is not needed here; the call serves to tell whether the name is a variant's and to
    // collect its overrides.
    summary.is_variant = parse_variant_name(summary.name, stem, summary.overrides);
    // The first row can speak for the whole group because read_run_folder refuses runs of one name
    // with different configurations.
    summary.has_values = rows[start].has_values;
    summary.values = rows[start].values;
    summaries.push_back(summary);
    start = end;
  }
  return summaries;
}

// error_k is "%.9g" of the champion's single-precision error (the digits
// that give the same float back), empty without a champion; wall_seconds
// "%.3f", empty when unknown.
std::string summary_csv(const std::vector<SummaryRow>& rows) {
  std::string out = "configuration,seed,status,steps,champions,wall_seconds";
  // The header has 6 + 9 + 9 = 24 columns: all errors first, then all instruction counts. The row
  // loop below must write its cells in the same order and number.
  for (int k = 0; k < kLogPhases; ++k) out += ",error_" + std::to_string(k);
  for (int k = 0; k < kLogPhases; ++k) out += ",instructions_" + std::to_string(k);
  out += '\n';
  char number[48];
  for (const SummaryRow& row : rows) {
    // The last comma is written before the wall time, so an unknown time leaves an empty cell and
    // the later columns stay in place.
    out += csv_field(row.configuration) + ',' + std::to_string(row.seed) + ',' +
           (row.outcome.status == RunStatus::complete ? "complete" : "stopped") + ',' +
           std::to_string(row.outcome.steps) + ',' + std::to_string(row.outcome.champions) + ',';
    if (row.has_wall_seconds) {
      std::snprintf(number, sizeof number, "%.3f", row.wall_seconds);
      out += number;
    }
    for (const PhaseOutcome& phase : row.outcome.phases) {
      // The comma is written for a phase without a champion too, which keeps the cell of phase k
      // under error_k.
      out += ',';
      if (phase.has_champion) {
        std::snprintf(number, sizeof number, "%.9g", static_cast<double>(phase.error));
        out += number;
      }
    }
    for (const PhaseOutcome& phase : row.outcome.phases) {
      out += ',';
      if (phase.has_champion) out += std::to_string(phase.instructions);
    }
    out += '\n';
  }
  return out;
}

std::string summary_json(const std::vector<ConfigurationSummary>& configurations) {
  std::string out = "{\"configurations\":[";
  for (size_t i = 0; i < configurations.size(); ++i) {
    const ConfigurationSummary& c = configurations[i];
    if (i > 0) out += ',';
    out += "{\"name\":" + json_string(c.name) + ",\"runs\":" + std::to_string(c.runs) +
           ",\"completed\":" + std::to_string(c.completed) +
           ",\"success_rate\":" + json_number(c.success_rate) + ",\"success_rate_ci95\":[" +
           json_number(c.success_ci.low) + ',' + json_number(c.success_ci.high) +
           "],\"steps_to_completion\":";
    // Without a completed run the step statistics are all NaN, so the whole object is replaced by
    // null.
    if (c.completed == 0) {
      out += "null";
    } else {
      out += "{\"min\":" + json_number(c.steps.min) + ",\"q1\":" + json_number(c.steps.q1) +
             ",\"median\":" + json_number(c.steps.median) + ",\"q3\":" + json_number(c.steps.q3) +
             ",\"max\":" + json_number(c.steps.max) + ",\"mean\":" + json_number(c.steps.mean) +
             '}';
    }
    out += ",\"ert\":" + json_number(c.ert) + ",\"ert_ci95\":[" + json_number(c.ert_ci.low) + ',' +
           json_number(c.ert_ci.high) + "],\"overrides\":{";
    for (size_t k = 0; k < c.overrides.size(); ++k) {
      // An override is a pair of an index into kParameterKeys and its text. It is written as a
      // string whatever the type of the key, whereas the "values" object uses numbers for numeric
      // keys.
      if (k > 0) out += ',';
      out += json_string(kParameterKeys[c.overrides[k].first].name) + ':' +
             json_string(c.overrides[k].second);
    }
    out += "},\"values\":" + (c.has_values ? values_json(c.values) : std::string("null")) + '}';
  }
  return out + "]}\n";
}

// summary.json is not attempted when summary.csv fails, so problem describes the one write that
// failed.
bool write_summary_files(const std::string& dir, const std::vector<SummaryRow>& rows,
                         const std::vector<ConfigurationSummary>& configurations,
                         std::string& problem) {
  return write_whole_file(fs::path(dir) / "summary.csv", summary_csv(rows), problem) &&
         write_whole_file(fs::path(dir) / "summary.json", summary_json(configurations), problem);
}

void anytime_rows(const std::vector<SummaryRow>& rows, const AnytimeSettings& settings,
                  std::vector<FixedTargetRow>& targets, std::vector<FixedBudgetRow>& budgets) {
  targets.clear();
  budgets.clear();
  uint64_t longest = 0;
  // The longest run of all configurations sets the default budgets, so that every configuration is
  // measured at the same step counts and their rows can be compared.
  for (const SummaryRow& row : rows) longest = std::max(longest, row.outcome.steps);
  const std::vector<uint64_t> budget_list =
      settings.budgets.empty() ? default_budgets(longest) : settings.budgets;
  size_t start = 0;
  while (start < rows.size()) {
    size_t end = start;
    std::vector<AnytimeRun> runs;
    for (; end < rows.size() && rows[end].configuration == rows[start].configuration; ++end) {
      // A run carries its champion history, its last step and whether it completed, so a stopped
      // run can be told from one that reached the end.
      runs.push_back({rows[end].champions, rows[end].outcome.steps,
                      rows[end].outcome.status == RunStatus::complete});
    }
    const std::string& name = rows[start].configuration;
    // Without the error bound of the start line (a log of an older
    // version) there is no default target.
    std::vector<double> target_list = settings.targets;
    // Targets given in the settings apply to all configurations. Default ones are derived per
    // configuration from its own error bound, taken from the first row of the group, so they can
    // differ between names.
    if (target_list.empty() && rows[start].has_values) {
      target_list = default_targets(rows[start].values.fMaximoError);
    }
    for (const FixedTargetRow& r : fixed_target_rows(name, runs, target_list)) targets.push_back(r);
    for (const FixedBudgetRow& r : fixed_budget_rows(name, runs, budget_list)) budgets.push_back(r);
    start = end;
  }
}

// Recomputes both tables from the rows, then writes them in turn; as with the summary files, a
// failure of the first leaves the second unwritten.
bool write_anytime_files(const std::string& dir, const std::vector<SummaryRow>& rows,
                         const AnytimeSettings& settings, std::string& problem) {
  std::vector<FixedTargetRow> targets;
  std::vector<FixedBudgetRow> budgets;
  anytime_rows(rows, settings, targets, budgets);
  return write_whole_file(fs::path(dir) / "fixed_target.csv", fixed_target_csv(targets), problem) &&
         write_whole_file(fs::path(dir) / "fixed_budget.csv", fixed_budget_csv(budgets), problem);
}

void print_summary_table(std::FILE* out, const std::vector<ConfigurationSummary>& configurations) {
  // The name column is as wide as the longest name (a variant's are long).
  int width = 20;
  for (const ConfigurationSummary& c : configurations) {
    // The width is measured on the name as it is displayed, through the same two functions that
    // print it, since shown_name may change its length.
    width = std::max(width, static_cast<int>(padded(shown_name(c.name), 0).size()));
  }
  // The heading widths 11, 9, 24 and 16 repeat those of the row format below, with a negative
  // width for left-aligned columns. Both calls must change together or the columns drift apart.
  std::fprintf(out, "%s %s %s  %s %s  %s\n", padded(translate(kTableConfiguration), -width).c_str(),
               padded(translate(kTableRuns), 11).c_str(),
               padded(translate(kTableCompleted), 9).c_str(),
               padded(translate(kTableSuccess), -24).c_str(),
               padded(translate(kTableMedian), 16).c_str(), translate(kTableErt));
  for (const ConfigurationSummary& c : configurations) {
    // Three completed runs out of four print as "0.750 [0.301, 0.954]", 20 characters, which fits
    // the column of 24.
    const std::string rate = table_number(c.success_rate, "%.3f") + " [" +
                             table_number(c.success_ci.low, "%.3f") + ", " +
                             table_number(c.success_ci.high, "%.3f") + "]";
    // With no completed run the median is NaN and a dash stands for it; the ERT column then reads
    // "inf [inf, inf]".
    const std::string median = c.completed == 0 ? "-" : table_number(c.steps.median, "%.1f");
    const std::string ert = table_number(c.ert, "%.0f") + " [" +
                            table_number(c.ert_ci.low, "%.0f") + ", " +
                            table_number(c.ert_ci.high, "%.0f") + "]";
    std::fprintf(
        out, "%s %11llu %9llu  %-24s %16s  %s\n", padded(shown_name(c.name), -width).c_str(),
        static_cast<unsigned long long>(c.runs), static_cast<unsigned long long>(c.completed),
        rate.c_str(), median.c_str(), ert.c_str());
  }
}

}  // namespace ondara

/*
 * Gives each run of a sweep its folder, keeps the state of that run in a small text marker there,
 * and guards the folder with a lock file. A name taken from a configuration's path can be checked
 * against the sweep's layout before it becomes part of a folder path. The marker's writer and
 * reader share one line format and must change together; what is written for a budget has to read
 * back equal, since budgets are compared exactly. Nothing is kept in memory between calls: the
 * state lives in the marker and the lock in an open descriptor that the caller must give back. The
 * marker functions do not take the lock themselves.
 */
#include "experiment/run_folder.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "files/atomic_file.h"
#include "files/file_error.h"
#include "files/file_lock.h"
#include "message/message.h"

namespace ondara {

namespace {

// The messages of this file.
constexpr const char* kEmptyName = message_id(
    "el nombre de la configuraci\xF3n (el de su archivo sin extensi\xF3n) est\xE1 vac\xEDo");
// The literal is split after \xED because a hex escape takes every hex digit that follows: joined,
// the 'a' of "a sus" would become part of the escape.
constexpr const char* kHiddenName = message_id(
    "el nombre de la configuraci\xF3n empieza por '.', que ocultar\xED"
    "a sus carpetas de "
    "ejecuciones");
constexpr const char* kSummaryName = message_id(
    "el nombre de la configuraci\xF3n es el de un archivo de resumen del barrido (summary.csv, "
    "summary.json)");
constexpr const char* kResultFileName = message_id(
    "el nombre de la configuraci\xF3n es el de un archivo que escriben summarize y "
    "compare (%s)");
// sweep_layout_problem fills the two %zu, in this order, with the name's size and the limit, both
// size_t.
constexpr const char* kLongName = message_id(
    "el nombre de la configuraci\xF3n tiene %zu bytes, m\xE1s que los %zu de un nombre de "
    "carpeta");
// The longest name of a folder on the usual file systems (NAME_MAX).
constexpr size_t kMaxFolderNameBytes = 255;
constexpr const char* kSlashInResults = message_id(
    "sArchResult nombra un archivo de otra carpeta; un barrido guarda el archivo de resultados "
    "de cada ejecuci\xF3n en la carpeta de esa ejecuci\xF3n");
constexpr const char* kResultsIsLog = message_id(
    "sArchResult es log.jsonl, el nombre del registro de cada ejecuci\xF3n en un barrido");
// The prefix is spelled out in the text, so it has to follow kRunReservedPrefix if that changes.
constexpr const char* kResultsReserved = message_id(
    "sArchResult empieza por .ondara16-, que un barrido reserva para sus propios archivos en "
    "cada carpeta de ejecuci\xF3n");
// First line of every marker. read_run_marker compares it whole, so another text here makes the
// markers already on disk read as damaged; it must also fit the 31 characters scanned there.
constexpr const char* kMarkerHeader = "ondara16-run 1";
constexpr const char* kMarkerForm = message_id(
    "no tiene las l\xEDneas de una marca de este programa, en su orden y con valores de su forma");
// wall is the text as found in the marker, not the parsed number, so the message shows what was
// rejected; the limit prints as 10000000000.
std::string wall_rule(const char* wall) {
  return format_message(
      translate("wall-seconds %s no es un tiempo en segundos, en decimales, de 0 a %.0f"), wall,
      kMaxMarkerWallSeconds);
}

// Formats the budget of seconds so that reading it back gives the same
// double (17 significant digits).
std::string seconds_text(double seconds) {
  // The longest %.17g text of a double has 24 characters, within this buffer and within the 39
  // that read_run_marker scans.
  char text[40];
  std::snprintf(text, sizeof text, "%.17g", seconds);
  return text;
}

// The word of a state in the marker.
const char* state_name(RunState state) {
  // read_run_marker compares against these same words and scans at most 15 characters up to a
  // blank, so a new state needs a short word without blanks in both places.
  switch (state) {
    case RunState::running:
      return "running";
    case RunState::complete:
      return "complete";
    case RunState::stopped:
      return "stopped";
  }
  return "running";
}

}  // namespace

std::string run_folder_path(const std::string& out_dir, const std::string& configuration,
                            uint32_t seed) {
  // For "out", "hard" and 7 this gives "out/hard/seed-7". configuration must be a plain name:
  // joining an absolute path would drop out_dir.
  return (std::filesystem::path(out_dir) / configuration / ("seed-" + std::to_string(seed)))
      .string();
}

std::string configuration_name(const std::string& path) {
  // Only the last extension goes: "runs/hard.v2.ini" gives "hard.v2". A file called ".ini" keeps
  // its whole name, which sweep_layout_problem then refuses as hidden, and a path ending in '/'
  // gives an empty name. Files of the same name in different folders share one result.
  return std::filesystem::path(path).stem().string();
}

// The first rule broken decides the message, the rules on the name coming before those on the
// results file. An empty results_name breaks none of them.
std::string sweep_layout_problem(const std::string& name, const std::string& results_name) {
  if (name.empty()) return translate(kEmptyName);
  if (name[0] == '.') return translate(kHiddenName);
  if (name == "summary.csv" || name == "summary.json") return translate(kSummaryName);
  // The other files a summary and a comparison write beside the folders.
  for (const char* file : {"compare.csv", "compare.json", "fixed_target.csv", "fixed_budget.csv"}) {
    if (name == file) return format_message(translate(kResultFileName), file);
  }
  // Counted in bytes, not characters: 255 pass, 256 do not.
  if (name.size() > kMaxFolderNameBytes) {
    return format_message(translate(kLongName), name.size(), kMaxFolderNameBytes);
  }
  if (results_name.find('/') != std::string::npos) return translate(kSlashInResults);
  if (results_name == kRunLogName) return translate(kResultsIsLog);
  if (results_name.rfind(kRunReservedPrefix, 0) == 0) return translate(kResultsReserved);
  return "";
}

// One "key value" line each, after a header line, replacing the marker whole
// (replace_file: synced, and the folder after the rename).
bool write_run_marker(const std::string& folder, const RunMarker& marker, std::string& problem) {
  const std::string path = (std::filesystem::path(folder) / kRunMarkerName).string();
  char text[512];
  // The strings made by to_string and seconds_text live until the end of this full expression, so
  // their c_str() pointers hold during the call. "-" stands for no limit. A limit that is set must
  // be above 0, and the seconds at most 1e9, or read_run_marker will call the marker damaged.
  const int length =
      std::snprintf(text, sizeof text,
                    "%s\nfingerprint %016" PRIx64 "\nseed %" PRIu32
                    "\nmax-steps %s\nmax-seconds %s\n"
                    "state %s\nwall-seconds %.6f\n",
                    kMarkerHeader, marker.fingerprint, marker.seed,
                    marker.has_max_steps ? std::to_string(marker.max_steps).c_str() : "-",
                    marker.has_max_seconds ? seconds_text(marker.max_seconds).c_str() : "-",
                    state_name(marker.state), marker.wall_seconds);
  std::string reason;
  if (replace_file(path, std::string(text, static_cast<size_t>(length)), reason)) return true;
  problem =
      format_message(translate("no se puede escribir '%s': %s"), path.c_str(), reason.c_str());
  return false;
}

// Every line must be present in order with a value of its form; anything
// else is a damaged marker.
MarkerRead read_run_marker(const std::string& folder, RunMarker& marker, std::string* problem) {
  const std::string path = (std::filesystem::path(folder) / kRunMarkerName).string();
  // Sets the reason only where the caller asked for one; a missing marker returns without it and
  // leaves problem as it was.
  const auto fail = [problem](MarkerRead result, const std::string& why) {
    if (problem != nullptr) *problem = why;
    return result;
  };
  // O_NONBLOCK keeps the open from waiting for a writer should the name belong to a FIFO.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0 && errno == ENOENT) return MarkerRead::missing;
  if (fd < 0) {
    return fail(MarkerRead::unreadable, file_error_reason(errno, FileAccess::open));
  }
  char text[513];
  ssize_t length = 0;
  // read may return fewer bytes than asked, so it is repeated until end of file or until 512 bytes
  // are in, which leaves the last byte of the buffer for the terminator.
  for (;;) {
    const ssize_t got = read(fd, text + length, sizeof text - 1 - static_cast<size_t>(length));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      // Saved first, because close may change errno.
      const int error = errno;
      close(fd);
      if (got < 0) return fail(MarkerRead::unreadable, file_error_reason(error, FileAccess::open));
      break;
    }
    length += got;
    if (static_cast<size_t>(length) == sizeof text - 1) {
      close(fd);
      break;
    }
  }
  text[length] = '\0';
  char header[32] = {};
  char steps[32] = {};
  char seconds[40] = {};
  char state[16] = {};
  char wall[40] = {};
  uint64_t fingerprint = 0;
  uint32_t seed = 0;
  int consumed = 0;
  // Each width is one less than its buffer, leaving room for the terminator. %n stores how far the
  // scan came and is not counted among the seven fields.
  const int fields =
      std::sscanf(text,
                  "%31[^\n]\nfingerprint %16" SCNx64 "\nseed %" SCNu32
                  "\nmax-steps %31s\nmax-seconds %39s\nstate %15s\n"
                  "wall-seconds %39s\n%n",
                  header, &fingerprint, &seed, steps, seconds, state, wall, &consumed);
  // consumed equal to length rules out text after the last line, and the strlen comparison rules
  // out a zero byte within the data, at which sscanf would have stopped.
  if (fields != 7 || std::strcmp(header, kMarkerHeader) != 0 ||
      static_cast<size_t>(consumed) != static_cast<size_t>(length) ||
      std::strlen(text) != static_cast<size_t>(length))
    return fail(MarkerRead::damaged, translate(kMarkerForm));
  // Filled apart from the caller's marker, which is assigned only once every check has passed; on
  // any other result it keeps its old contents.
  RunMarker read;
  read.fingerprint = fingerprint;
  read.seed = seed;
  char* end = nullptr;
  // Written as %.6f: digits, a point, six digits; nan, a sign, an exponent
  // or a time beyond any run's are no marker of this program's.
  read.wall_seconds = std::strtod(wall, &end);
  // strtod by itself would read "1e3" and "0x10" to their ends, hence the search for those
  // letters. The range is tested in negated form so that NaN would fail it too.
  if (*end != '\0' || wall[0] < '0' || wall[0] > '9' || std::strpbrk(wall, "eEnNxX") != nullptr ||
      !(read.wall_seconds >= 0.0 && read.wall_seconds <= kMaxMarkerWallSeconds))
    return fail(MarkerRead::damaged, wall_rule(wall));
  if (std::strcmp(steps, "-") != 0) {
    read.has_max_steps = true;
    read.max_steps = std::strtoull(steps, &end, 10);
    // strtoull accepts a leading minus and wraps the value around, so the first character must be
    // a digit.
    if (*end != '\0' || steps[0] < '0' || steps[0] > '9' || read.max_steps == 0)
      return fail(MarkerRead::damaged, translate(kMarkerForm));
  }
  if (std::strcmp(seconds, "-") != 0) {
    read.has_max_seconds = true;
    read.max_seconds = std::strtod(seconds, &end);
    if (*end != '\0' || !(read.max_seconds > 0.0 && read.max_seconds <= 1e9))
      return fail(MarkerRead::damaged, translate(kMarkerForm));
  }
  if (std::strcmp(state, "running") == 0) {
    read.state = RunState::running;
  } else if (std::strcmp(state, "complete") == 0) {
    read.state = RunState::complete;
  } else if (std::strcmp(state, "stopped") == 0) {
    read.state = RunState::stopped;
  } else {
    return fail(MarkerRead::damaged, translate(kMarkerForm));
  }
  marker = read;
  return MarkerRead::ok;
}

// Whether a lock file may be made in folder: it holds the sweep's marker,
// or nothing but names under the sweep's prefix. A folder that cannot be
// listed is tried (the making then fails with the reason).
bool lock_file_allowed(const std::string& folder) {
  // lstat does not follow links, so a marker name that is a dangling link still counts as present.
  struct stat marker = {};
  const std::string marker_path = (std::filesystem::path(folder) / kRunMarkerName).string();
  if (lstat(marker_path.c_str(), &marker) == 0) return true;
  std::error_code error;
  for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
       it.increment(error)) {
    // rfind from position 0 is a test for the prefix. A folder holding just .ondara16-checkpoint
    // is allowed, as is an empty one; a log.jsonl without a marker refuses it.
    if (it->path().filename().string().rfind(kRunReservedPrefix, 0) != 0) return false;
  }
  return true;
}

// The descriptor is not inherited by the runs (close-on-exec): the lock is
// the sweep's, held while it plans or runs the folder.
int lock_run_folder(const std::string& folder, FolderLock& result, std::string& reason) {
  const std::string path = (std::filesystem::path(folder) / kRunLockName).string();
  char text[300] = {};
  LockResult lock = LockResult::failed;
  // The first attempt does not create the file, so a folder that already has its lock file is
  // never listed; only a missing one leads to the check and a second attempt that may create it.
  int fd = lock_file_for_writing(path.c_str(), false, lock, text, sizeof text);
  if (fd < 0 && lock == LockResult::missing) {
    if (!lock_file_allowed(folder)) {
      result = FolderLock::foreign;
      return -1;
    }
    fd = lock_file_for_writing(path.c_str(), true, lock, text, sizeof text);
  }
  if (fd >= 0) {
    result = FolderLock::locked;
    return fd;
  }
  result = lock == LockResult::in_use ? FolderLock::busy : FolderLock::failed;
  // Set for busy as well as for failed; a foreign folder returns earlier and leaves reason
  // untouched.
  reason = format_message("'%s': %s", path.c_str(), text);
  return -1;
}

void unlock_run_folder(int fd) {
  // Closing the descriptor releases the lock. The file itself stays: if it were removed, one
  // process could hold the lock on the deleted file while another locked a new one of the same
  // name.
  if (fd >= 0) close(fd);
}

bool same_budget(const RunMarker& a, const RunMarker& b) {
  // A limit's value counts only where both markers have that limit, so leftovers in an unused
  // field make no difference. Comparing doubles with == works for a marker read back because
  // seconds_text writes 17 digits: 0.1 returns as the same double.
  return a.has_max_steps == b.has_max_steps && (!a.has_max_steps || a.max_steps == b.max_steps) &&
         a.has_max_seconds == b.has_max_seconds &&
         (!a.has_max_seconds || a.max_seconds == b.max_seconds);
}

}  // namespace ondara

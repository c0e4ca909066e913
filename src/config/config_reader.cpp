#include "config/config_reader.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "files/file_error.h"
#include "message/message.h"

namespace ondara {

namespace {

// The message is Windows-1252: 0xF3 is the o with acute accent. The literal is
// split so that the hex escape cannot swallow the letters after it.
constexpr const char kOpenFailureMessage[] =
    "Error al tratar de abrir archivo de inicializaci\xF3"
    "n Ondara16.ini\n";

// Reads one line into line, without its '\n', counting every byte taken
// (the line end included) in taken. Returns false at the end of the file when
// nothing was read, so a last line without a line end still counts, and as
// soon as taken passes limit, so that an endless source (a device, a pipe
// that never closes its line) costs at most limit bytes of memory. A line
// has no other length limit: it is read whole, never split.
bool read_line(std::FILE* file, std::string& line, size_t& taken, size_t limit) {
  line.clear();
  int c = std::getc(file);
  if (c == EOF) return false;
  while (c != EOF && ++taken <= limit && c != '\n') {
    line.push_back(static_cast<char>(c));
    c = std::getc(file);
  }
  return taken <= limit;
}

// Opens the configuration for reading without ever waiting on it in vain. A
// regular file is opened for update as it always was (unless opening is
// read_only), so that one that may not be written counts as one that cannot
// be opened. A pipe (a named one, or
// a process substitution such as <(cat file)) or a device is opened for
// reading only: opened for update, the program would hold the writing end of
// the pipe itself and never see its end. The open itself never blocks; on a
// pipe the reader then waits, as any reader of a pipe does, until data comes
// or a writer has come and gone (an empty file). Folders and sockets, and
// names that vanish meanwhile, cannot be opened (nullptr).
std::FILE* open_configuration(const char* path, ConfigOpening opening) {
  const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat status = {};
  if (::fstat(fd, &status) != 0) {
    ::close(fd);
    return nullptr;
  }
  if (S_ISREG(status.st_mode)) {
    ::close(fd);
    return std::fopen(path, opening == ConfigOpening::for_update ? "r+e" : "re");
  }
  const bool readable =
      S_ISFIFO(status.st_mode) || S_ISCHR(status.st_mode) || S_ISBLK(status.st_mode);
  if (readable && S_ISFIFO(status.st_mode)) {
    pollfd wait = {fd, POLLIN, 0};
    while (::poll(&wait, 1, -1) < 0 && errno == EINTR) {
    }
  }
  std::FILE* file = nullptr;
  if (readable && ::fcntl(fd, F_SETFL, 0) == 0) file = ::fdopen(fd, "r");
  if (file == nullptr) {
    const int error_number = readable ? errno : (S_ISDIR(status.st_mode) ? EISDIR : ENXIO);
    ::close(fd);
    errno = error_number;
  }
  return file;
}

// Whether a line holds nothing but spaces, tabs and carriage returns.
bool is_blank(const std::string& line) {
  return line.find_first_not_of(" \t\r") == std::string::npos;
}

// The integer conversion as atoi reads text: leading white space, an optional
// sign, then digits up to the first other character; no digits give 0.
// atoi leaves overflow undefined; here a value beyond the 32-bit range is
// clamped to INT32_MIN or INT32_MAX instead.
int32_t to_int32(const std::string& text) {
  const long value = std::strtol(text.c_str(), nullptr, 10);
  if (value > INT32_MAX) return INT32_MAX;
  if (value < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(value);
}

// The floating-point conversion as atof reads text, rounded to single
// precision when stored. A value beyond the float range rounds to +-infinity,
// one below its smallest subnormal to +-0 (IEEE rounding of the cast).
float to_float(const std::string& text) {
  const double value = std::strtod(text.c_str(), nullptr);
  return static_cast<float>(value);  // rounded to single precision here
}

// Copies text into a field of storage characters, terminator included. A
// longer text is cut at storage - 1 characters so the field never overflows;
// the caller keeps the whole text in the report. An embedded NUL ends the copy,
// as a C string copy would.
void copy_into_field(const std::string& text, char* field, int storage) {
  const size_t length = std::min(std::strlen(text.c_str()), static_cast<size_t>(storage - 1));
  std::memcpy(field, text.data(), length);
  field[length] = '\0';
}

// Stores value into the field of key number index, converted by the key's
// type.
void store(ParameterSet& params, int index, const std::string& value) {
  switch (kParameterKeys[index].type) {
    case KeyType::integer:
      integer_value(params, index) = to_int32(value);
      break;
    case KeyType::real:
      real_value(params, index) = to_float(value);
      break;
    case KeyType::text:
      copy_into_field(value, text_value(params, index), kParameterKeys[index].storage);
      break;
  }
}

// Cleans and applies one line: drops what follows the last ';', removes every
// space (code 32), splits at the first '=' and stores the value of a matching
// key. A line without ';' sets nothing; one without '=' has its whole text as
// key (ending in ';'), which matches no name. A line whose first character
// other than a space or tab is ';' is a comment, whatever follows (a setting
// commented out, "; iNumCiclos = 500; old value"): its key would begin with
// ';' and match no name, so it sets nothing and is not reported.
void apply_line(const std::string& raw, int line_number, ParameterSet& params,
                ConfigReadReport* report) {
  const size_t first = raw.find_first_not_of(" \t");
  if (first != std::string::npos && raw[first] == ';') return;
  const size_t last_semicolon = raw.rfind(';');
  if (last_semicolon == std::string::npos) {
    if (report != nullptr && !is_blank(raw)) {
      report->lines_without_semicolon.push_back(line_number);
    }
    return;
  }
  std::string line;
  line.reserve(last_semicolon + 1);
  for (size_t i = 0; i <= last_semicolon; ++i) {
    if (raw[i] != ' ') line.push_back(raw[i]);
  }
  // line now ends with the ';' that closes the value.
  const size_t equals = line.find('=');
  std::string key;
  std::string value;
  if (equals == std::string::npos) {
    key = line;
  } else {
    key = line.substr(0, equals);
    value = line.substr(equals + 1, line.size() - 1 - (equals + 1));
  }
  for (int index = 0; index < kParameterCount; ++index) {
    if (key != kParameterKeys[index].name) continue;
    store(params, index, value);
    if (report != nullptr) {
      report->present[index] = true;
      report->line_of[index] = line_number;
      report->raw_value[index] = value;
    }
    return;  // the names differ, so at most one matches
  }
  if (report != nullptr) {
    if (equals == std::string::npos) key.pop_back();  // the ';' that ended the line
    report->unknown_keys.push_back({line_number, key, equals != std::string::npos});
  }
}

}  // namespace

// Reads the open file line by line into params, to its end or until it has
// given more than kMaxConfigurationBytes (false; the lines read so far are
// applied, the rest is not read); the caller opens and closes it. report,
// when given, is reset before reading.
bool read_configuration_lines(std::FILE* file, ParameterSet& params, ConfigReadReport* report) {
  if (report != nullptr) *report = ConfigReadReport{};
  std::string line;
  int line_number = 0;
  size_t taken = 0;
  while (read_line(file, line, taken, kMaxConfigurationBytes)) {
    ++line_number;
    // The byte-order mark some editors put before UTF-8 text is no part of
    // the first key.
    if (line_number == 1 && line.rfind("\xEF\xBB\xBF", 0) == 0) line.erase(0, 3);
    apply_line(line, line_number, params, report);
  }
  return taken <= kMaxConfigurationBytes;
}

// Reads the file at path line by line into params; returns 0, or -1 when the
// file cannot be opened (missing, a regular file that may not be written, a
// directory), after printing the message on console (nothing is printed when
// console is null), or -2 when it holds more than kMaxConfigurationBytes.
// Fields whose key does not occur keep their value; the last occurrence of a
// key wins. report, when given, is reset before reading.
int read_configuration(const char* path, ParameterSet& params, std::FILE* console,
                       ConfigReadReport* report, ConfigOpening opening) {
  if (report != nullptr) *report = ConfigReadReport{};
  std::FILE* file = open_configuration(path, opening);
  if (file == nullptr) {
    if (report != nullptr) report->open_error = errno;
    if (console != nullptr) {
      std::fputs(kOpenFailureMessage, console);
      std::fflush(console);
    }
    return -1;
  }
  const bool whole = read_configuration_lines(file, params, report);
  std::fclose(file);
  return whole ? kConfigRead : kConfigTooLarge;
}

// A folder is told as such whatever the errno (fopen may say EISDIR or
// EACCES); a readable file refused for want of write permission is told why
// it is refused.
std::string configuration_open_reason(const char* path, int error_number) {
  struct stat info;
  if (::stat(path, &info) == 0 && S_ISDIR(info.st_mode)) return translate("es una carpeta");
  if ((error_number == EACCES || error_number == EPERM || error_number == EROFS) &&
      ::access(path, R_OK) == 0) {
    return translate(
        "se puede leer pero no escribir, y el programa abre su configuraci\xF3n para leer y "
        "escribir (aunque nunca la modifica): d\xE9le permiso de escritura");
  }
  return file_error_reason(error_number, FileAccess::open);
}

// An empty text has no lines; fmemopen is not asked for a buffer of none.
bool read_text_configuration(const std::string& text, ParameterSet& params,
                             ConfigReadReport& report) {
  report = ConfigReadReport{};
  if (text.size() > kMaxConfigurationBytes) return false;
  if (text.empty()) return true;
  std::string copy = text;
  std::FILE* file = ::fmemopen(copy.data(), copy.size(), "r");
  if (file == nullptr) return false;
  const bool whole = read_configuration_lines(file, params, &report);
  std::fclose(file);
  return whole;
}

}  // namespace ondara

#include "config/config_reader.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "message/file_error.h"
#include "message/message.h"

namespace ondara {

namespace {

// The message is Windows-1252: 0xF3 is the o with acute accent. The literal is
// split so that the hex escape cannot swallow the letters after it.
constexpr const char kOpenFailureMessage[] =
    "Error al tratar de abrir archivo de inicializaci\xF3"
    "n Ondara16.ini\n";

// Reads one line into line, without its '\n'. Returns false at the end of the
// file when nothing was read, so a last line without a line end still counts.
// Lines have no length limit: a long line is read whole, never split.
bool read_line(std::FILE* file, std::string& line) {
  line.clear();
  int c = std::getc(file);
  if (c == EOF) return false;
  while (c != EOF && c != '\n') {
    line.push_back(static_cast<char>(c));
    c = std::getc(file);
  }
  return true;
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
void copy_text(const std::string& text, char* field, int storage) {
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
      copy_text(value, text_value(params, index), kParameterKeys[index].storage);
      break;
  }
}

// Cleans and applies one line: drops what follows the last ';', removes every
// space (code 32), splits at the first '=' and stores the value of a matching
// key. A line without ';' sets nothing; one without '=' has its whole text as
// key (ending in ';'), which matches no name.
void apply_line(const std::string& raw, int line_number, ParameterSet& params,
                ConfigReadReport* report) {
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
  // A line that is only ";" after cleaning is a comment line.
  if (report != nullptr && line.size() > 1) {
    if (equals == std::string::npos) key.pop_back();  // the ';' that ended the line
    report->unknown_keys.push_back({line_number, key, equals != std::string::npos});
  }
}

}  // namespace

// Reads the open file line by line into params, to its end; the caller
// opens and closes it. report, when given, is reset before reading.
void read_configuration_lines(std::FILE* file, ParameterSet& params, ConfigReadReport* report) {
  if (report != nullptr) *report = ConfigReadReport{};
  std::string line;
  int line_number = 0;
  while (read_line(file, line)) {
    ++line_number;
    apply_line(line, line_number, params, report);
  }
}

// Reads the file at path line by line into params; returns 0, or -1 when the
// file cannot be opened for update (missing, read-only or a directory), after
// printing the message on console (nothing is printed when console is null).
// Fields whose key does not occur keep their value; the last occurrence of a
// key wins. report, when given, is reset before reading.
int read_configuration(const char* path, ParameterSet& params, std::FILE* console,
                       ConfigReadReport* report) {
  if (report != nullptr) *report = ConfigReadReport{};
  // Opened for update although never written: a file that may not be written
  // counts as one that cannot be opened.
  std::FILE* file = std::fopen(path, "r+");
  if (file == nullptr) {
    if (report != nullptr) report->open_error = errno;
    if (console != nullptr) {
      std::fputs(kOpenFailureMessage, console);
      std::fflush(console);
    }
    return -1;
  }
  read_configuration_lines(file, params, report);
  std::fclose(file);
  return 0;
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

}  // namespace ondara

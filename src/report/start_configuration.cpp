#include "report/start_configuration.h"

#include <cerrno>
#include <cstdio>

#include "config/parameter_keys.h"
#include "files/file_error.h"
#include "message/message.h"
#include "report/json_line.h"

namespace ondara {

namespace {

// Whether a value's text reads back unchanged from a configuration line:
// the reader removes every blank and ends a line at its "\n", and a NUL
// byte ends a text.
bool fits_a_line(const std::string& text) {
  return text.find_first_of(std::string(" \n\r\0", 4)) == std::string::npos;
}

// Whether a field holds what the writer puts under key: a number token for
// an integer; a number token, or the string "inf" or "-inf", for a real; a
// string for a text.
bool of_its_kind(const JsonField& field, KeyType type) {
  switch (type) {
    case KeyType::integer:
      return !field.is_string;
    case KeyType::real:
      return !field.is_string || field.value == "inf" || field.value == "-inf";
    case KeyType::text:
      return field.is_string;
  }
  return false;
}

}  // namespace

// The lines are formed in memory and read by read_configuration_lines, so
// that each value is converted exactly as from a file.
bool configuration_of_start(const LogEvent& start, ParameterSet& params, ConfigReadReport& report,
                            std::string& problem) {
  std::string text;
  for (int key = 0; key < kParameterCount; ++key) {
    const ParameterKeyInfo& info = kParameterKeys[key];
    const JsonField* field = json_field_named(start.fields, info.name);
    if (field == nullptr) continue;
    if (!of_its_kind(*field, info.type) || !fits_a_line(field->value)) {
      std::string shown;
      for (const char c : field->value.substr(0, 60)) {
        const auto byte = static_cast<unsigned char>(c);
        shown += byte < 0x20 || byte == 0x7F ? '?' : c;
      }
      problem =
          format_message(field->is_string ? "%s = \"%s\"" : "%s = %s", info.name, shown.c_str());
      return false;
    }
    text += std::string(info.name) + " = " + field->value + " ;\n";
  }
  std::FILE* lines = fmemopen(text.data(), text.size(), "r");
  if (lines == nullptr) {
    problem = file_error_reason(errno, FileAccess::open);
    return false;
  }
  read_configuration_lines(lines, params, &report);
  std::fclose(lines);
  for (int key = 0; key < kParameterCount; ++key) {
    if (report.present[key]) report.line_of[key] = start.line;
  }
  return true;
}

}  // namespace ondara

// The strings and flat objects of the JSON Lines log, written and read back
// by one table: the program's text is Windows-1252, a log line is ASCII with
// \u escapes, and reading a line gives back the bytes that were written.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace ondara {

// Writes text as a JSON string body (without quotes) to out: quote,
// backslash and control bytes escaped, bytes above 127 taken as
// Windows-1252 and written as the \u escape of their character (U+FFFD for
// the five bytes that Windows-1252 leaves undefined).
void write_json_string(std::FILE* out, const char* text);

// The Windows-1252 byte of a Unicode code point, or '?' where Windows-1252
// has no such character (U+FFFD among them).
char windows_1252_byte(unsigned code);

// Decodes the JSON string whose opening quote is text[at], leaving at past
// its closing quote: the standard escapes, and \u escapes turned back into
// Windows-1252 bytes (windows_1252_byte; a surrogate pair is one character).
// False on a missing close, a raw control byte or a bad escape.
bool read_json_string(std::string_view text, size_t& at, std::string& out);

// One field of a flat JSON object: its value as text (a string decoded, any
// other token as written) and where the value begins in the line (the
// opening quote of a string).
struct JsonField {
  std::string key;
  std::string value;
  bool is_string = false;
  size_t value_at = 0;
};

// Whether text is one JSON number token: an optional "-", "0" or digits
// without a leading zero, an optional fraction and exponent. "08", "+1",
// ".5", "1.", "inf", "nan" and "0x10" are not.
bool is_json_number(std::string_view text);

// Parses a line holding one flat JSON object (string, number, true, false
// or null values; no nested object or array), with blanks (space, tab,
// carriage return) between tokens. False for anything else, a value such as
// 08 or nan that is not a JSON token among it.
bool read_flat_json_object(std::string_view line, std::vector<JsonField>& fields);

// The last field called key, as JSON parsers take a repeated key, or null.
const JsonField* json_field_named(const std::vector<JsonField>& fields, const char* key);

}  // namespace ondara

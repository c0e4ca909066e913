#include "experiment/output_text.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>

namespace ondara {

// NaN is no number: null. Infinities are quoted, JSON having no number for
// them.
std::string json_number(double value) {
  if (std::isnan(value)) return "null";
  if (std::isinf(value)) return value > 0 ? "\"inf\"" : "\"-inf\"";
  char text[40];
  const auto result = std::to_chars(text, text + sizeof text, value);
  return std::string(text, result.ptr);
}

// Whether text is well-formed UTF-8 (no overlong forms, no surrogates).
bool valid_utf8(const std::string& text) {
  size_t i = 0;
  while (i < text.size()) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    size_t extra = 0;
    uint32_t code = 0;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      extra = 1;
      code = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      extra = 2;
      code = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      extra = 3;
      code = c & 0x07;
    } else {
      return false;
    }
    if (i + extra >= text.size()) return false;
    for (size_t k = 1; k <= extra; ++k) {
      const unsigned char d = static_cast<unsigned char>(text[i + k]);
      if ((d & 0xC0) != 0x80) return false;
      code = (code << 6) | (d & 0x3F);
    }
    const uint32_t least[] = {0, 0x80, 0x800, 0x10000};
    if (code < least[extra] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
    i += extra + 1;
  }
  return true;
}

// text padded with blanks to width columns (a negative width: aligned on
// the left), counting a character of UTF-8 text as one column and any
// other text (Windows-1252) byte by byte, as a terminal shows them.
std::string padded(const std::string& text, int width) {
  size_t columns = text.size();
  if (valid_utf8(text)) {
    columns = 0;
    for (const char c : text) columns += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }
  const size_t wanted = static_cast<size_t>(width < 0 ? -width : width);
  const std::string blanks(columns < wanted ? wanted - columns : 0, ' ');
  return width < 0 ? text + blanks : blanks + text;
}

// A JSON string: quote, backslash and control bytes escaped; a name that is
// UTF-8 is kept as it is, any other name has its bytes above 127 read as
// Latin-1 and escaped as \u00XX.
std::string json_string(const std::string& text) {
  const bool utf8 = valid_utf8(text);
  std::string out = "\"";
  for (char ch : text) {
    const unsigned char c = static_cast<unsigned char>(ch);
    char escape[8];
    if (c == '"' || c == '\\') {
      out += '\\';
      out += ch;
    } else if (c < 0x20 || (c >= 0x80 && !utf8)) {
      std::snprintf(escape, sizeof escape, "\\u%04x", c);
      out += escape;
    } else {
      out += ch;
    }
  }
  return out + "\"";
}

// A CSV field: quoted, with quotes doubled, when it holds a comma, a quote
// or a line break.
std::string csv_field(const std::string& text) {
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string out = "\"";
  for (char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

// NaN is a missing value: an empty field.
std::string csv_number(double value) {
  if (std::isnan(value)) return "";
  if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
  char text[40];
  const auto result = std::to_chars(text, text + sizeof text, value);
  return std::string(text, result.ptr);
}

}  // namespace ondara

/*
 * Converts between Windows-1252 text and ASCII JSON, and parses a log line that holds one flat
 * object. Writing and reading share one code table, so the escapes made for defined bytes decode
 * to the same bytes. The parsing functions pass a cursor by reference, each leaving it just past
 * what it took; after a failure the cursor and the output may be partly advanced, so callers must
 * drop both. The object parser drives the string reader and the number check, and its fields are
 * then looked up by key.
 */
#include "report/json_line.h"

#include <cstdint>
#include <utility>

namespace ondara {

namespace {

// Windows-1252 code points of the bytes 0x80 to 0x9F; 0 where undefined.
constexpr uint16_t kCp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

constexpr unsigned kReplacement = 0xFFFD;

// The value of four hex digits at text[at], or false.
bool read_hex4(std::string_view text, size_t& at, unsigned& code) {
  if (at + 4 > text.size()) return false;
  code = 0;
  for (int i = 0; i < 4; ++i) {
    const char h = text[at++];
    // Each digit moves the earlier ones up four bits: "00e9" goes 0, 0, 0xe, 0xe9.
    code <<= 4;
    if (h >= '0' && h <= '9') {
      code |= static_cast<unsigned>(h - '0');
    } else if (h >= 'a' && h <= 'f') {
      code |= static_cast<unsigned>(h - 'a' + 10);
    } else if (h >= 'A' && h <= 'F') {
      code |= static_cast<unsigned>(h - 'A' + 10);
    } else {
      return false;
    }
  }
  return true;
}

// A line feed is not a blank, so a line passed with its line end still attached fails to parse.
bool is_blank(char c) {
  return c == ' ' || c == '\t' || c == '\r';
}

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

// Takes the digits at text[at] on; false when there is none.
bool skip_digits(std::string_view text, size_t& at) {
  const size_t start = at;
  while (at < text.size() && is_digit(text[at])) ++at;
  return at > start;
}

}  // namespace

void write_json_string(std::FILE* out, const char* text) {
  // Read as unsigned, since with a signed char the bytes above 127 would be negative and pass the
  // test for control bytes below.
  for (const unsigned char* c = reinterpret_cast<const unsigned char*>(text); *c != 0; ++c) {
    switch (*c) {
      case '"':
        std::fputs("\\\"", out);
        break;
      case '\\':
        std::fputs("\\\\", out);
        break;
      case '\n':
        std::fputs("\\n", out);
        break;
      case '\r':
        std::fputs("\\r", out);
        break;
      case '\t':
        std::fputs("\\t", out);
        break;
      default:
        if (*c < 0x20) {
          std::fprintf(out, "\\u%04x", *c);
        } else if (*c < 0x80) {
          std::fputc(*c, out);
        } else {
          unsigned code = *c;
          if (code < 0xA0)
            code = kCp1252High[code - 0x80] ? kCp1252High[code - 0x80] : kReplacement;
          std::fprintf(out, "\\u%04x", code);
        }
    }
  }
}

// ASCII and U+00A0 to U+00FF are the byte of the same value; U+0080 to
// U+009F are C1 controls, which Windows-1252 replaced by the characters of
// kCp1252High, so they have no byte of their own.
char windows_1252_byte(unsigned code) {
  if (code < 0x80 || (code >= 0xA0 && code <= 0xFF)) return static_cast<char>(code);
  // The table searched backwards: 0x2019 is found at b = 18, which gives byte 0x92.
  for (unsigned b = 0; b < 32; ++b) {
    if (kCp1252High[b] != 0 && kCp1252High[b] == code) return static_cast<char>(0x80 + b);
  }
  return '?';
}

bool read_json_string(std::string_view text, size_t& at, std::string& out) {
  if (at >= text.size() || text[at] != '"') return false;
  ++at;
  out.clear();
  while (at < text.size()) {
    const char c = text[at++];
    // The only successful exit. An escaped quote is consumed together with its backslash below, so
    // it never ends the string here.
    if (c == '"') return true;
    if (static_cast<unsigned char>(c) < 0x20) return false;
    if (c != '\\') {
      // Raw bytes above 127 are also copied as they are, without decoding.
      out += c;
      continue;
    }
    if (at >= text.size()) return false;
    const char e = text[at++];
    switch (e) {
      case '"':
      case '\\':
      case '/':
        out += e;
        break;
      case 'b':
        out += '\b';
        break;
      case 'f':
        out += '\f';
        break;
      case 'n':
        out += '\n';
        break;
      case 'r':
        out += '\r';
        break;
      case 't':
        out += '\t';
        break;
      case 'u': {
        unsigned code = 0;
        if (!read_hex4(text, at, code)) return false;
        // A high surrogate and the low one after it are one character
        // beyond U+FFFF, which no Windows-1252 byte stands for.
        if (code >= 0xD800 && code < 0xDC00 && at + 6 <= text.size() && text[at] == '\\' &&
            text[at + 1] == 'u') {
          size_t low_at = at + 2;
          unsigned low = 0;
          if (read_hex4(text, low_at, low) && low >= 0xDC00 && low < 0xE000) at = low_at;
        }
        out += windows_1252_byte(code);
        break;
      }
      default:
        return false;
    }
  }
  return false;
}

// The grammar of a JSON number, piece by piece: sign, integer part (a lone
// "0" or a digit 1-9 and more digits), fraction, exponent, nothing after.
bool is_json_number(std::string_view text) {
  size_t at = 0;
  if (at < text.size() && text[at] == '-') ++at;
  // After a leading 0 no more digits are taken, so "08" stops at the 8 and fails the final length
  // test.
  if (at < text.size() && text[at] == '0') {
    ++at;
  } else if (!skip_digits(text, at)) {
    return false;
  }
  if (at < text.size() && text[at] == '.') {
    ++at;
    if (!skip_digits(text, at)) return false;
  }
  if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
    ++at;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
    if (!skip_digits(text, at)) return false;
  }
  return at == text.size();
}

bool read_flat_json_object(std::string_view line, std::vector<JsonField>& fields) {
  fields.clear();
  size_t at = 0;
  auto skip_blanks = [&] {
    while (at < line.size() && is_blank(line[at])) ++at;
  };
  skip_blanks();
  if (at >= line.size() || line[at++] != '{') return false;
  skip_blanks();
  if (at < line.size() && line[at] == '}') {
    ++at;
  } else {
    for (;;) {
      JsonField field;
      // A key must follow each comma, so {"a":1,} fails here on the brace.
      skip_blanks();
      if (!read_json_string(line, at, field.key)) return false;
      skip_blanks();
      if (at >= line.size() || line[at++] != ':') return false;
      skip_blanks();
      field.value_at = at;
      if (at < line.size() && line[at] == '"') {
        if (!read_json_string(line, at, field.value)) return false;
        field.is_string = true;
      } else {
        const size_t start = at;
        while (at < line.size() && line[at] != ',' && line[at] != '}' && !is_blank(line[at])) ++at;
        // A missing value gives an empty token and a nested array one such as "[1"; neither passes
        // the check below.
        field.value = std::string(line.substr(start, at - start));
        if (!is_json_number(field.value) && field.value != "true" && field.value != "false" &&
            field.value != "null")
          return false;
      }
      fields.push_back(std::move(field));
      skip_blanks();
      if (at >= line.size()) return false;
      const char c = line[at++];
      if (c == '}') break;
      if (c != ',') return false;
    }
  }
  skip_blanks();
  // Text after the closing brace fails the line, though the fields already read stay in the
  // vector.
  return at == line.size();
}

const JsonField* json_field_named(const std::vector<JsonField>& fields, const char* key) {
  const JsonField* found = nullptr;
  for (const JsonField& field : fields) {
    // The search runs on so that the last match wins; the pointer is valid only while the vector
    // is unchanged.
    if (field.key == key) found = &field;
  }
  return found;
}

}  // namespace ondara

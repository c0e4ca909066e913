// The log's strings and objects: what write_json_string writes is printable
// ASCII, and read_json_string gives back every byte it was written from.
#include "report/json_line.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/memory_stream.h"

namespace ondara {
namespace {

std::string json_body(const std::string& text) {
  testing::MemoryStream out;
  write_json_string(out.stream(), text.c_str());
  return out.text();
}

// The code point of a character written in UTF-8 (one character, up to three
// bytes: all that the table below needs).
unsigned code_point(const char* utf8) {
  const auto* b = reinterpret_cast<const unsigned char*>(utf8);
  if (b[0] < 0x80) return b[0];
  if (b[0] < 0xE0) return (b[0] & 0x1Fu) << 6 | (b[1] & 0x3Fu);
  return (b[0] & 0x0Fu) << 12 | (b[1] & 0x3Fu) << 6 | (b[2] & 0x3Fu);
}

// The JSON escape of a code point, as the log writes it: \u and four
// lower-case hex digits.
std::string escape_of(unsigned code) {
  char text[8];
  std::snprintf(text, sizeof text, "\\u%04x", code);
  return text;
}

// The characters that the bytes 0x80 to 0x9F stand for in Windows-1252,
// typed from its published code chart; the five bytes that the chart leaves
// undefined are shown as the replacement character.
struct HighByte {
  unsigned char byte;
  const char* character;
};
const HighByte kWindows1252High[] = {
    {0x80, "€"}, {0x81, "�"}, {0x82, "‚"}, {0x83, "ƒ"}, {0x84, "„"}, {0x85, "…"}, {0x86, "†"},
    {0x87, "‡"}, {0x88, "ˆ"}, {0x89, "‰"}, {0x8A, "Š"}, {0x8B, "‹"}, {0x8C, "Œ"}, {0x8D, "�"},
    {0x8E, "Ž"}, {0x8F, "�"}, {0x90, "�"}, {0x91, "‘"}, {0x92, "’"}, {0x93, "“"}, {0x94, "”"},
    {0x95, "•"}, {0x96, "–"}, {0x97, "—"}, {0x98, "˜"}, {0x99, "™"}, {0x9A, "š"}, {0x9B, "›"},
    {0x9C, "œ"}, {0x9D, "�"}, {0x9E, "ž"}, {0x9F, "Ÿ"},
};

TEST(JsonString, EscapesQuotesBackslashesAndControlBytes) {
  const struct {
    std::string text;
    std::string body;
  } cases[] = {
      {"plain text 1+2", "plain text 1+2"},
      {"say \"hi\"", "say \\\"hi\\\""},
      {"a\\b", "a\\\\b"},
      {"line\nnext", "line\\nnext"},
      {"cr\rlf", "cr\\rlf"},
      {"tab\there", "tab\\there"},
      {"\x01", "\\u0001"},
      {"\x08", "\\u0008"},  // backspace, written out in full
      {"\x0B\x0C", "\\u000b\\u000c"},
      {"\x1F", "\\u001f"},
      {"\x7F", "\x7F"},  // DEL needs no escape in JSON
      {"\xA0", "\\u00a0"},
      {"\xE9t\xE9", "\\u00e9t\\u00e9"},  // é in Windows-1252
      {"\xFF", "\\u00ff"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(json_body(c.text), c.body) << c.text;
}

TEST(JsonString, BytesFrom0x80To0x9FAreTheirWindows1252Characters) {
  ASSERT_EQ(sizeof kWindows1252High / sizeof kWindows1252High[0], 32u);
  for (const HighByte& high : kWindows1252High) {
    const std::string text(1, static_cast<char>(high.byte));
    EXPECT_EQ(json_body(text), escape_of(code_point(high.character)))
        << "byte " << static_cast<int>(high.byte) << " is " << high.character;
  }
}

// Whatever the bytes, the body is printable ASCII in which every quote and
// backslash begins an escape, so the log line stays one valid JSON line.
TEST(JsonString, EveryByteGivesPrintableAsciiWithoutABareQuote) {
  for (int b = 1; b < 256; ++b) {
    const std::string body = json_body(std::string(1, static_cast<char>(b)));
    for (size_t i = 0; i < body.size(); ++i) {
      const unsigned char c = static_cast<unsigned char>(body[i]);
      ASSERT_TRUE(c >= 0x20 && c <= 0x7F) << "byte " << b;
      if (c == '\\') {
        ASSERT_LT(i + 1, body.size()) << "byte " << b;
        ASSERT_NE(std::string("\"\\nrtu").find(body[i + 1]), std::string::npos) << "byte " << b;
        ++i;
      } else {
        ASSERT_NE(c, '"') << "byte " << b;
      }
    }
  }
}

// The bytes a JSON string body decodes to (the body put between quotes).
std::string decoded(const std::string& body, bool* ok = nullptr) {
  const std::string text = "\"" + body + "\"";
  size_t at = 0;
  std::string out;
  const bool read = read_json_string(text, at, out);
  if (ok != nullptr) *ok = read && at == text.size();
  return read ? out : "(refused)";
}

// Every byte written is read back as itself, but for the five bytes that
// Windows-1252 leaves undefined: the log holds U+FFFD for them, read as '?'.
TEST(JsonString, EveryByteWrittenIsReadBackAsItself) {
  const std::string undefined = "\x81\x8D\x8F\x90\x9D";
  for (int b = 1; b < 256; ++b) {
    const std::string byte(1, static_cast<char>(b));
    const bool lost = undefined.find(byte) != std::string::npos;
    EXPECT_EQ(decoded(json_body(byte)), lost ? "?" : byte) << "byte " << b;
  }
  const std::string name = "r\x80sultats \xE9t\xE9 \x93\x96\x94 \\\"x\"\n";
  EXPECT_EQ(decoded(json_body(name)), name);
}

TEST(JsonString, EscapesReadAsTheWindows1252BytesOfTheirCharacters) {
  const struct {
    const char* body;
    std::string bytes;
  } cases[] = {
      {"\\u0041\\u007a", "Az"},
      {"\\u20ac \\u20AC", "\x80 \x80"},           // the euro sign, either case of hex digit
      {"\\u00e9\\u00A0\\u00ff", "\xE9\xA0\xFF"},  // Latin-1 letters keep their value
      {"\\u0178\\u2122", "\x9F\x99"},             // the last of the table, and the trade mark
      {"\\u0080\\u009f", "??"},                   // C1 controls: no Windows-1252 character
      {"\\ufffd", "?"},                           // what the log holds for an undefined byte
      {"\\u4e2d\\u0100", "??"},                   // beyond Windows-1252
      {"\\ud83d\\ude00!", "?!"},                  // a surrogate pair is one character
      {"\\ud83dx", "?x"},                         // a lone surrogate
      {"\\/\\b\\f\\n\\r\\t\\\\\\\"", "/\b\f\n\r\t\\\""},
      {"raw \xE9 byte", "raw \xE9 byte"},  // unescaped bytes are taken as they stand
      {"", ""},
  };
  for (const auto& c : cases) {
    bool ok = false;
    EXPECT_EQ(decoded(c.body, &ok), c.bytes) << c.body;
    EXPECT_TRUE(ok) << c.body;
  }
}

TEST(JsonString, MalformedStringsAreRefused) {
  const char* const cases[] = {
      "\"no close",    "\"bad \\x escape\"", "\"short \\u12\"", "\"hex \\u12g4\"",
      "\"tab\there\"", "\"ends in \\",       "no quote\"",
  };
  for (const char* text : cases) {
    size_t at = 0;
    std::string out;
    EXPECT_FALSE(read_json_string(text, at, out)) << text;
  }
}

TEST(FlatJsonObject, ReadsTheFieldsOfALogLine) {
  std::vector<JsonField> fields;
  ASSERT_TRUE(read_flat_json_object(
      "{\"event\":\"start\", \"seed\" : 7,\t\"ok\":true,\"name\":\"r\\u20acs.txt\"}\r", fields));
  ASSERT_EQ(fields.size(), 4u);
  EXPECT_EQ(fields[0].key, "event");
  EXPECT_EQ(fields[0].value, "start");
  EXPECT_TRUE(fields[0].is_string);
  EXPECT_EQ(fields[1].value, "7");
  EXPECT_FALSE(fields[1].is_string);
  EXPECT_EQ(fields[2].value, "true");
  EXPECT_EQ(fields[3].value, "r\x80s.txt");
  ASSERT_TRUE(read_flat_json_object("  {}  ", fields));
  EXPECT_TRUE(fields.empty());
}

// Each token against the number grammar of JSON (RFC 8259, section 6).
TEST(JsonNumber, TakesTheTokensOfTheGrammarOnly) {
  const char* const numbers[] = {"0",   "-0",     "7",   "10",   "123456789012345678901",
                                 "0.5", "-1.25",  "1e5", "1E+5", "2.5e-3",
                                 "0e0", "-0.0e-0"};
  const char* const not_numbers[] = {"",     "-",  "08",  "-08",  "+1",    ".5",  "1.",
                                     "1.e5", "1e", "1e+", "0x10", "inf",   "nan", "NaN",
                                     "1_0",  " 1", "1 ",  "--1",  "1e5.5", "\xB2"};
  for (const char* text : numbers) EXPECT_TRUE(is_json_number(text)) << text;
  for (const char* text : not_numbers) EXPECT_FALSE(is_json_number(text)) << text;
}

TEST(FlatJsonObject, ARepeatedKeyTakesItsLastValue) {
  std::vector<JsonField> fields;
  ASSERT_TRUE(read_flat_json_object("{\"step\":1,\"step\":2}", fields));
  const JsonField* step = json_field_named(fields, "step");
  ASSERT_NE(step, nullptr);
  EXPECT_EQ(step->value, "2");
  EXPECT_EQ(json_field_named(fields, "phase"), nullptr);
}

TEST(FlatJsonObject, AnythingButOneFlatObjectIsRefused) {
  const char* const cases[] = {
      "",
      "[1,2]",
      "{\"a\":1",
      "{\"a\":1,}",
      "{\"a\" 1}",
      "{a:1}",
      "{\"a\":[1,2]}",
      "{\"a\":{\"b\":1}}",
      "{\"a\":}",
      "{\"a\":1} x",
      "{\"a\":1}{\"b\":2}",
      "{\"a\":\"no close}",
      "{\"a\":1 2}",
      "{\"a\":08}",
      "{\"a\":nan}",
      "{\"a\":Infinity}",
      "{\"a\":True}",
      "{\"a\":undefined}",
  };
  std::vector<JsonField> fields;
  for (const char* line : cases) EXPECT_FALSE(read_flat_json_object(line, fields)) << line;
}

}  // namespace
}  // namespace ondara

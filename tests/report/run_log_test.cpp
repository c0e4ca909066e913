#include "report/run_log.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "support/memory_stream.h"
#include "support/scoped_temp_dir.h"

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

TEST(RunLog, ChampionLineCarriesTheListingAsAJsonString) {
  testing::ScopedTempDir dir;
  const std::string path = dir.file("log.jsonl");
  {
    RunLog log;
    ASSERT_TRUE(log.open(path.c_str()));
    log.champion(12, 3, "mutate", 2, 0.1f, 2, "float fSerVivo(float X)\n{\n\"q\"\\\n}");
    log.stopped(40, "SIGINT");
  }
  EXPECT_EQ(testing::read_bytes(path),
            "{\"event\":\"champion\",\"step\":12,\"slot\":3,\"variation\":\"mutate\",\"phase\":2,"
            "\"error\":0.100000001,\"instructions\":2,"
            "\"source\":\"float fSerVivo(float X)\\n{\\n\\\"q\\\"\\\\\\n}\"}\n"
            "{\"event\":\"stopped\",\"step\":40,\"reason\":\"SIGINT\"}\n");
}

}  // namespace
}  // namespace ondara

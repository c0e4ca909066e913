/*
 * Exercises read_configuration end to end: each test writes bytes to a path in a temporary folder,
 * reads them into a record, and checks the return code and mostly also the report of what was
 * found. Records start from sentinel(), whose values no input sets, and expect_same compares them
 * field by field, so a field touched by mistake shows up as well as one that was missed. The small
 * text cases sit in a table run by one loop. Separate tests cover a complete file, a byte-order
 * mark, paths that cannot be opened and the size limit.
 */
#include "config/config_reader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "support/example_configuration.h"
#include "support/program_run.h"
#include "support/scoped_temp_dir.h"

namespace ondara {
namespace {

using testing::read_bytes;
using testing::ScopedTempDir;
using testing::write_bytes;

// Values that no case sets, so that "sets nothing" is visible.
ParameterSet sentinel() {
  ParameterSet p;
  // A new integer field of the record belongs in this list and in expect_same. Left out here it
  // does not get the marker value, and left out there no test notices when it is wrong.
  int32_t* integers[] = {&p.iPosibIf,    &p.iPosibSet,   &p.iPosW,   &p.iPosX,   &p.iPosY,
                         &p.iPosZ,       &p.iPosIg,      &p.iPosMay, &p.iPosMen, &p.iPosDif,
                         &p.iLongExpr,   &p.iPosibX,     &p.iPosibP, &p.iPosibN, &p.iNumCiclos,
                         &p.iNumInstMin, &p.iNumInstMax, &p.iXini,   &p.iXfin};
  for (int32_t* field : integers) *field = -7;
  p.fMaximoError = -7.5f;
  std::strcpy(p.sAmbiente, "unset");
  std::strcpy(p.sArchResult, "unset");
  return p;
}

// Copies the object representation, which is well defined where a pointer cast would break the
// aliasing rules. Comparing bits is stricter than ==: 0.0 and -0.0 differ, and a NaN equals itself
// when its bits match.
uint32_t bits_of(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

// Compares every field; floats by their bits.
void expect_same(const ParameterSet& actual, const ParameterSet& expected) {
  // The EXPECT forms do not stop at the first mismatch, so one run lists every field that differs.
  EXPECT_EQ(actual.iPosibIf, expected.iPosibIf);
  EXPECT_EQ(actual.iPosibSet, expected.iPosibSet);
  EXPECT_EQ(actual.iPosW, expected.iPosW);
  EXPECT_EQ(actual.iPosX, expected.iPosX);
  EXPECT_EQ(actual.iPosY, expected.iPosY);
  EXPECT_EQ(actual.iPosZ, expected.iPosZ);
  EXPECT_EQ(actual.iPosIg, expected.iPosIg);
  EXPECT_EQ(actual.iPosMay, expected.iPosMay);
  EXPECT_EQ(actual.iPosMen, expected.iPosMen);
  EXPECT_EQ(actual.iPosDif, expected.iPosDif);
  EXPECT_EQ(actual.iLongExpr, expected.iLongExpr);
  EXPECT_EQ(actual.iPosibX, expected.iPosibX);
  EXPECT_EQ(actual.iPosibP, expected.iPosibP);
  EXPECT_EQ(actual.iPosibN, expected.iPosibN);
  EXPECT_EQ(actual.iNumCiclos, expected.iNumCiclos);
  EXPECT_EQ(actual.iNumInstMin, expected.iNumInstMin);
  EXPECT_EQ(actual.iNumInstMax, expected.iNumInstMax);
  EXPECT_EQ(bits_of(actual.fMaximoError), bits_of(expected.fMaximoError));
  // Only the text up to the terminator counts. After "x;y" is copied over "unset", the old 't'
  // still lies behind the terminator, and that must not make two records differ.
  EXPECT_STREQ(actual.sAmbiente, expected.sAmbiente);
  EXPECT_EQ(actual.iXini, expected.iXini);
  EXPECT_EQ(actual.iXfin, expected.iXfin);
  EXPECT_STREQ(actual.sArchResult, expected.sArchResult);
}

// Translates a key name into its position in kParameterKeys, which is also the index into the
// report's arrays. An unknown name marks the test as failed but still returns 0, so the caller's
// array accesses stay in range.
int index_of(const char* key) {
  for (int i = 0; i < kParameterCount; ++i) {
    if (std::strcmp(kParameterKeys[i].name, key) == 0) return i;
  }
  ADD_FAILURE() << "unknown key " << key;
  return 0;
}

struct Presence {
  const char* key;
  int line;         // 1-based line of the last occurrence
  std::string raw;  // cleaned value text
};

struct Case {
  const char* name;
  std::string content;
  // A plain function pointer, so the lambdas in the table cannot capture. Whatever they need must
  // be a constant or a literal.
  void (*expect)(ParameterSet&);  // applied to the sentinel to give the expected record
  std::vector<Presence> present;  // every key the file sets, nothing else
  std::vector<int> lines_without_semicolon;
};

// With the 16 characters of "iNumCiclos = 42;" in front, the line reaches 316 characters, past the
// 296 named in that case.
const std::string kLongComment(300, 'c');
// Must have at least kAmbienteStorage - 1 characters, because the case using it expects the field
// to be filled to that length with 'x'.
const std::string kLongValue(350, 'x');

// Each entry gives the name, the file content, the changes to the sentinel, the keys reported, and
// the lines recorded as lacking a semicolon. A key with an unusable value still counts as present,
// so it appears among the reported keys although the number became 0.
std::vector<Case> cases() {
  return {
      {"comment after the last semicolon is dropped",
       "iPosibIf = 30; some comment\n",
       [](ParameterSet& p) { p.iPosibIf = 30; },
       {{"iPosibIf", 1, "30"}},
       {}},
      {"a line starting with a semicolon sets nothing",
       "; iPosibIf = 30;\n;\n",
       [](ParameterSet&) {},
       {},
       {}},
      {"spaces inside a text value are removed",
       "sArchResult = mis resultados.txt;\n",
       [](ParameterSet& p) { std::strcpy(p.sArchResult, "misresultados.txt"); },
       {{"sArchResult", 1, "misresultados.txt"}},
       {}},
      {"spaces inside a number are removed before converting",
       "iNumCiclos = 1 000;\n",
       [](ParameterSet& p) { p.iNumCiclos = 1000; },
       {{"iNumCiclos", 1, "1000"}},
       {}},
      {"keys are case-sensitive and must match whole",
       "ipOSIBIF = 30;\niPosibIf2 = 30;\nPosibIf = 30;\n",
       [](ParameterSet&) {},
       {},
       {}},
      {"a tab before the equals sign stays in the key",
       "iPosibIf\t= 30;\n",
       [](ParameterSet&) {},
       {},
       {}},
      {"a line without equals sign sets nothing",
       "iPosibIf 30;\niPosibIf;\n",
       [](ParameterSet&) {},
       {},
       {}},
      {"an empty integer value gives 0",
       "iPosibIf = ;\n",
       [](ParameterSet& p) { p.iPosibIf = 0; },
       {{"iPosibIf", 1, ""}},
       {}},
      {"integer reading stops at the first non-digit",
       "iPosibIf = 12abc;\niPosW = abc;\n",
       [](ParameterSet& p) {
         p.iPosibIf = 12;
         // No digit at all converts to 0 and not to "left alone": the sentinel's -7 is
         // overwritten.
         p.iPosW = 0;
       },
       {{"iPosibIf", 1, "12abc"}, {"iPosW", 2, "abc"}},
       {}},
      {"signed integers",
       "iXini = -5;\niXfin = +7;\n",
       [](ParameterSet& p) {
         p.iXini = -5;
         // The sign is consumed by the conversion, but the raw text in the report keeps it as
         // "+7".
         p.iXfin = 7;
       },
       {{"iXini", 1, "-5"}, {"iXfin", 2, "+7"}},
       {}},
      {"integers beyond 32 bits are clamped",
       "iNumCiclos = 99999999999;\niPosibN = -99999999999;\n",
       [](ParameterSet& p) {
         // 99999999999 lies above 2147483647 and its negative below -2147483648, so each sticks at
         // the nearer end and does not wrap around.
         p.iNumCiclos = INT32_MAX;
         p.iPosibN = INT32_MIN;
       },
       {{"iNumCiclos", 1, "99999999999"}, {"iPosibN", 2, "-99999999999"}},
       {}},
      {"a value runs to the last semicolon",
       "sAmbiente = x;y;\n",
       [](ParameterSet& p) { std::strcpy(p.sAmbiente, "x;y"); },
       {{"sAmbiente", 1, "x;y"}},
       {}},
      {"a value may contain an equals sign",
       "sAmbiente = a=b;\n",
       [](ParameterSet& p) { std::strcpy(p.sAmbiente, "a=b"); },
       {{"sAmbiente", 1, "a=b"}},
       {}},
      {"a float value is rounded to single precision",
       "fMaximoError = 0.1;\n",
       // 0.1 rounded to the nearest float: 0x3DCCCCCD = 0.100000001490116...
       [](ParameterSet& p) { p.fMaximoError = 0.100000001490116119384765625f; },
       {{"fMaximoError", 1, "0.1"}},
       {}},
      {"a float value with an exponent",
       "fMaximoError = 2.5e1;\n",
       [](ParameterSet& p) { p.fMaximoError = 25.0f; },
       {{"fMaximoError", 1, "2.5e1"}},
       {}},
      {"a repeated key takes the later line",
       "iXfin = 3;\niPosX = 1;\niXfin = 9;\n",
       [](ParameterSet& p) {
         p.iXfin = 9;
         p.iPosX = 1;
       },
       {{"iXfin", 3, "9"}, {"iPosX", 2, "1"}},
       {}},
      {"the last line needs no line end",
       "iXini = 4;\niXfin = 7;",
       [](ParameterSet& p) {
         p.iXini = 4;
         p.iXfin = 7;
       },
       {{"iXini", 1, "4"}, {"iXfin", 2, "7"}},
       {}},
      {"a line longer than 296 characters is read as one line",
       "iNumCiclos = 42;" + kLongComment + "\niXfin = 7;\n",
       [](ParameterSet& p) {
         p.iNumCiclos = 42;
         p.iXfin = 7;
       },
       {{"iNumCiclos", 1, "42"}, {"iXfin", 2, "7"}},
       {}},
      {"a text longer than its field is cut, the report keeps it whole",
       "sAmbiente = " + kLongValue + ";\n",
       [](ParameterSet& p) {
         // One byte of the field is kept for the terminator, so kAmbienteStorage - 1 characters
         // survive, while the report still holds all 350.
         std::memset(p.sAmbiente, 'x', kAmbienteStorage - 1);
         p.sAmbiente[kAmbienteStorage - 1] = '\0';
       },
       {{"sAmbiente", 1, kLongValue}},
       {}},
      {"Windows line ends: the carriage return after the semicolon is dropped",
       "iPosW = 25;\r\nsAmbiente = x\r;\r\n",
       [](ParameterSet& p) {
         p.iPosW = 25;
         // Position decides: the carriage return after the last semicolon goes away with the
         // comment text, but the one before it is part of the value and stays.
         std::strcpy(p.sAmbiente, "x\r");
       },
       {{"iPosW", 1, "25"}, {"sAmbiente", 2, "x\r"}},
       {}},
      {"lines without any semicolon set nothing and are recorded",
       "no semicolon here\n\n   \t\r\niPosX = 3;\niPosY = 5\n",
       [](ParameterSet& p) { p.iPosX = 3; },
       {{"iPosX", 4, "3"}},
       {1, 5}},
      {"an empty file sets nothing", "", [](ParameterSet&) {}, {}, {}},
  };
}

// All cases reuse one path, while the record, the report and the console stream are made anew for
// each, so no case can lean on the result of the one before.
TEST(ConfigReader, LinesAreCleanedSplitAndConverted) {
  ScopedTempDir dir;
  const std::string path = dir.file(kConfigFileName);
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    write_bytes(path, c.content);
    ParameterSet params = sentinel();
    ConfigReadReport report;
    report.lines_without_semicolon.push_back(99);  // stale content must go
    std::FILE* console = std::tmpfile();
    ASSERT_NE(console, nullptr);
    EXPECT_EQ(read_configuration(path.c_str(), params, console, &report), 0);
    // The stream starts at position 0 and any output moves it, so the position alone shows that
    // nothing was written.
    EXPECT_EQ(std::ftell(console), 0L) << "nothing is printed on success";
    std::fclose(console);

    ParameterSet expected = sentinel();
    c.expect(expected);
    expect_same(params, expected);

    // Starts all false, so a key that the case does not list is expected to be absent.
    bool expected_present[kParameterCount] = {};
    for (const Presence& presence : c.present) {
      const int i = index_of(presence.key);
      expected_present[i] = true;
      EXPECT_EQ(report.line_of[i], presence.line) << presence.key;
      EXPECT_EQ(report.raw_value[i], presence.raw) << presence.key;
    }
    for (int i = 0; i < kParameterCount; ++i) {
      // Checked for the whole table of keys, which catches a key reported without being set as
      // well as one that was lost.
      EXPECT_EQ(report.present[i], expected_present[i]) << kParameterKeys[i].name;
    }
    EXPECT_EQ(report.lines_without_semicolon, c.lines_without_semicolon);
  }
}

// The complete example file: every key present once, in field order after a
// comment line.
TEST(ConfigReader, ReadsTheCompleteExampleFile) {
  ScopedTempDir dir;
  const std::string path = dir.file(kConfigFileName);
  write_bytes(path,
              "; settings of one run\n"
              "iPosibIf = 30;      share of conditional instructions\n"
              "iPosibSet = 70;\n"
              "iPosW = 25;\n"
              "iPosX = 25;\n"
              "iPosY = 25;\n"
              "iPosZ = 25;\n"
              "iPosIg = 25;\n"
              "iPosMay = 25;\n"
              "iPosMen = 25;\n"
              "iPosDif = 25;\n"
              "iLongExpr = 4;\n"
              "iPosibX = 40;\n"
              "iPosibP = 20;\n"
              "iPosibN = 40;\n"
              "iNumCiclos = 200;\n"
              "iNumInstMin = 1;\n"
              "iNumInstMax = 10;\n"
              "fMaximoError = 5.0;\n"
              "sAmbiente = x * x + 2;\n"
              "iXini = 0;\n"
              "iXfin = 10;\n"
              "sArchResult = resultados.txt;\n");
  ParameterSet params = sentinel();
  ConfigReadReport report;
  ASSERT_EQ(read_configuration(path.c_str(), params, stdout, &report), 0);

  const ParameterSet expected = testing::example_parameters();
  expect_same(params, expected);

  for (int i = 0; i < kParameterCount; ++i) {
    EXPECT_TRUE(report.present[i]) << kParameterKeys[i].name;
    EXPECT_EQ(report.line_of[i], i + 2) << kParameterKeys[i].name;
  }
  // The opening comment line contains a semicolon itself, so it is not recorded here.
  EXPECT_TRUE(report.lines_without_semicolon.empty());
}

// A UTF-8 byte-order mark at the very start (some editors write one) is no
// part of the first key; the same bytes anywhere else are kept.
TEST(ConfigReader, SkipsAByteOrderMarkAtTheStart) {
  ScopedTempDir dir;
  const std::string path = dir.file(kConfigFileName);
  // The example without its first line, a comment: the mark is before a key.
  std::string text = testing::example_configuration_with({});
  // Without a line end, find gives npos, npos + 1 wraps to 0 and nothing is erased; the check that
  // follows then stops the test unless the text already starts with the key.
  text.erase(0, text.find('\n') + 1);
  ASSERT_EQ(text.rfind("iPosibIf", 0), 0u);
  write_bytes(path, "\xEF\xBB\xBF" + text);
  ParameterSet params = sentinel();
  ConfigReadReport report;
  ASSERT_EQ(read_configuration(path.c_str(), params, stdout, &report), 0);
  expect_same(params, testing::example_parameters());
  for (int i = 0; i < kParameterCount; ++i)
    EXPECT_TRUE(report.present[i]) << kParameterKeys[i].name;

  write_bytes(path, "\n\xEF\xBB\xBF" + text);
  // Only the record is reset. The report still says the first key is present from the previous
  // read, so the last check also needs the reader to clear old results.
  params = sentinel();
  ASSERT_EQ(read_configuration(path.c_str(), params, stdout, &report), 0);
  EXPECT_FALSE(report.present[0]) << "a mark after the first line is part of its key";
}

// A file that cannot be opened for update: the one message, in Windows-1252,
// and -1, with the record untouched.
TEST(ConfigReader, UnopenableFilePrintsTheMessageAndLeavesTheRecord) {
  ScopedTempDir dir;
  ASSERT_TRUE(std::filesystem::create_directory(dir.file("folder.ini")));
  const std::string missing = dir.file(kConfigFileName);
  const std::string folder = dir.file("folder.ini");  // fails for root too
  for (const std::string& path : {missing, folder}) {
    SCOPED_TRACE(path);
    std::FILE* console = std::tmpfile();
    ASSERT_NE(console, nullptr);
    ParameterSet params = sentinel();
    ConfigReadReport report;
    EXPECT_EQ(read_configuration(path.c_str(), params, console, &report), -1);
    expect_same(params, sentinel());
    for (int i = 0; i < kParameterCount; ++i) EXPECT_FALSE(report.present[i]);

    // Besides going back to the start, this is the repositioning that C requires between writing
    // to a stream and reading from it.
    std::rewind(console);
    char printed[200] = {};
    const size_t length = std::fread(printed, 1, sizeof printed - 1, console);
    std::fclose(console);
    const std::string message(printed, length);
    // The same text is expected for both paths, so the file name in it is fixed and not taken from
    // the argument.
    EXPECT_EQ(message, std::string("Error al tratar de abrir archivo de inicializaci") + '\xF3' +
                           "n Ondara16.ini\n");
    // In UTF-8 the accented letter would take two bytes and the total would be 65.
    EXPECT_EQ(message.size(), 64u);  // one byte for the accented letter
  }
  EXPECT_TRUE(std::filesystem::is_directory(folder));
  EXPECT_EQ(read_bytes(missing), "");
  // Needed beside the check above, since an empty file would also read as "".
  EXPECT_FALSE(std::filesystem::exists(missing)) << "the reader never creates the file";
}

// A file of exactly the limit is read whole, its last line included; one
// byte more is refused, whether the byte ends a line or lies inside one.
TEST(ConfigReader, ReadsUpToOneMegabyteAndRefusesMore) {
  ScopedTempDir dir;
  const std::string path = dir.file(kConfigFileName);
  const std::string last = "iNumCiclos = 321;\n";
  struct Case {
    size_t size;
    // The byte placed between the filler and the last line. "\n" leaves the setting on a line of
    // its own; "x" joins it to the filler.
    const char* tail;
    int result;
  };
  const Case cases[] = {
      {kMaxConfigurationBytes, "\n", kConfigRead},
      {kMaxConfigurationBytes + 1, "\n", kConfigTooLarge},
      {kMaxConfigurationBytes + 1, "x", kConfigTooLarge},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    // Leaves room for the tail byte and the 18 bytes of the last line, so the total is exactly the
    // wanted size. The filler starts with a semicolon and therefore sets nothing.
    std::string content(c.size - last.size() - 1, ';');
    content += c.tail;
    content += last;
    write_bytes(path, content);
    ParameterSet params = sentinel();
    EXPECT_EQ(read_configuration(path.c_str(), params, nullptr), c.result);
    // A refused file must leave the sentinel's -7, even though the setting stands complete at its
    // end.
    EXPECT_EQ(params.iNumCiclos, c.result == kConfigRead ? 321 : -7);
  }
}

}  // namespace
}  // namespace ondara

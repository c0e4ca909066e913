// ondara16 events and ondara16 settings, the CSV that other programs (the
// plot tool) read instead of parsing logs and configurations themselves.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/program_run.h"
#include "support/scoped_temp_dir.h"

namespace ondara {
namespace {

namespace fs = std::filesystem;
using testing::read_bytes;
using testing::write_bytes;

// Runs the program in a temporary folder and compares its exit code, standard output and standard
// error with literal text. Input files are written first, under the relative names that the
// command words use. The events tests turn a log into rows or expect a refusal; the settings tests
// do the same for a log's start line and for a configuration, sharing one list of expected values.
// Under this locale the messages are Spanish with one byte per accented letter, hence escapes such
// as \xED.
constexpr const char* kCLocale = "LC_ALL=C LANGUAGE=";

// A log of a run stopped by SIGTERM at step 20, resumed from the checkpoint
// of step 12 (the champion of step 15 logged twice), then completed; its
// last line is cut.
const char* const kLog =
    "{\"event\":\"start\",\"version\":\"1.0.0\",\"seeding\":\"seeded\",\"seed\":4,\"threads\":2,"
    "\"iPosibIf\":30}\n"
    "{\"event\":\"champion\",\"step\":3,\"slot\":1,\"variation\":\"fresh\",\"phase\":2,"
    "\"error\":7.25,\"instructions\":1,\"source\":\"1: Y = X;\\n\"}\n"
    "{\"event\":\"champion\",\"step\":15,\"slot\":1,\"variation\":\"body\",\"phase\":0,"
    "\"error\":1.5e-07,\"instructions\":2,\"source\":\"a \\\"b\\\", c\"}\n"
    "{\"event\":\"stopped\",\"step\":20,\"reason\":\"SIGTERM\"}\n"
    "{\"event\":\"start\",\"version\":\"1.0.0\",\"seeding\":\"seeded\",\"seed\":4,\"threads\":1,"
    "\"iPosibIf\":30}\n"
    "{\"event\":\"resumed\",\"step\":12}\n"
    "{\"event\":\"champion\",\"step\":15,\"slot\":1,\"variation\":\"body\",\"phase\":0,"
    "\"error\":1.5e-07,\"instructions\":2}\n"
    "{\"event\":\"complete\",\"step\":30}\n"
    "{\"event\":\"champion\",\"st";

TEST(EventsCommand, WritesTheEventsOfTheUninterruptedRun) {
  testing::ScopedTempDir dir;
  write_bytes(dir.file("run.jsonl"), kLog);
  const auto run = testing::run_program_in(dir.path(), kCLocale, "events run.jsonl");
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out,
            "line,event,step,phase,error,instructions,reason,source\n"
            "1,start,,,,,,\n"
            "2,champion,3,2,7.25,1,,\"1: Y = X;\n\"\n"
            "7,champion,15,0,1.5e-07,2,,\n"
            "8,complete,30,,,,,\n");
  // A cut last line is only a warning, and the exit code stays 0. The literal is split after \xED
  // because a hex escape takes in every hex digit that follows, and the d of the next piece is
  // one.
  EXPECT_EQ(run.err,
            "ondara16 events: 'run.jsonl': la \xFAltima l\xEDnea est\xE1 incompleta y no se ha "
            "le\xED"
            "do\n");
}

// A phase of 08 is not JSON, which allows no leading zero. An error of 1e99 fits a double but
// exceeds the float limit of about 3.4e38, and must count as not finite.
TEST(EventsCommand, RefusesWhatEveryReaderRefuses) {
  const struct {
    const char* words;
    // Null when the row needs no log; otherwise the text is written to bad.jsonl, so the words
    // must name that file.
    const char* log;
    int exit_code;
    const char* err;
  } cases[] = {
      {"events bad.jsonl", "{\"event\":\"champion\",\"step\":1,\"phase\":08}\n", 2,
       "ondara16 events: 'bad.jsonl', l\xEDnea 1: no es un objeto JSON de un evento del "
       "registro\n"},
      {"events bad.jsonl", "{\"event\":\"note\",\"step\":1}\n", 2,
       "ondara16 events: 'bad.jsonl', l\xEDnea 1: es un evento desconocido\n"},
      {"events bad.jsonl",
       "{\"event\":\"champion\",\"step\":1,\"phase\":1,\"error\":1e99,\"instructions\":1}\n", 2,
       "ondara16 events: 'bad.jsonl', l\xEDnea 1: es un campe\xF3n sin \"error\" finito\n"},
      {"events missing.jsonl", nullptr, 2,
       "ondara16 events: no se puede leer 'missing.jsonl': no existe (No such file or "
       "directory)\n"},
      {"events /dev/zero", nullptr, 2,
       "ondara16 events: no se puede leer '/dev/zero': no es un archivo normal\n"},
      {"events", nullptr, 2,
       "ondara16 events: necesita un REGISTRO (pruebe ondara16 events --help)\n"},
      {"events a.jsonl b.jsonl", nullptr, 2,
       "ondara16 events: un solo REGISTRO, no 'a.jsonl' y 'b.jsonl'\n"},
  };
  for (const auto& c : cases) {
    testing::ScopedTempDir dir;
    if (c.log != nullptr) write_bytes(dir.file("bad.jsonl"), c.log);
    const auto run = testing::run_program_in(dir.path(), kCLocale, c.words);
    EXPECT_EQ(run.exit_code, c.exit_code) << c.words;
    EXPECT_EQ(run.err, c.err) << c.words;
    // Even a header line printed before the refusal would fail here.
    EXPECT_EQ(run.out, "") << c.words;
  }
}

// The example configuration's values, written out by hand as its start
// line writes them.
const char* const kExampleValues =
    "iPosibIf,30\niPosibSet,70\niPosW,25\niPosX,25\niPosY,25\niPosZ,25\niPosIg,25\n"
    "iPosMay,25\niPosMen,25\niPosDif,25\niLongExpr,4\niPosibX,40\niPosibP,20\niPosibN,40\n"
    "iNumCiclos,200\niNumInstMin,1\niNumInstMax,10\nfMaximoError,5\nsAmbiente,x*x+2\n"
    "iXini,0\niXfin,10\nsArchResult,resultados.txt\n";

TEST(SettingsCommand, WritesTheValuesOfALogOrOfTheConfiguration) {
  testing::ScopedTempDir dir;
  fs::copy_file(fs::path(ONDARA16_SOURCE_DIR) / "examples" / "Ondara16.ini",
                dir.path() / "Ondara16.ini");
  const auto configured = testing::run_program_in(dir.path(), kCLocale, "settings");
  EXPECT_EQ(configured.exit_code, 0) << configured.err;
  EXPECT_EQ(configured.out, std::string("key,value\n") + kExampleValues);

  // The run's own start line, whatever the configuration file says now.
  const auto search =
      testing::run_program_in(dir.path(), kCLocale, "--seed 2 --max-steps 50 --log run.jsonl");
  ASSERT_EQ(search.exit_code, 3) << search.err;
  // The example's value is 5, so a command that read this file instead of the log would print 1
  // and fail below.
  write_bytes(dir.file("Ondara16.ini"), "fMaximoError = 1;\n");
  const auto logged = testing::run_program_in(dir.path(), kCLocale, "settings run.jsonl");
  EXPECT_EQ(logged.exit_code, 0) << logged.err;
  EXPECT_EQ(logged.out, std::string("key,value\nversion,") + ONDARA16_VERSION +
                            "\nseeding,seeded\nseed,2\nthreads,1\n" + kExampleValues);

  // A log without a start line: the configuration file's values.
  write_bytes(dir.file("old.jsonl"), "{\"event\":\"complete\",\"step\":4}\n");
  // The appended assignment must win over resultados.txt. Its comma and quotes force CSV quoting:
  // a,"b".txt becomes "a,""b"".txt".
  write_bytes(dir.file("other.ini"),
              read_bytes((fs::path(ONDARA16_SOURCE_DIR) / "examples" / "Ondara16.ini").string()) +
                  "sArchResult = a,\"b\".txt;\n");
  const auto old =
      testing::run_program_in(dir.path(), kCLocale, "settings --config other.ini old.jsonl");
  EXPECT_EQ(old.exit_code, 0) << old.err;
  EXPECT_NE(old.out.find("\nsArchResult,\"a,\"\"b\"\".txt\"\n"), std::string::npos) << old.out;
}

// A bad log or bad usage exits with 2, an unusable configuration with 10. In the last row neither
// a.ini nor b.ini exists, so the conflict must be reported before either is opened.
TEST(SettingsCommand, RefusesAStartLineOrAConfigurationNotAsTheProgramWritesIt) {
  const struct {
    const char* words;
    const char* file;  // written as bad.jsonl or bad.ini
    const char* text;
    int exit_code;
    const char* err;  // its beginning
  } cases[] = {
      {"settings bad.jsonl", "bad.jsonl", "{\"event\":\"start\",\"seed\":1,\"iPosibIf\":\"30\"}\n",
       2,
       "ondara16 settings: 'bad.jsonl', l\xEDnea 1: la l\xEDnea de inicio no da iPosibIf como lo "
       "escribe el programa\n"},
      {"settings --config bad.ini", "bad.ini", "iNumCiclos = -3;\n", 10, "bad.ini: "},
      {"settings --config missing.ini", nullptr, nullptr, 10,
       "ondara16 settings: no se puede abrir la configuraci\xF3n 'missing.ini'"},
      {"settings --config a.ini --config b.ini", nullptr, nullptr, 2,
       "ondara16 settings: --config se ha dado dos veces con valores distintos ('a.ini' y "
       "'b.ini'); d\xE9lo una sola vez\n"},
  };
  for (const auto& c : cases) {
    testing::ScopedTempDir dir;
    if (c.file != nullptr) write_bytes(dir.file(c.file), c.text);
    const auto run = testing::run_program_in(dir.path(), kCLocale, c.words);
    EXPECT_EQ(run.exit_code, c.exit_code) << c.words;
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test.
    EXPECT_EQ(run.err.rfind(c.err, 0), 0u) << c.words << ": " << run.err;
    EXPECT_EQ(run.out, "") << c.words;
  }
}

}  // namespace
}  // namespace ondara

// The language and character set of the program's messages as the locale
// asks for them: Spanish by default, in Windows-1252 under the C and POSIX
// locales (the bytes the program always printed) and in UTF-8 under a UTF-8
// locale; English when LANGUAGE asks for it under a locale other than C.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/program_run.h"
#include "support/scoped_temp_dir.h"

namespace ondara::testing {
namespace {

struct LanguageCase {
  const char* name;
  const char* env;          // arguments of env(1)
  const char* one_problem;  // the closing line for a configuration with one problem
  const char* two_problems;
};

constexpr const char kSpanish1252One[] =
    "ondara16: la configuraci\xF3n tiene 1 problema; no se ha buscado nada y el archivo de "
    "resultados no se ha tocado\n";
constexpr const char kSpanish1252Two[] =
    "ondara16: la configuraci\xF3n tiene 2 problemas; no se ha buscado nada y el archivo de "
    "resultados no se ha tocado\n";
constexpr const char kSpanishUtf8One[] =
    "ondara16: la configuraci\xC3\xB3n tiene 1 problema; no se ha buscado nada y el archivo de "
    "resultados no se ha tocado\n";
constexpr const char kSpanishUtf8Two[] =
    "ondara16: la configuraci\xC3\xB3n tiene 2 problemas; no se ha buscado nada y el archivo de "
    "resultados no se ha tocado\n";
constexpr const char kEnglishOne[] =
    "ondara16: the configuration has 1 problem; nothing was searched and the results file was "
    "not touched\n";
constexpr const char kEnglishTwo[] =
    "ondara16: the configuration has 2 problems; nothing was searched and the results file was "
    "not touched\n";

const LanguageCase kLanguageCases[] = {
    {"C", "-u LANGUAGE LC_ALL=C", kSpanish1252One, kSpanish1252Two},
    // glibc ignores LANGUAGE under the plain C locale.
    {"PosixIgnoresLanguage", "LC_ALL=POSIX LANGUAGE=en", kSpanish1252One, kSpanish1252Two},
    {"Utf8Default", "-u LANGUAGE -u LC_ALL LANG=C.UTF-8", kSpanishUtf8One, kSpanishUtf8Two},
    {"Utf8Spanish", "LC_ALL=C.UTF-8 LANGUAGE=es", kSpanishUtf8One, kSpanishUtf8Two},
    {"Utf8English", "LC_ALL=C.UTF-8 LANGUAGE=en", kEnglishOne, kEnglishTwo},
    {"Utf8EnglishVariant", "LC_ALL=C.UTF-8 LANGUAGE=en_GB:fr", kEnglishOne, kEnglishTwo},
    // A language without a catalog falls back to Spanish in the locale's
    // character set, never to raw Windows-1252 on a UTF-8 terminal.
    {"Utf8UnknownLanguage", "LC_ALL=C.UTF-8 LANGUAGE=fr", kSpanishUtf8One, kSpanishUtf8Two},
    // A UTF-8 locale named by LANG gives its language and UTF-8 whether or
    // not the system has its locale data.
    {"LangEnglishUtf8", "-u LC_ALL -u LANGUAGE LANG=en_US.UTF-8", kEnglishOne, kEnglishTwo},
    {"LangGermanUtf8", "-u LC_ALL -u LANGUAGE LANG=de_DE.utf8", kSpanishUtf8One, kSpanishUtf8Two},
};

void PrintTo(const LanguageCase& c, std::ostream* out) {
  *out << c.env;
}

class MessageLanguage : public ::testing::TestWithParam<LanguageCase> {};

TEST_P(MessageLanguage, ConfigurationRefusalFollowsTheLocale) {
  ONDARA16_SKIP_WITHOUT_CATALOGS();
  const LanguageCase& c = GetParam();
  ScopedTempDir dir;
  write_bytes(dir.file("Ondara16.ini"),
              example_configuration_with({{"iPosibIf = 30", "iPosibIf = 300"}}));
  ProgramOutput run = run_program_in(dir.path(), c.env, "--seed 1");
  EXPECT_EQ(run.exit_code, 1);
  ASSERT_GE(run.err.size(), std::string(c.one_problem).size());
  EXPECT_EQ(run.err.substr(run.err.size() - std::string(c.one_problem).size()), c.one_problem);

  write_bytes(dir.file("Ondara16.ini"),
              example_configuration_with(
                  {{"iPosibIf = 30", "iPosibIf = 300"}, {"iPosW = 25", "iPosW = -1"}}));
  run = run_program_in(dir.path(), c.env, "--seed 1");
  EXPECT_EQ(run.exit_code, 1);
  ASSERT_GE(run.err.size(), std::string(c.two_problems).size());
  EXPECT_EQ(run.err.substr(run.err.size() - std::string(c.two_problems).size()), c.two_problems);
}

INSTANTIATE_TEST_SUITE_P(Locales, MessageLanguage, ::testing::ValuesIn(kLanguageCases),
                         [](const ::testing::TestParamInfo<LanguageCase>& info) {
                           return std::string(info.param.name);
                         });

// Without the catalogs (a program copied on its own, a build without the
// gettext tools) the messages are Spanish, still in the character set of
// the terminal: UTF-8 under a UTF-8 character type, also when messages are
// asked in C; the Windows-1252 bytes under C.
TEST(MessageLanguage, WithoutCatalogsSpanishInTheTerminalsCharacterSet) {
  ScopedTempDir no_catalogs;
  const struct {
    const char* env;
    const char* closing;
  } cases[] = {
      {"-u LANGUAGE LC_ALL=C", kSpanish1252One},
      {"-u LANGUAGE -u LC_ALL LANG=C.UTF-8", kSpanishUtf8One},
      {"LC_ALL=C.UTF-8 LANGUAGE=en", kSpanishUtf8One},
      {"-u LANGUAGE -u LC_ALL LANG=C.UTF-8 LC_MESSAGES=C", kSpanishUtf8One},
      {"-u LANGUAGE -u LC_ALL LANG=en_US.UTF-8", kSpanishUtf8One},
  };
  for (const auto& c : cases) {
    ScopedTempDir dir;
    write_bytes(dir.file("Ondara16.ini"),
                example_configuration_with({{"iPosibIf = 30", "iPosibIf = 300"}}));
    const std::string env =
        std::string(c.env) + " ONDARA16_LOCALEDIR=" + no_catalogs.path().string();
    const ProgramOutput run = run_program_in(dir.path(), env, "--seed 1");
    EXPECT_EQ(run.exit_code, 1) << c.env;
    ASSERT_GE(run.err.size(), std::string(c.closing).size()) << c.env;
    EXPECT_EQ(run.err.substr(run.err.size() - std::string(c.closing).size()), c.closing) << c.env;
  }
}

// The messages of the configuration check carry accents and the inverted
// question mark: one byte each in Windows-1252, two in UTF-8.
TEST(MessageLanguage, ValueAndKeyMessagesInEachLanguageAndCharacterSet) {
  ONDARA16_SKIP_WITHOUT_CATALOGS();
  const struct {
    const char* env;
    const char* comma;
    const char* misspelt;
  } cases[] = {
      {"LC_ALL=C", "fMaximoError = 0,5 (l\xEDnea 19): la coma no separa decimales",
       "l\xEDnea 16: la clave iNumCilos no existe y la l\xEDnea no se ha le\xED"
       "do (\xBFquiso decir iNumCiclos?)"},
      {"-u LANGUAGE LC_ALL=C.UTF-8",
       "fMaximoError = 0,5 (l\xC3\xADnea 19): la coma no separa decimales",
       "l\xC3\xADnea 16: la clave iNumCilos no existe y la l\xC3\xADnea no se ha le\xC3\xAD"
       "do (\xC2\xBFquiso decir iNumCiclos?)"},
      {"LC_ALL=C.UTF-8 LANGUAGE=en",
       "fMaximoError = 0,5 (line 19): a comma does not separate decimals: write a decimal point, "
       "as in 0.5",
       "line 16: there is no key iNumCilos and the line was not read (did you mean iNumCiclos?)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.env);
    ScopedTempDir dir;
    write_bytes(dir.file("Ondara16.ini"),
                example_configuration_with(
                    {{"fMaximoError = 5.0", "fMaximoError = 0,5"}, {"iNumCiclos", "iNumCilos"}}));
    const ProgramOutput run = run_program_in(dir.path(), c.env, "--seed 1");
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_NE(run.err.find(c.comma), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(c.misspelt), std::string::npos) << run.err;
  }
}

// The summary of a stop, in each language and character set.
TEST(MessageLanguage, StopSummaryInEachLanguageAndCharacterSet) {
  ONDARA16_SKIP_WITHOUT_CATALOGS();
  const struct {
    const char* env;
    const char* head;
    const char* empty_phase;
  } cases[] = {
      {"LC_ALL=C", "ondara16: detenida por --max-steps tras el paso 1; 0 de 9 fases resueltas\n",
       "  fase 8: sin campe\xF3n\n"},
      {"-u LANGUAGE LC_ALL=C.UTF-8",
       "ondara16: detenida por --max-steps tras el paso 1; 0 de 9 fases resueltas\n",
       "  fase 8: sin campe\xC3\xB3n\n"},
      {"LC_ALL=C.UTF-8 LANGUAGE=en",
       "ondara16: stopped by --max-steps after step 1; 0 of 9 phases solved\n",
       "  phase 8: no champion\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.env);
    ScopedTempDir dir;
    // A cycle limit of 0 fails every run: no phase gets a champion.
    write_bytes(dir.file("Ondara16.ini"),
                example_configuration_with({{"iNumCiclos = 200", "iNumCiclos = 0"}}));
    const ProgramOutput run = run_program_in(dir.path(), c.env, "--seed 1 --max-steps 1");
    EXPECT_EQ(run.exit_code, 3);
    EXPECT_EQ(run.err.rfind(c.head, 0), 0u) << run.err;
    EXPECT_NE(run.err.find(c.empty_phase), std::string::npos) << run.err;
  }
}

// The system's reason quoted in a message is in the message's language:
// an English message never carries the Spanish text of the system's own
// catalogs (which the Spanish fallback of the language list would pick
// where the system has them installed, Debian's libc-l10n), nor those of a
// language earlier in the list that the program has no catalog for.
TEST(MessageLanguage, SystemReasonIsInTheMessagesLanguage) {
  ScopedTempDir dir;
  const ProgramOutput english =
      run_program_in(dir.path(), "LC_ALL=C.UTF-8 LANGUAGE=en", "--config missing.ini");
  EXPECT_EQ(english.exit_code, 1);
  EXPECT_NE(english.err.find("'missing.ini': it does not exist (No such file or directory)"),
            std::string::npos)
      << english.err;
  // French has no catalog of the program's, so the messages are English;
  // the system has French texts, which must not come in with them.
  const ProgramOutput fallback =
      run_program_in(dir.path(), "LC_ALL=C.UTF-8 LANGUAGE=fr:en", "--config missing.ini");
  EXPECT_NE(fallback.err.find("'missing.ini': it does not exist (No such file or directory)"),
            std::string::npos)
      << fallback.err;
}

// The fixed texts and the results file are the same bytes under every
// locale: the banner, the reader's Windows-1252 message for the default
// file, the results file of a reference run.
TEST(MessageLanguage, FixedTextsAndResultsFileDoNotDependOnTheLocale) {
  const std::filesystem::path reference =
      std::filesystem::path(ONDARA16_SOURCE_DIR) / "tests" / "e2e" / "cases" / "g-01";
  const std::string expected = read_bytes((reference / "expected" / "resultados.txt").string());
  std::string seed = read_bytes((reference / "seed").string());
  while (!seed.empty() && (seed.back() == '\n' || seed.back() == '\r')) seed.pop_back();
  std::string banner;
  for (const char* env : {"LC_ALL=C", "-u LANGUAGE LC_ALL=C.UTF-8", "LC_ALL=C.UTF-8 LANGUAGE=en"}) {
    SCOPED_TRACE(env);
    ScopedTempDir dir;
    write_bytes(dir.file("Ondara16.ini"), read_bytes((reference / "Ondara16.ini").string()));
    const ProgramOutput run = run_program_in(dir.path(), env, "--seed " + seed);
    EXPECT_EQ(run.exit_code, 1) << run.err;
    EXPECT_EQ(read_bytes(dir.file("resultados.txt")), expected);
    if (banner.empty()) banner = run.out;
    EXPECT_EQ(run.out, banner);

    ScopedTempDir empty;
    const ProgramOutput missing = run_program_in(empty.path(), env, "");
    EXPECT_EQ(missing.out, banner +
                               "Error al tratar de abrir archivo de inicializaci\xF3n "
                               "Ondara16.ini\n");
  }
}

}  // namespace
}  // namespace ondara::testing

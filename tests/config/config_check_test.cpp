// Bad configurations as a user meets them: the real program in a fresh
// folder, every problem of the file named on standard error, exit code 1,
// and nothing searched or written: the earlier results file is untouched and
// no other file appears.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/program_run.h"
#include "support/scoped_temp_dir.h"

namespace fs = std::filesystem;

namespace ondara {
namespace {

using testing::ProgramOutput;
using testing::read_bytes;
using testing::run_program_in;
using testing::ScopedTempDir;
using testing::write_bytes;

// A valid configuration, one key per line from line 2 on (line 1 is a
// comment), so that the line numbers in the messages are known.
const std::vector<std::string> kBase = {
    "; settings of one run",  // line 1
    "iPosibIf = 30;      share of conditional instructions",
    "iPosibSet = 70;",
    "iPosW = 25;",
    "iPosX = 25;",
    "iPosY = 25;",
    "iPosZ = 25;",
    "iPosIg = 25;",
    "iPosMay = 25;",
    "iPosMen = 25;",
    "iPosDif = 25;",  // line 11
    "iLongExpr = 4;",
    "iPosibX = 40;",
    "iPosibP = 20;",
    "iPosibN = 40;",
    "iNumCiclos = 200;",
    "iNumInstMin = 1;",
    "iNumInstMax = 10;",
    "fMaximoError = 5.0;",
    "sAmbiente = x * x + 2;",  // line 20
    "iXini = 0;",
    "iXfin = 10;",
    "sArchResult = resultados.txt;",
};

const char kEarlierResults[] = "earlier results\n";
const char kBannerStart[] = "Quorvane\n\nOndara 16. Talvenor\n\n";

// Replaces the line of key (the line whose text starts with key and a
// blank) by text; an empty key appends text as a new last line.
struct Edit {
  std::string key;
  std::string text;
};

std::string config_text(const std::vector<Edit>& edits) {
  std::vector<std::string> lines = kBase;
  for (const Edit& edit : edits) {
    if (edit.key.empty()) {
      lines.push_back(edit.text);
      continue;
    }
    bool found = false;
    for (std::string& line : lines) {
      if (line.rfind(edit.key + " ", 0) == 0) {
        line = edit.text;
        found = true;
      }
    }
    EXPECT_TRUE(found) << edit.key;
  }
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::set<std::string> names_in(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename());
  return names;
}

struct BadConfiguration {
  const char* name;
  std::vector<Edit> edits;
  // One part of each expected message, in the order printed; a message must
  // appear for every entry and no other message may appear.
  std::vector<std::string> messages;
};

// Messages are Windows-1252; the literals are split after a hex escape
// wherever a hex digit follows.
const std::vector<BadConfiguration> kCases = {
    {"MissingKeysAreAllNamed",
     {{"iPosW", "; iPosW was here"}, {"sArchResult", ""}},
     {"Ondara16.ini: falta la clave iPosW", "Ondara16.ini: falta la clave sArchResult"}},
    {"LineWithoutSemicolonIsRefusedNotSkipped",
     {{"iPosW", "iPosW = 25"}},
     {"Ondara16.ini: l\xEDnea 4: no contiene ';'", "falta la clave iPosW"}},
    {"PossibilityCountsMustAddUpTo100",
     {{"iPosibN", "iPosibN = 30;"}},
     {"iPosibX = 40 (l\xEDnea 13), iPosibP = 20 (l\xEDnea 14), iPosibN = 30 (l\xEDnea 15): "
      "iPosibX + iPosibP + iPosibN suma 90 y debe sumar 100"}},
    {"HugeCountsDoNotOverflowTheSum",
     {{"iPosibX", "iPosibX = 2147483647;"}},
     {"iPosibX = 2147483647 (l\xEDnea 13), iPosibP = 20 (l\xEDnea 14), iPosibN = 40 "
      "(l\xEDnea 15): iPosibX + iPosibP + iPosibN suma 2147483707"}},
    {"NegativeParenthesisCount",
     {{"iPosibP", "iPosibP = -10;"}, {"iPosibN", "iPosibN = 70;"}},
     {"iPosibP = -10 (l\xEDnea 14): no puede ser negativo"}},
    {"NoDigitEntries",
     {{"iPosibX", "iPosibX = 80;"}, {"iPosibN", "iPosibN = 0;"}},
     {"iPosibN = 0 (l\xEDnea 15): debe ser al menos 1"}},
    {"OneOperandSymbolOnly",
     {{"iPosibX", "iPosibX = 0;"}, {"iPosibP", "iPosibP = 99;"}, {"iPosibN", "iPosibN = 1;"}},
     {"iPosibX = 0 (l\xEDnea 13), iPosibN = 1 (l\xEDnea 15): la tabla de posibilidades solo "
      "tendr\xED"
      "a el operando '1'"}},
    {"RangeEndsBeforeItStarts",
     {{"iXini", "iXini = 5;"}, {"iXfin", "iXfin = 3;"}},
     {"iXini = 5 (l\xEDnea 21), iXfin = 3 (l\xEDnea 22): debe cumplirse 0 <= iXini <= iXfin <= "
      "50"}},
    {"RangeBeyondTheTargetTable",
     {{"iXfin", "iXfin = 51;"}},
     {"iXfin = 51 (l\xEDnea 22): debe cumplirse 0 <= iXini <= iXfin <= 50"}},
    {"NegativeRangeStart", {{"iXini", "iXini = -1;"}}, {"iXini = -1 (l\xEDnea 21)"}},
    {"InstructionCountsEqual",
     {{"iNumInstMin", "iNumInstMin = 10;"}},
     {"iNumInstMin = 10 (l\xEDnea 17), iNumInstMax = 10 (l\xEDnea 18): debe cumplirse 1 <= "
      "iNumInstMin < iNumInstMax <= 67"}},
    {"InstructionCountBeyond66",
     {{"iNumInstMax", "iNumInstMax = 68;"}},
     {"iNumInstMax = 68 (l\xEDnea 18): debe cumplirse"}},
    {"EmptyBodyCount", {{"iNumInstMin", "iNumInstMin = 0;"}}, {"iNumInstMin = 0 (l\xEDnea 17)"}},
    {"ExpressionLengthWithParentheses",
     {{"iLongExpr", "iLongExpr = 8;"}},
     {"iLongExpr = 8 (l\xEDnea 12), iPosibP = 20 (l\xEDnea 14): con entradas de par\xE9ntesis "
      "(iPosibP mayor que 0) iLongExpr debe estar entre 0 y 7"}},
    {"ExpressionLengthWithoutParentheses",
     {{"iLongExpr", "iLongExpr = 38;"}, {"iPosibP", "iPosibP = 0;"}, {"iPosibN", "iPosibN = 60;"}},
     {"iLongExpr = 38 (l\xEDnea 12), iPosibP = 0 (l\xEDnea 14): sin entradas de par\xE9ntesis "
      "(iPosibP = 0) iLongExpr debe estar entre 0 y 37"}},
    {"NegativeExpressionLength", {{"iLongExpr", "iLongExpr = -1;"}}, {"iLongExpr = -1"}},
    {"NegativeCycleLimit",
     {{"iNumCiclos", "iNumCiclos = -1;"}},
     {"iNumCiclos = -1 (l\xEDnea 16): no puede ser negativo"}},
    {"PercentagesOutside0To100",
     {{"iPosibIf", "iPosibIf = 101;"}, {"iPosW", "iPosW = -1;"}, {"iPosMen", "iPosMen = 150;"}},
     {"iPosibIf = 101 (l\xEDnea 2): debe estar entre 0 y 100", "iPosW = -1 (l\xEDnea 4)",
      "iPosMen = 150 (l\xEDnea 10)"}},
    {"MaximumErrorNotANumber",
     {{"fMaximoError", "fMaximoError = nan;"}},
     {"fMaximoError = nan (l\xEDnea 19): no es un n\xFAmero"}},
    {"NegativeMaximumError",
     {{"fMaximoError", "fMaximoError = -0.5;"}},
     {"fMaximoError = -0.5 (l\xEDnea 19): no puede ser negativo"}},
    {"FormulaTooLong",
     {{"sAmbiente", "sAmbiente = x" + std::string(79, '1') + ";"}},
     {"(l\xEDnea 20): tiene 80 caracteres sin contar los espacios; el m\xE1ximo es 79"}},
    {"FormulaWithCaretAndForeignLetter",
     {{"sAmbiente", "sAmbiente = X ^ 2 + Z;"}},
     {"sAmbiente = \"x^2+z\" (l\xEDnea 20): la f\xF3rmula no es v\xE1lida: posici\xF3n 2 ('^'): "
      "el operador '^' no existe: los operadores son + - * /; posici\xF3n 5 ('z'): letra no "
      "permitida"}},
    {"FormulaWithUnclosedParenthesis",
     {{"sAmbiente", "sAmbiente = (x + 1;"}},
     {"sAmbiente = \"(x+1\" (l\xEDnea 20): la f\xF3rmula no es v\xE1lida: posici\xF3n 1 ('('): "
      "'(' sin su ')'"}},
    {"FormulaEndingInAnOperator",
     {{"sAmbiente", "sAmbiente = x *;"}},
     {"sAmbiente = \"x*\" (l\xEDnea 20): la f\xF3rmula no es v\xE1lida: al final: falta un "
      "operando"}},
    {"EmptyFormula",
     {{"sAmbiente", "sAmbiente = ;"}},
     {"sAmbiente = \"\" (l\xEDnea 20): la f\xF3rmula no es v\xE1lida: al final: la expresi\xF3n "
      "est\xE1 vac\xED"
      "a"}},
    {"FormulaWithTooManyOperands",
     {{"sAmbiente", "sAmbiente = 1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+x;"}},
     {"la f\xF3rmula supera los l\xEDmites de las expresiones: m\xE1s de 20 operandos en una "
      "subexpresi\xF3n"}},
    {"FormulaWithTooLongNumber",
     {{"sAmbiente", "sAmbiente = 1234567890*x;"}},
     {"supera los l\xEDmites de las expresiones: un n\xFAmero de m\xE1s de 9 caracteres"}},
    {"FormulaWithTooManyGroups",
     {{"sAmbiente", "sAmbiente = " + std::string(27, '(') + "x" + std::string(27, ')') + ";"}},
     {"supera los l\xEDmites de las expresiones: m\xE1s de 26 pares de par\xE9ntesis"}},
    // 1e8^4 * x^7 passes the single-precision maximum from X = 9 on.
    {"FormulaInfiniteForLargeX",
     {{"sAmbiente", "sAmbiente = (99999999*99999999*99999999*99999999)*(x*x*x*x*x*x*x);"}},
     {"iXfin = 10 (l\xEDnea 22): el valor de la f\xF3rmula no es finito para 2 valores de X, el "
      "primero X = 9 (inf)"}},
    // An infinite group times x is undefined at X = 0 and infinite after.
    {"FormulaUndefinedAtZero",
     {{"sAmbiente", "sAmbiente = (99999999*99999999*99999999*99999999*99999999)*x;"},
      {"iXfin", "iXfin = 0;"}},
     {"no es finito para X = 0 (nan)"}},
    {"ResultsNameTooLong",
     {{"sArchResult", "sArchResult = " + std::string(48, 'r') + ".txt;"}},
     {"(l\xEDnea 23): tiene 52 caracteres sin contar los espacios; el m\xE1ximo es 51"}},
    {"EmptyResultsName",
     {{"sArchResult", "sArchResult = ;"}},
     {"sArchResult = \"\" (l\xEDnea 23): no puede estar vac\xEDo"}},
    {"ResultsNameWithNul",
     {{"sArchResult", std::string("sArchResult = res\0.txt;", 23)}},
     {"sArchResult = \"res?.txt\" (l\xEDnea 23): contiene un car\xE1"
      "cter nulo"}},
    {"ResultsNameIsTheConfiguration",
     {{"sArchResult", "sArchResult = Ondara16.ini;"}},
     {"sArchResult = \"Ondara16.ini\" (l\xEDnea 23): es el propio archivo de configuraci\xF3n"}},
    // Values not wholly of their key's type, which the reader's atoi and
    // atof would have read as something else without a word.
    {"DecimalComma",
     {{"fMaximoError", "fMaximoError = 0,5;"}},
     {"fMaximoError = 0,5 (l\xEDnea 19): la coma no separa decimales: escriba un punto decimal, "
      "como 0.5"}},
    {"LetterOInAnInteger",
     {{"iXfin", "iXfin = 1O;"}},
     {"iXfin = 1O (l\xEDnea 22): no es un n\xFAmero entero: escriba un signo opcional y "
      "d\xEDgitos"}},
    {"EmptyInteger",
     {{"iXfin", "iXfin = ;"}},
     {"iXfin (l\xEDnea 22): no tiene valor: escriba un n\xFAmero entero, como 10"}},
    {"EmptyDecimal",
     {{"fMaximoError", "fMaximoError = ;"}},
     {"fMaximoError (l\xEDnea 19): no tiene valor: escriba un n\xFAmero decimal"}},
    {"DecimalWithTrailingText",
     {{"fMaximoError", "fMaximoError = 5.0e;"}},
     {"fMaximoError = 5.0e (l\xEDnea 19): no es un n\xFAmero decimal"}},
    {"HexadecimalIsNotDecimal",
     {{"fMaximoError", "fMaximoError = 0x10;"}},
     {"fMaximoError = 0x10 (l\xEDnea 19): no es un n\xFAmero decimal"}},
    {"IntegerWithADecimalPoint",
     {{"iNumCiclos", "iNumCiclos = 200.5;"}},
     {"iNumCiclos = 200.5 (l\xEDnea 16): no es un n\xFAmero entero"}},
    // A printed-only share would have been clamped and printed as another
    // number.
    {"IntegerBeyond32Bits",
     {{"iPosibSet", "iPosibSet = 99999999999;"}},
     {"iPosibSet = 99999999999 (l\xEDnea 3): est\xE1 fuera del rango de los enteros"}},
    {"BadFormOnlyItsOwnMessage",
     {{"iXini", "iXini = O;"}},
     {"iXini = O (l\xEDnea 21): no es un n\xFAmero entero"}},
    // Unknown keys while a key is missing: the line, the key and the nearest
    // known key.
    {"MisspeltKey",
     {{"iNumCiclos", "iNumCilos = 200;"}},
     {"l\xEDnea 16: la clave iNumCilos no existe y la l\xEDnea no se ha le\xED"
      "do (\xBFquiso decir iNumCiclos?)",
      "falta la clave iNumCiclos"}},
    {"KeyInTheWrongCase",
     {{"iXfin", "ixfin = 10;"}},
     {"l\xEDnea 22: la clave ixfin no existe y la l\xEDnea no se ha le\xED"
      "do (\xBFquiso decir iXfin?)",
      "falta la clave iXfin"}},
    {"ColonInsteadOfEquals",
     {{"iXfin", "iXfin : 10;"}},
     {"l\xEDnea 22: \"iXfin:10\" no tiene '=' y no se ha le\xED"
      "do (una l\xEDnea de valor es \"clave = valor;\") (\xBFquiso decir iXfin?)",
      "falta la clave iXfin"}},
    {"TabBeforeEquals",
     {{"iPosibIf", "iPosibIf\t= 30;"}},
     {"l\xEDnea 2: la clave iPosibIf? no existe y la l\xEDnea no se ha le\xED"
      "do (\xBFquiso decir iPosibIf?)",
      "falta la clave iPosibIf"}},
    // A setting commented out sets nothing and is no problem of its own:
    // the key it no longer sets is missing, once.
    {"CommentedOutSetting",
     {{"iNumCiclos", "; iNumCiclos = 500;   old value"}},
     {"falta la clave iNumCiclos"}},
    {"EveryProblemAtOnce",
     {{"iPosMay", "iPosMay = 25"},
      {"iPosibIf", "; gone"},
      {"iXfin", "iXfin = 99;"},
      {"fMaximoError", "fMaximoError = -1;"},
      {"sAmbiente", "sAmbiente = x^2;"}},
     {"l\xEDnea 9: no contiene ';'", "falta la clave iPosibIf", "falta la clave iPosMay",
      "iXini = 0 (l\xEDnea 21), iXfin = 99 (l\xEDnea 22)", "fMaximoError = -1 (l\xEDnea 19)",
      "sAmbiente = \"x^2\" (l\xEDnea 20)"}},
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const BadConfiguration& c, std::ostream* out) {
  *out << c.name;
}

class BadConfigurationRun : public ::testing::TestWithParam<BadConfiguration> {};

TEST_P(BadConfigurationRun, IsRefusedWithEveryMessageAndTouchesNothing) {
  const BadConfiguration& c = GetParam();
  ScopedTempDir dir;
  const std::string config = config_text(c.edits);
  write_bytes(dir.file("Ondara16.ini"), config);
  write_bytes(dir.file("resultados.txt"), kEarlierResults);
  // --max-steps bounds the run should the configuration wrongly pass; the
  // log must not even be created.
  const ProgramOutput run =
      run_program_in(dir.path(), "", "--seed 3 --max-steps 50 --log log.jsonl");
  EXPECT_EQ(run.exit_code, 1);

  const std::string& out = run.out;
  EXPECT_EQ(out.rfind(kBannerStart, 0), 0u);
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 8) << "only the banner on standard output";

  const std::vector<std::string> err = lines_of(read_bytes(dir.file("stderr.txt")));
  ASSERT_EQ(err.size(), c.messages.size() + 1) << read_bytes(dir.file("stderr.txt"));
  for (size_t i = 0; i < c.messages.size(); ++i) {
    EXPECT_EQ(err[i].rfind("Ondara16.ini: ", 0), 0u) << err[i];
    EXPECT_NE(err[i].find(c.messages[i]), std::string::npos)
        << "message " << i << ": " << err[i] << "\nexpected part: " << c.messages[i];
  }
  const std::string summary = "problema" + std::string(c.messages.size() == 1 ? ";" : "s;");
  EXPECT_NE(err.back().find(std::to_string(c.messages.size()) + " " + summary), std::string::npos)
      << err.back();

  EXPECT_EQ(read_bytes(dir.file("resultados.txt")), kEarlierResults);
  EXPECT_EQ(read_bytes(dir.file("Ondara16.ini")), config);
  EXPECT_EQ(names_in(dir.path()),
            (std::set<std::string>{"Ondara16.ini", "resultados.txt", "stdout.txt", "stderr.txt"}));
}

INSTANTIATE_TEST_SUITE_P(Cases, BadConfigurationRun, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<BadConfiguration>& info) {
                           return std::string(info.param.name);
                         });

// A file with all 22 keys runs even with lines of unknown keys; each is
// told on standard error, with the nearest known key when one is near.
TEST(GoodConfigurationRun, UnknownKeysBesideAll22AreWarnedAbout) {
  ScopedTempDir dir;
  write_bytes(dir.file("Ondara16.ini"),
              config_text({{"", "iNumCilos = 5;"}, {"", "colour = blue;"}}));
  const ProgramOutput run = run_program_in(dir.path(), "", "--seed 3 --max-steps 5");
  EXPECT_EQ(run.exit_code, 3) << run.err;
  EXPECT_EQ(run.err.substr(0, run.err.find("ondara16: detenida por --max-steps tras el paso 5;")),
            "Ondara16.ini: aviso: l\xEDnea 24: la clave iNumCilos no existe y la l\xEDnea no se "
            "ha le\xED"
            "do (\xBFquiso decir iNumCiclos?)\n"
            "Ondara16.ini: aviso: l\xEDnea 25: la clave colour no existe y la l\xEDnea no se ha "
            "le\xED"
            "do\n");
  EXPECT_NE(read_bytes(dir.file("resultados.txt")).find("Desde X=[0] hasta [10]"),
            std::string::npos);
}

// What the design allows is not refused: blank lines, a line far longer
// than 296 characters, a line ending in CR LF, variable shares adding up to
// more than 100 (Z then never comes up), the printed-only shares out of any
// range, a formula that divides by zero at some X, an infinite error bound,
// and lines beginning with ';' (after spaces or tabs), which are comments
// whatever follows them, not unknown keys.
TEST(GoodConfigurationRun, OddButValidFilesAreAccepted) {
  ScopedTempDir dir;
  std::string config = config_text({{"iPosX", "iPosX = 60;"},
                                    {"iPosZ", "iPosZ = -40;"},
                                    {"iPosDif", "iPosDif = 500;"},
                                    {"iPosibSet", "iPosibSet = 1000;"},
                                    {"sAmbiente", "sAmbiente = 1/x + 12.5;\r"},
                                    {"fMaximoError", "fMaximoError = inf;"},
                                    {"", ""},
                                    {"", "   \t"},
                                    {"", "; iNumCiclos = 500;   old value"},
                                    {"", "  ;iXfin = 3; earlier"},
                                    {"", "\t; sAmbiente = x;"},
                                    {"", ";;"},
                                    {"", "iNumCiclos = 200;" + std::string(400, 'c')}});
  write_bytes(dir.file("Ondara16.ini"), config);
  const ProgramOutput run = run_program_in(dir.path(), "", "--seed 3 --max-steps 5");
  EXPECT_EQ(run.exit_code, 3) << run.err;
  // Nothing but the summary of the stop.
  EXPECT_EQ(run.err.rfind("ondara16: detenida por --max-steps", 0), 0u) << run.err;
  const std::string results = read_bytes(dir.file("resultados.txt"));
  EXPECT_NE(results.find("F(z) = sin(y) * ( 1/x+12.5 )\n"), std::string::npos) << results;
}

}  // namespace
}  // namespace ondara

#include "report/results_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "config/parameter_keys.h"
#include "support/example_configuration.h"
#include "support/scoped_temp_dir.h"

namespace ondara {
namespace {

using testing::read_bytes;
using testing::ScopedChdir;
using testing::ScopedTempDir;
using testing::write_bytes;

// The example configuration, with sAmbiente already normalised.
ParameterSet example_configuration() {
  return testing::example_parameters();
}

// The header of the example configuration, byte for byte in Windows-1252
// (0xF3 o, 0xFA u, 0xE1 a, 0xED i, all with acute accent).
const std::string kExampleHeader =
    "ONDARA16. Talvenor \n"
    "\n"
    "Posibilidades:\n"
    "1. Tipo de Instrucciones. If Condicional: 30, Asignacion: 70\n"
    "2. En Instrucciones de If Condicional, el operador de comparacion es:  "
    "'==':25, '>':25, '<':25, '!=':25\n"
    "3. Longitud de la expresi\xF3n (n\xFAmero de operadores): 4\n"
    "\n"
    "4. Construcci\xF3n de las expresiones, posibilidad de salir X=40, Parentesis:20, "
    "N\xFAmeros=40\n"
    "5. Variables que se asignar\xE1n, comparar\xE1n o estar\xE1n al interior de las "
    "expresiones: W=25, X=25, Y=25, Z=25\n"
    "\n"
    "N\xFAmero m\xE1ximo de ciclos CPU: 200\n"
    "N\xFAmero de Instrucciones m\xEDnimas para algoritmo: 1\n"
    "N\xFAmero de Instrucciones m\xE1ximas para algoritmo: 10\n"
    "Error m\xE1ximo de adaptaci\xF3n: 5.000000\n"
    "Ambiente C\xED"
    "clico (0 a PI) es: F(z) = sin(y) * ( x*x+2 )\n"
    "Desde X=[0] hasta [10]\n"
    "\n";

const char kXMinusXListing[] =
    "float fSerVivo(float X)\n{\nfloat W=0, Y=0, Z=0;\n\n1: Y = X-X;\nreturn Y;\n}\n";

TEST(ResultsFile, HeaderAndFirstRecordOfTheExample) {
  ScopedTempDir dir;
  ScopedChdir enter(dir.path());
  const ParameterSet params = example_configuration();
  ResultsFile results;
  ASSERT_TRUE(write_results_header(params, results));
  EXPECT_EQ(read_bytes("resultados.txt"), kExampleHeader);

  ASSERT_TRUE(append_phase_record(results, 0, kXMinusXListing, 0.0f));
  EXPECT_EQ(read_bytes("resultados.txt"), kExampleHeader +
                                              "PosY: 0*PI/8, Error: [0.000000]\n"
                                              "Organismo\n"
                                              "float fSerVivo(float X)\n"
                                              "{\n"
                                              "float W=0, Y=0, Z=0;\n"
                                              "\n"
                                              "1: Y = X-X;\n"
                                              "return Y;\n"
                                              "}\n"
                                              "\n"
                                              "\n");
}

// Negative settings keep their sign; the float is printed with six decimals.
TEST(ResultsFile, HeaderPrintsNegativeValuesAndSixDecimals) {
  ScopedTempDir dir;
  ScopedChdir enter(dir.path());
  ParameterSet params = example_configuration();
  params.iPosibIf = -30;
  params.iXini = -3;
  params.iXfin = -1;
  params.fMaximoError = -0.8125f;
  ResultsFile results;
  ASSERT_TRUE(write_results_header(params, results));
  const std::string header = read_bytes("resultados.txt");
  EXPECT_NE(header.find("If Condicional: -30, Asignacion: 70\n"), std::string::npos);
  EXPECT_NE(header.find("Desde X=[-3] hasta [-1]\n\n"), std::string::npos);
  EXPECT_NE(header.find("adaptaci\xF3n: -0.812500\n"), std::string::npos);
}

// The first line of a record for several phases and errors: the error is the
// float widened to double, printed with six decimals.
TEST(ResultsFile, PhaseRecordFirstLine) {
  struct Case {
    int32_t phase;
    float error;
    const char* line;
  };
  const Case cases[] = {
      {0, 0.0f, "PosY: 0*PI/8, Error: [0.000000]\n"},
      {3, 0.8125f, "PosY: 3*PI/8, Error: [0.812500]\n"},
      {1, 1.194151f, "PosY: 1*PI/8, Error: [1.194151]\n"},
      // 0.1f is 0.100000001490116..., which still rounds to six zeros after 1.
      {5, 0.1f, "PosY: 5*PI/8, Error: [0.100000]\n"},
      {8, 9999999.0f, "PosY: 8*PI/8, Error: [9999999.000000]\n"},
      {2, 1e-7f, "PosY: 2*PI/8, Error: [0.000000]\n"},
      {-1, -2.5f, "PosY: -1*PI/8, Error: [-2.500000]\n"},
  };
  ScopedTempDir dir;
  ScopedChdir enter(dir.path());
  const ParameterSet params = example_configuration();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    ResultsFile results;
    ASSERT_TRUE(write_results_header(params, results));
    ASSERT_TRUE(append_phase_record(results, c.phase, "}\n", c.error));
    EXPECT_EQ(read_bytes("resultados.txt"),
              kExampleHeader + std::string(c.line) + "Organismo\n}\n\n\n");
  }
}

// Nine records follow the header in the order they are appended, each
// followed by two empty lines.
TEST(ResultsFile, RecordsAccumulateAfterTheHeader) {
  ScopedTempDir dir;
  ScopedChdir enter(dir.path());
  const ParameterSet params = example_configuration();
  ResultsFile results;
  ASSERT_TRUE(write_results_header(params, results));
  const char* const printed[9] = {"0.000000", "0.500000", "1.000000", "1.500000", "2.000000",
                                  "2.500000", "3.000000", "3.500000", "4.000000"};
  std::string expected = kExampleHeader;
  for (int32_t k = 0; k <= 8; ++k) {
    ASSERT_TRUE(append_phase_record(results, k, kXMinusXListing, 0.5f * static_cast<float>(k)));
    expected += "PosY: " + std::to_string(k) + "*PI/8, Error: [" + printed[k] + "]\nOrganismo\n" +
                kXMinusXListing + "\n\n";
  }
  EXPECT_EQ(read_bytes("resultados.txt"), expected);
}

// A second run deletes what the first left, records and unrelated bytes alike.
TEST(ResultsFile, RunningTwiceLeavesOnlyTheSecondContent) {
  ScopedTempDir dir;
  ScopedChdir enter(dir.path());
  write_bytes("resultados.txt", "left over from somewhere else\n");
  ParameterSet first = example_configuration();
  first.iNumCiclos = 999;
  ResultsFile earlier;
  ASSERT_TRUE(write_results_header(first, earlier));
  ASSERT_TRUE(append_phase_record(earlier, 0, kXMinusXListing, 0.0f));

  ResultsFile later;
  ASSERT_TRUE(write_results_header(example_configuration(), later));
  EXPECT_EQ(read_bytes("resultados.txt"), kExampleHeader);
}

// A results name that is a directory is refused and the directory survives,
// even when empty (deleting it would succeed); a name in a missing directory
// cannot be created.
TEST(ResultsFile, UnwritableNamesReturnFalse) {
  ScopedTempDir dir;
  ScopedChdir enter(dir.path());
  ASSERT_TRUE(std::filesystem::create_directory("resultados.txt"));
  ParameterSet params = example_configuration();
  ResultsFile results;
  EXPECT_FALSE(write_results_header(params, results));
  EXPECT_FALSE(append_phase_record(results, 0, kXMinusXListing, 0.0f));
  EXPECT_TRUE(std::filesystem::is_directory("resultados.txt"));
  EXPECT_TRUE(std::filesystem::is_empty("resultados.txt"));

  std::strcpy(params.sArchResult, "no_such_folder/resultados.txt");
  EXPECT_FALSE(write_results_header(params, results));
  EXPECT_FALSE(append_phase_record(results, 0, kXMinusXListing, 0.0f));
  EXPECT_FALSE(std::filesystem::exists("no_such_folder"));

  params = example_configuration();
  std::filesystem::remove("resultados.txt");
  ASSERT_TRUE(write_results_header(params, results));
  EXPECT_FALSE(append_phase_record(results, 0, nullptr, 0.0f));
}

// The records go to the file that was created, through its open descriptor;
// the name is checked separately, so a caller can see that it was replaced.
TEST(ResultsFile, RecordsGoToTheCreatedFileWhateverBecomesOfItsName) {
  ScopedTempDir dir;
  ScopedChdir enter(dir.path());
  const ParameterSet params = example_configuration();
  ResultsFile results;
  ASSERT_TRUE(write_results_header(params, results));
  EXPECT_TRUE(results_file_still_named(results, "resultados.txt"));
  std::filesystem::rename("resultados.txt", "moved.txt");
  write_bytes("other.txt", "other\n");
  std::filesystem::create_symlink("other.txt", "resultados.txt");
  EXPECT_FALSE(results_file_still_named(results, "resultados.txt"));
  EXPECT_TRUE(results_file_still_named(results, "moved.txt"));
  ASSERT_TRUE(append_phase_record(results, 0, kXMinusXListing, 0.0f));
  EXPECT_EQ(read_bytes("other.txt"), "other\n");
  EXPECT_EQ(read_bytes("moved.txt").substr(0, kExampleHeader.size()), kExampleHeader);
  EXPECT_GT(read_bytes("moved.txt").size(), kExampleHeader.size());
  std::filesystem::remove("resultados.txt");
  EXPECT_FALSE(results_file_still_named(results, "resultados.txt"));
}

// A resumed run keeps the results file only when it is exactly the header.
TEST(ResultsFile, HoldsHeaderOnlyForTheExactHeader) {
  ScopedTempDir dir;
  ScopedChdir in(dir.path());
  const ParameterSet p = example_configuration();
  std::string changed = kExampleHeader;
  changed[0] = 'X';
  std::string longer = kExampleHeader;
  longer.push_back('P');
  struct Case {
    const char* what;
    bool present;
    std::string content;
    bool holds;
  };
  const Case cases[] = {
      {"the header", true, kExampleHeader, true},
      {"missing", false, "", false},
      {"empty", true, "", false},
      {"header cut by one byte", true, kExampleHeader.substr(0, kExampleHeader.size() - 1), false},
      {"header and one more byte", true, longer, false},
      {"one byte changed", true, changed, false},
  };
  for (const Case& c : cases) {
    std::filesystem::remove("resultados.txt");
    if (c.present) write_bytes("resultados.txt", c.content);
    ResultsFile results;
    EXPECT_EQ(reopen_results_holding_header(p, results), c.holds) << c.what;
    EXPECT_EQ(results.file != nullptr, c.holds) << c.what;
    // Looking changes nothing.
    EXPECT_EQ(std::filesystem::exists("resultados.txt"), c.present) << c.what;
    if (c.present) {
      EXPECT_EQ(read_bytes("resultados.txt"), c.content) << c.what;
    }
  }
  // Another configuration's header does not match.
  ParameterSet other = p;
  other.iNumCiclos = 201;
  write_bytes("resultados.txt", kExampleHeader);
  ResultsFile results;
  EXPECT_FALSE(reopen_results_holding_header(other, results));
  // A kept file is appended to.
  ASSERT_TRUE(reopen_results_holding_header(p, results));
  ASSERT_TRUE(append_phase_record(results, 0, "}\n", 0.0f));
  EXPECT_EQ(read_bytes("resultados.txt"),
            kExampleHeader + "PosY: 0*PI/8, Error: [0.000000]\nOrganismo\n}\n\n\n");
  // A pipe of that name is neither read nor waited on.
  std::filesystem::remove("resultados.txt");
  ASSERT_EQ(mkfifo("resultados.txt", 0644), 0);
  ResultsFile pipe;
  EXPECT_FALSE(reopen_results_holding_header(p, pipe));
  EXPECT_TRUE(std::filesystem::is_fifo("resultados.txt"));
}

// Each value the header shows is read back from the worked header above as
// the text it shows; a header without a key's line gives none.
TEST(ResultsFile, ReadsTheValuesBackFromAHeader) {
  const struct {
    int key;
    const char* text;
  } cases[] = {
      {key::iNumCiclos, "200"},  {key::fMaximoError, "5.000000"},
      {key::sAmbiente, "x*x+2"}, {key::iXini, "0"},
      {key::iXfin, "10"},        {key::iPosibIf, "30"},
      {key::iPosibSet, "70"},    {key::iPosDif, "25"},
      {key::iLongExpr, "4"},     {key::iNumInstMax, "10"},
  };
  for (const auto& c : cases) {
    std::string value;
    ASSERT_TRUE(results_header_value(kExampleHeader, c.key, value)) << kParameterKeys[c.key].name;
    EXPECT_EQ(value, c.text) << kParameterKeys[c.key].name;
    EXPECT_EQ(results_header_value_of(example_configuration(), c.key), c.text)
        << kParameterKeys[c.key].name;
  }
  std::string value;
  EXPECT_FALSE(results_header_value(kExampleHeader, key::sArchResult, value));
  std::string cut = kExampleHeader;
  cut.erase(cut.find("Desde X="));
  EXPECT_FALSE(results_header_value(cut, key::iXfin, value));
  // A line that only ends as the piece does is not the piece's.
  EXPECT_FALSE(
      results_header_value("xN\xFAmero m\xE1ximo de ciclos CPU: 7\n", key::iNumCiclos, value));
}

}  // namespace
}  // namespace ondara

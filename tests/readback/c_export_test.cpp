#include "readback/c_export.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cctype>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "config/config_reader.h"
#include "organism/expression_generator.h"
#include "organism/instruction_generator.h"
#include "organism/interpreter.h"
#include "readback/listing_reader.h"
#include "readback/replay.h"
#include "support/example_configuration.h"
#include "support/memory_stream.h"
#include "support/missing_tool.h"
#include "support/reference_cases.h"
#include "support/scoped_temp_dir.h"

namespace ondara {
namespace {

namespace fs = std::filesystem;
using testing::read_bytes;
using testing::reference_cases;

uint32_t bits_of(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

float float_of(uint32_t bits) {
  float value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

TEST(CFloatLiteral, IsShortAndReadsBackToTheSameFloat) {
  const struct {
    float value;
    const char* literal;
  } cases[] = {
      {9.0f, "9.0f"},
      {0.0f, "0.0f"},
      {0.1f, "0.1f"},
      {12.5f, "12.5f"},
      {16777216.0f, "16777216.0f"},
      {1e30f, "1e+30f"},
      {FLT_MAX, "3.4028235e+38f"},
      {1.0f / 3.0f, "0.33333334f"},
  };
  for (const auto& c : cases) EXPECT_EQ(c_float_literal(c.value), c.literal) << c.value;
  // Any finite float, denormals included.
  uint32_t state = 12345;
  for (int i = 0; i < 20000; ++i) {
    state = state * 1664525u + 1013904223u;
    const float value = float_of(state);
    if (!std::isfinite(value)) continue;
    const std::string literal = c_float_literal(value);
    ASSERT_EQ(literal.back(), 'f');
    EXPECT_EQ(bits_of(std::strtof(literal.c_str(), nullptr)), bits_of(value)) << literal;
  }
}

// The inputs of the comparison: every X of the range 0 to 50, then special
// values and a few thousand drawn from a generator of this test's own:
// fractions, negative and huge values, and any bit pattern at all (NaN,
// infinities and denormals among them).
std::vector<uint32_t> comparison_inputs() {
  std::vector<uint32_t> inputs;
  for (int x = 0; x <= 50; ++x) inputs.push_back(bits_of(static_cast<float>(x)));
  for (float v : {-0.0f,      0.5f,       -0.5f,        1e-3f,       -1.0f,     -7.0f,  -50.0f,
                  9999998.0f, 9999999.0f, -9999999.0f,  16777216.0f, 1e30f,     -1e30f, FLT_MAX,
                  -FLT_MAX,   FLT_MIN,    FLT_TRUE_MIN, INFINITY,    -INFINITY, NAN,    -NAN}) {
    inputs.push_back(bits_of(v));
  }
  uint32_t state = 2463534242u;
  auto next = [&state]() {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
  };
  for (int i = 0; i < 1000; ++i)
    inputs.push_back(bits_of(static_cast<float>(next() % 200001) / 1000.0f - 100.0f));
  for (int i = 0; i < 800; ++i) inputs.push_back(bits_of(-static_cast<float>(next() % 1000)));
  for (int i = 0; i < 500; ++i)
    inputs.push_back(bits_of(static_cast<float>(next() % 10000) * 1e5f));
  for (int i = 0; i < 1000; ++i) inputs.push_back(next());
  return inputs;
}

// One organism to compare: its instructions and cycle limit, and the name
// of its C function.
struct Compared {
  std::string name;
  ReadChampion champion;
  uint32_t cycle_limit = 0;
};

// A C file that runs each function on each input and prints the bits of
// every result, one hexadecimal word a line.
std::string driver_source(const std::vector<Compared>& organisms,
                          const std::vector<uint32_t>& inputs) {
  std::string text = "#include <stdint.h>\n#include <stdio.h>\n#include <string.h>\n\n";
  for (const Compared& c : organisms) text += "float " + c.name + "(float X);\n";
  text += "\nstatic float (*const functions[])(float) = {\n";
  for (const Compared& c : organisms) text += "    " + c.name + ",\n";
  text += "};\n\nstatic const uint32_t inputs[] = {\n";
  for (uint32_t bits : inputs) {
    char word[24];
    std::snprintf(word, sizeof word, "    0x%08xu,\n", bits);
    text += word;
  }
  text +=
      "};\n\n"
      "int main(void) {\n"
      "  for (size_t f = 0; f < sizeof functions / sizeof functions[0]; ++f) {\n"
      "    for (size_t i = 0; i < sizeof inputs / sizeof inputs[0]; ++i) {\n"
      "      float x;\n"
      "      memcpy(&x, &inputs[i], sizeof x);\n"
      "      const float r = functions[f](x);\n"
      "      uint32_t bits;\n"
      "      memcpy(&bits, &r, sizeof bits);\n"
      "      printf(\"%08x\\n\", (unsigned)bits);\n"
      "    }\n"
      "  }\n"
      "  return 0;\n"
      "}\n";
  return text;
}

bool has_program(const char* name) {
  return std::system(("command -v " + std::string(name) + " > /dev/null 2>&1").c_str()) == 0;
}

// Compiles the exported file with the driver under compiler with the flags
// the export asks for, runs it, and compares every result's bits with the
// interpreter's for the same organism and input.
void compile_and_compare(const char* compiler, const std::string& exported,
                         const std::vector<Compared>& organisms) {
  if (!has_program(compiler)) {
    ONDARA16_MISSING_TOOL(compiler << " is not installed (scripts/test.sh installs it)");
  }
  const std::vector<uint32_t> inputs = comparison_inputs();
  testing::ScopedTempDir dir;
  testing::write_bytes(dir.file("champions.c"), exported);
  testing::write_bytes(dir.file("driver.c"), driver_source(organisms, inputs));
  const std::string build = std::string("cd '") + dir.path().string() + "' && " + compiler +
                            " -std=c11 -Wall -Wextra -Werror -O2 -ffp-contract=off champions.c "
                            "driver.c -o compared > build.txt 2>&1";
  ASSERT_EQ(std::system(build.c_str()), 0) << compiler << ":\n"
                                           << read_bytes(dir.file("build.txt")) << "\n"
                                           << exported.substr(0, 4000);
  ASSERT_EQ(std::system(("cd '" + dir.path().string() + "' && ./compared > results.txt").c_str()),
            0);
  std::istringstream results(read_bytes(dir.file("results.txt")));
  auto organism = std::make_unique<Organism>();
  int mismatches = 0;
  for (const Compared& c : organisms) {
    load_champion(c.champion, c.cycle_limit, *organism);
    for (uint32_t input : inputs) {
      std::string word;
      ASSERT_TRUE(std::getline(results, word)) << "results end early";
      const uint32_t compiled = static_cast<uint32_t>(std::stoul(word, nullptr, 16));
      const uint32_t interpreted = bits_of(run_organism(*organism, float_of(input)));
      if (compiled != interpreted && ++mismatches <= 10) {
        ADD_FAILURE() << compiler << ": " << c.name << " at X bits " << std::hex << input << ": C "
                      << compiled << ", interpreter " << interpreted;
      }
    }
  }
  EXPECT_EQ(mismatches, 0);
  std::string rest;
  EXPECT_FALSE(std::getline(results, rest)) << "more results than organisms and inputs";
}

// Every champion of every reference run, each case a translation unit as
// export-c writes it.
class ExportedReferenceChampions : public ::testing::TestWithParam<const char*> {};

TEST_P(ExportedReferenceChampions, ReturnTheInterpretersBits) {
  const auto cases = reference_cases();
  ASSERT_GE(cases.size(), 5u);
  for (const fs::path& dir : cases) {
    SCOPED_TRACE(dir.filename().string());
    ParameterSet params;
    testing::MemoryStream console;
    ASSERT_EQ(read_configuration((dir / "Ondara16.ini").c_str(), params, console.stream()), 0);
    auto champions = std::make_unique<ReadChampions>();
    ReadProblem problem;
    ASSERT_TRUE(read_results_file(read_bytes((dir / "expected" / "resultados.txt").string()),
                                  *champions, problem));
    const auto cycle_limit = static_cast<uint32_t>(params.iNumCiclos);
    std::vector<Compared> organisms;
    organisms.reserve(kPhaseCount);
    for (int k = 0; k < kPhaseCount; ++k) {
      organisms.push_back({"fSerVivo" + std::to_string(k), champions->phase[k], cycle_limit});
    }
    compile_and_compare(GetParam(), c_translation_unit(*champions, cycle_limit, "resultados.txt"),
                        organisms);
    if (HasFatalFailure() || IsSkipped()) return;
  }
}

INSTANTIATE_TEST_SUITE_P(Compilers, ExportedReferenceChampions, ::testing::Values("gcc", "clang"));

// The organism of a listing's numbered lines (body), read back as export-c
// reads a listing; a listing the reader refuses fails the test.
Compared listed_organism(const std::string& name, const char* body, uint32_t cycle_limit) {
  Compared c;
  c.name = name;
  c.cycle_limit = cycle_limit;
  const std::string listing =
      std::string("float fSerVivo(float X)\n{\nfloat W=0, Y=0, Z=0;\n\n") + body + "return Y;\n}\n";
  ReadProblem problem;
  EXPECT_TRUE(read_listing(listing, 1, c.champion.count, c.champion.instructions, problem))
      << body << ": " << problem.expected;
  c.champion.present = true;
  return c;
}

// 150 organisms drawn by the program's generator (the example's settings
// with 60 % conditionals) from seed: each of 1 to below instructions, named
// prefix and its index, its cycle limit taken from limits in turn; change,
// when given, alters each as it is drawn, drawing from the same source.
std::vector<Compared> drawn_organisms(
    const std::string& prefix, uint32_t seed, int below, const std::vector<uint32_t>& limits,
    const std::function<void(Compared&, RandomSource&)>& change = nullptr) {
  std::vector<Compared> organisms;
  ParameterSet params = testing::example_parameters();
  params.iPosibIf = 60;
  auto organism = std::make_unique<Organism>();
  build_possibility_table(organism->generator.table, params.iPosibN, params.iPosibX,
                          params.iPosibP);
  const GenerationParameters generation = generation_parameters(params);
  RandomSource random;
  random.seed(seed);
  for (int i = 0; i < 150; ++i) {
    const uint32_t count = 1 + static_cast<uint32_t>(random.below(below));
    generate_organism(*organism, count, generation, random);
    Compared c;
    c.name = prefix + std::to_string(i);
    c.cycle_limit = limits[static_cast<size_t>(i) % limits.size()];
    c.champion.count = count;
    c.champion.present = true;
    for (uint32_t j = 1; j <= count; ++j) c.champion.instructions[j] = organism->instructions[j];
    if (change) change(c, random);
    organisms.push_back(c);
  }
  return organisms;
}

// One translation unit of the organisms' functions, declared first, as the
// tests compile it.
std::string translation_unit_of(const std::vector<Compared>& organisms) {
  std::string exported = "#include <float.h>\n#define ONDARA16_FAILED 9999999.0f\n";
  for (const Compared& c : organisms) {
    exported += "float " + c.name + "(float X);\n";
  }
  for (const Compared& c : organisms) {
    exported += c_function(c.name.c_str(), c.champion.instructions, c.champion.count, c.cycle_limit,
                           c.name);
  }
  return exported;
}

// Organisms of every shape the search can make, and some it makes rarely:
// drawn by the program's own generator with many conditional jumps and a
// range of cycle limits, and written by hand for each way a run ends.
std::vector<Compared> varied_organisms() {
  std::vector<Compared> organisms;
  const char* hand_made[] = {
      "1: if( X = X ) goto 1;\n",                // loops until the limit
      "1: Y = 1/X;\n",                           // divides by zero at X = 0
      "1: Y = X/(X-X);\n",                       // always divides by zero
      "1: Y = X*X*X;\n2: Y = Y*(Y-1)/(Y+1);\n",  // leaves the bounds
      "1: Y = X*(-3)+(-X);\n2: Z = -Y/2;\n",     // leading minus
      "1: W = ((X+1)*(X-1))/2;\n2: if( W > 7 ) goto 9;\n3: Y = W/W/W*W;\n",
      "1: Y = X+1-X;\n2: if( Y < 2 ) goto 0;\n3: Y = 9;\n",  // double sum
      "1: Z = X*X/X;\n2: if( Z ! X ) goto 4;\n3: Y = 5;\n4: Y = Z+Z;\n",
      "1: Y = 12.5*X-.5;\n2: X = X-1;\n3: if( X > 0 ) goto 1;\n",  // a counted loop
      "1: Y = 9/2*(3/7);\n2: if( Y = 9/2*(3/7) ) goto 3;\n3: W = 8*(1/3);\n",
      "",                                                  // no instruction: returns 0
      "1: Y = 2;\n",                                       // cycle limit 0: fails at once
      "1: if( X < 0 ) goto 3;\n2: Y = X;\n3: Y = Y-1;\n",  // a jump forward
  };
  const uint32_t hand_limits[] = {20, 5, 5, 5, 5, 5, 5, 5, 40, 5, 3, 0, 5};
  for (size_t i = 0; i < std::size(hand_made); ++i) {
    organisms.push_back(
        listed_organism("hand_made_" + std::to_string(i), hand_made[i], hand_limits[i]));
  }

  const std::vector<Compared> drawn =
      drawn_organisms("drawn_", 20261222, 14, {0, 1, 3, 10, 50, 200});
  organisms.insert(organisms.end(), drawn.begin(), drawn.end());
  return organisms;
}

class ExportedVariedOrganisms : public ::testing::TestWithParam<const char*> {};

TEST_P(ExportedVariedOrganisms, ReturnTheInterpretersBits) {
  const std::vector<Compared> organisms = varied_organisms();
  compile_and_compare(GetParam(), translation_unit_of(organisms), organisms);
}

INSTANTIATE_TEST_SUITE_P(Compilers, ExportedVariedOrganisms, ::testing::Values("gcc", "clang"));

// Listings with a constant zero divisor, each exported alone as export-c
// writes it: an instruction that always fails leaves values, variables and
// jump targets that no written code reads, and the file must still compile
// with -Werror and return the interpreter's bits.
class ExportedConstantZeroDivisors : public ::testing::TestWithParam<const char*> {};

TEST_P(ExportedConstantZeroDivisors, CompileWithoutWarningAndReturnTheInterpretersBits) {
  const struct {
    const char* body;
    uint32_t cycle_limit;
  } cases[] = {
      // The only instruction fails: nothing reads X and nothing sets e.
      {"1: Y = X/0;\n", 5},
      {"1: Y = X/0;\n", 0},
      {"1: Y = (X/0)+X;\n", 5},     // in a group
      {"1: Y = X*(X+1)/.0;\n", 5},  // after a group, which nothing reads
      // A variable read only where a run fails: Z set, W never set.
      {"1: Z = X+1;\n2: Y = Z/0;\n", 5},
      {"1: X = X-1;\n2: if( X > 0 ) goto 1;\n3: Y = 5/0/W;\n", 40},
      {"1: Y = X;\n2: if( Y > 0 ) goto 0;\n3: Z = W/0;\n4: Y = Z;\n", 5},
      {"1: if( X > 1 ) goto 3;\n2: Y = Z/0.0;\n3: Y = X*2;\n", 5},  // fails for X <= 1
      // A jump target named only by a conditional that fails.
      {"1: if( X = 1/0 ) goto 1;\n", 5},
      {"1: if( Z < X/0 ) goto 3;\n2: Y = X;\n3: Y = Y+1;\n", 5},
      {"1: W = X;\n2: if( X = W/0.0 ) goto 3;\n3: Y = W;\n", 5},
      {"1: Y = X+1;\n2: if( Y ! (Y+Y)-9.669/0 ) goto 4;\n3: Y = Y*2;\n4: Y = Y-1;\n", 5},
      // Beside a group that is 0 only at run time, tested there.
      {"1: W = X*X;\n2: if( W < 4 ) goto 4;\n3: W = W/(0*W);\n4: Y = W-1;\n"
       "5: if( Z = 1/0 ) goto 2;\n",
       5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    auto champions = std::make_unique<ReadChampions>();
    Compared organism = listed_organism("fSerVivo0", c.body, c.cycle_limit);
    champions->phase[0] = organism.champion;
    compile_and_compare(GetParam(), c_translation_unit(*champions, c.cycle_limit, "z.jsonl"),
                        {organism});
    if (IsSkipped()) return;
  }
}

INSTANTIATE_TEST_SUITE_P(Compilers, ExportedConstantZeroDivisors,
                         ::testing::Values("gcc", "clang"));

// Organisms drawn by the program's generator with some of their numbers
// made 0, so that constant zero divisors fall anywhere: in groups, in the
// last instruction, in the conditionals that are the only jumps to a target.
std::vector<Compared> zeroed_organisms() {
  return drawn_organisms(
      "zeroed_", 20260418, 10, {0, 1, 3, 10, 50}, [](Compared& c, RandomSource& random) {
        for (uint32_t j = 1; j <= c.champion.count; ++j) {
          Instruction& in = c.champion.instructions[j];
          // Every number of the text, as a whole, becomes
          // "0" with chance 1/3.
          std::string text;
          for (const char* s = in.expression; *s != '\0';) {
            if ((*s >= '0' && *s <= '9') || *s == '.') {
              const char* end = s;
              while ((*end >= '0' && *end <= '9') || *end == '.') ++end;
              text += random.below(3) == 0 ? std::string("0") : std::string(s, end);
              s = end;
            } else {
              text += *s++;
            }
          }
          copy_expression_text(in.expression, text.c_str());
        }
      });
}

class ExportedZeroedOrganisms : public ::testing::TestWithParam<const char*> {};

TEST_P(ExportedZeroedOrganisms, CompileWithoutWarningAndReturnTheInterpretersBits) {
  const std::vector<Compared> organisms = zeroed_organisms();
  compile_and_compare(GetParam(), translation_unit_of(organisms), organisms);
}

INSTANTIATE_TEST_SUITE_P(Compilers, ExportedZeroedOrganisms, ::testing::Values("gcc", "clang"));

// Options that let the compiler rewrite float arithmetic stop the exported
// file with its #error (compiled as it stands, it would return other bits:
// under -ffast-math X = 19 gives 0x42e40001 where the interpreter gives
// 0x42e40000, NaN gives NaN where it gives 9999999). gcc names each such
// option in a macro; clang only the first two.
struct RefusedOptions {
  const char* compiler;
  const char* options;
  const char* message;  // part of the #error's text
};

class ExportUnderOptionsThatChangeResults : public ::testing::TestWithParam<RefusedOptions> {};

TEST_P(ExportUnderOptionsThatChangeResults, StopsWithItsError) {
  const RefusedOptions& refused = GetParam();
  if (!has_program(refused.compiler)) {
    ONDARA16_MISSING_TOOL(refused.compiler << " is not installed (scripts/test.sh installs it)");
  }
  auto champions = std::make_unique<ReadChampions>();
  champions->phase[0] = listed_organism("fSerVivo0", "1: Y = X*X+X/3;\n", 5).champion;
  testing::ScopedTempDir dir;
  testing::write_bytes(dir.file("champions.c"), c_translation_unit(*champions, 5, "z.jsonl"));
  const std::string compile = std::string("cd '") + dir.path().string() + "' && " +
                              refused.compiler + " -std=c11 -O2 -ffp-contract=off " +
                              refused.options + " -c champions.c > build.txt 2>&1";
  const int status = std::system(compile.c_str());
  const std::string output = read_bytes(dir.file("build.txt"));
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 0) << output;
  EXPECT_NE(output.find("#error"), std::string::npos) << output;
  EXPECT_NE(output.find(refused.message), std::string::npos) << output;
}

INSTANTIATE_TEST_SUITE_P(
    Options, ExportUnderOptionsThatChangeResults,
    ::testing::Values(RefusedOptions{"gcc", "-ffast-math", "-ffast-math or -Ofast"},
                      RefusedOptions{"gcc", "-Ofast", "-ffast-math or -Ofast"},
                      RefusedOptions{"gcc", "-ffinite-math-only", "-ffinite-math-only"},
                      RefusedOptions{"gcc",
                                     "-fassociative-math -fno-signed-zeros -fno-trapping-math",
                                     "-fassociative-math"},
                      RefusedOptions{"gcc", "-freciprocal-math", "-freciprocal-math"},
                      RefusedOptions{"gcc", "-fno-signed-zeros", "-fno-signed-zeros"},
                      RefusedOptions{"clang", "-ffast-math", "-ffast-math or -Ofast"},
                      RefusedOptions{"clang", "-Ofast", "-ffast-math or -Ofast"},
                      RefusedOptions{"clang", "-ffinite-math-only", "-ffinite-math-only"}),
    [](const ::testing::TestParamInfo<RefusedOptions>& info) {
      std::string name = std::string(info.param.compiler) + "_";
      for (const char* c = info.param.options; *c != '\0' && *c != ' '; ++c) {
        if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
      }
      return name;
    });

}  // namespace
}  // namespace ondara

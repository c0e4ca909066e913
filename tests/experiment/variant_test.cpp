// The --set values, their combinations and the variant names that read
// back to their values.
#include "experiment/variant.h"

#include <gtest/gtest.h>

#include "config/parameter_keys.h"

namespace ondara {
namespace {

// Parses axis texts into keys and rows of values: the first '=' ends the keys, ':' separates keys,
// and ',' separates values. Each row holds one string per key, in key order, so "10:90,30:70"
// gives {"10","90"} and {"30","70"}. The same axis is parsed into three times, so a parse must
// replace the earlier contents, not append to them.
TEST(VariantAxis, OneKeyAndKeysTogether) {
  VariantAxis axis;
  std::string problem;
  ASSERT_TRUE(parse_variant_axis("iPosibIf=10,30", axis, problem)) << problem;
  EXPECT_EQ(axis.keys, (std::vector<int>{key::iPosibIf}));
  EXPECT_EQ(axis.values, (std::vector<std::vector<std::string>>{{"10"}, {"30"}}));
  ASSERT_TRUE(parse_variant_axis("iPosibIf:iPosibSet=10:90,30:70", axis, problem)) << problem;
  EXPECT_EQ(axis.keys, (std::vector<int>{key::iPosibIf, key::iPosibSet}));
  EXPECT_EQ(axis.values, (std::vector<std::vector<std::string>>{{"10", "90"}, {"30", "70"}}));
  // A value may hold '=' and ':' when it is the only key's; spaces go.
  ASSERT_TRUE(parse_variant_axis("sArchResult=a=b:c.txt, d .txt", axis, problem)) << problem;
  EXPECT_EQ(axis.values, (std::vector<std::vector<std::string>>{{"a=b:c.txt"}, {"d.txt"}}));
}

// A refusal must also say what was refused: problem has to contain the given part of the text.
TEST(VariantAxis, RefusesWhatNoVariantCanBe) {
  const struct {
    const char* text;
    // The quotes in "'10'" are part of the match, so a message that merely echoes the whole text
    // does not pass.
    const char* names;  // in the message
  } cases[] = {
      {"iPosibIf", "iPosibIf"},
      {"=10", "=10"},
      {"iPosibIf=", "iPosibIf="},
      {"iPosibQ=1", "iPosibQ"},
      {"iPosibIf:iPosibIf=1:2", "iPosibIf"},
      {"iPosibIf:iPosibSet=10", "'10'"},
      {"iPosibIf:iPosibSet=10:20:30", "10:20:30"},
      {"iPosibIf=10,10", "'10'"},
      {"iPosibIf=10,1 0", "1 0"},
      {"sAmbiente=x\nx", "sAmbiente"},
  };
  for (const auto& c : cases) {
    // Fresh for each case, so a message left by the previous case cannot satisfy the search.
    VariantAxis axis;
    std::string problem;
    EXPECT_FALSE(parse_variant_axis(c.text, axis, problem)) << c.text;
    EXPECT_NE(problem.find(c.names), std::string::npos) << c.text << ": " << problem;
  }
}

// Two values times three give six combinations. With the last axis fastest, the index is 3 * (row
// of a) + (row of b): 2 is the first row of a with "5", and 3 is the second row with "3".
TEST(VariantCombinations, EveryCombinationTheFirstAxisSlowest) {
  VariantAxis a;
  VariantAxis b;
  std::string problem;
  ASSERT_TRUE(parse_variant_axis("iPosibIf:iPosibSet=10:90,30:70", a, problem));
  ASSERT_TRUE(parse_variant_axis("iLongExpr=3,4,5", b, problem));
  const std::vector<VariantOverrides> all = variant_combinations({a, b});
  ASSERT_EQ(all.size(), 6u);
  EXPECT_EQ(all[0], (VariantOverrides{
                        {key::iPosibIf, "10"}, {key::iPosibSet, "90"}, {key::iLongExpr, "3"}}));
  EXPECT_EQ(all[2], (VariantOverrides{
                        {key::iPosibIf, "10"}, {key::iPosibSet, "90"}, {key::iLongExpr, "5"}}));
  EXPECT_EQ(all[3], (VariantOverrides{
                        {key::iPosibIf, "30"}, {key::iPosibSet, "70"}, {key::iLongExpr, "3"}}));
  // No axes still give one combination, the empty one, rather than none.
  EXPECT_EQ(variant_combinations({}), (std::vector<VariantOverrides>{{}}));
}

TEST(VariantName, ReadsBackToItsStemAndValues) {
  const VariantOverrides plain = {{key::iPosibIf, "10"}, {key::iLongExpr, "3"}};
  EXPECT_EQ(variant_name("Ondara16", plain), "Ondara16+iPosibIf=10+iLongExpr=3");
  EXPECT_EQ(variant_name("Ondara16", {}), "Ondara16");
  // '+' and '%' have a meaning in the name itself, so both are escaped as two hex digits in stem
  // and value, as are '/' and the tab; '.' stays.
  const VariantOverrides odd = {{key::sArchResult, "r/1+2%\t.txt"}};
  const std::string name = variant_name("a+b%c", odd);
  EXPECT_EQ(name, "a%2Bb%25c+sArchResult=r%2F1%2B2%25%09.txt");
  std::string stem;
  VariantOverrides back;
  ASSERT_TRUE(parse_variant_name(name, stem, back));
  EXPECT_EQ(stem, "a+b%c");
  EXPECT_EQ(back, odd);
  // stem and back still hold the previous result here, so the parse must overwrite both.
  ASSERT_TRUE(parse_variant_name("Ondara16+iPosibIf=10+iLongExpr=3", stem, back));
  EXPECT_EQ(stem, "Ondara16");
  EXPECT_EQ(back, plain);
}

// Parsing is all or nothing: a repeated key, a cut or non-hex escape, or an unknown key makes the
// whole name the stem, unchanged. Overrides read before the failure, such as the first iPosibIf=3,
// must not remain.
TEST(VariantName, OtherNamesAreStemsWithoutOverrides) {
  for (const char* name : {"plain", "a+b", "a+iPosibIf=3+iPosibIf=4", "a+iPosibIf=%2",
                           "a+iPosibIf=%zz", "a+nokey=3", "a%+iPosibIf=3"}) {
    std::string stem;
    VariantOverrides back;
    EXPECT_FALSE(parse_variant_name(name, stem, back)) << name;
    EXPECT_EQ(stem, name);
    EXPECT_TRUE(back.empty()) << name;
  }
}

}  // namespace
}  // namespace ondara

// A configuration written in the reader's format reads back to the same
// values, set by hand here, the awkward ones included.
#include "config/config_writer.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>

#include "config/config_reader.h"
#include "config/parameter_keys.h"

namespace ondara {
namespace {

// Supplies the one parameter set that both tests turn into configuration text. The first test
// parses that text back and compares the values key by key; the second pins the exact spelling of
// a few lines, so changing a value here can also mean changing the literals there.
ParameterSet awkward_values() {
  ParameterSet p;
  p.iPosibIf = 30;
  p.iPosibSet = 70;
  p.iPosW = INT32_MIN;
  p.iPosX = INT32_MAX;
  p.iPosY = 0;
  p.iPosZ = -7;
  p.iLongExpr = 4;
  p.fMaximoError = 0.1f;  // no short decimal is this float
  std::strcpy(p.sAmbiente, "x*x+2");
  p.iXini = 0;
  p.iXfin = 10;
  std::strcpy(p.sArchResult, "r;s\t=.txt");  // a ';', a tab and an '='
  return p;
}

TEST(ConfigurationWriter, ReadsBackToTheSameValues) {
  const ParameterSet p = awkward_values();
  const std::string text = configuration_file_text(configuration_value_texts(p));
  ParameterSet back;
  ConfigReadReport report;
  ASSERT_TRUE(read_text_configuration(text, back, report));
  // A key the reader missed could still compare equal by chance, so presence is checked apart from
  // the values.
  for (bool present : report.present) EXPECT_TRUE(present);
  EXPECT_TRUE(report.unknown_keys.empty());
  EXPECT_TRUE(report.lines_without_semicolon.empty());
  EXPECT_EQ(back.iPosW, INT32_MIN);
  EXPECT_EQ(back.iPosX, INT32_MAX);
  EXPECT_EQ(back.iPosZ, -7);
  EXPECT_EQ(back.fMaximoError, 0.1f);
  EXPECT_STREQ(back.sAmbiente, "x*x+2");
  EXPECT_STREQ(back.sArchResult, "r;s\t=.txt");
  // Goes through the key table, so keys without a check of their own above are compared too; the
  // key's type picks the accessor.
  for (int k = 0; k < kParameterCount; ++k) {
    switch (kParameterKeys[k].type) {
      case KeyType::integer:
        EXPECT_EQ(integer_value(back, k), integer_value(p, k)) << kParameterKeys[k].name;
        break;
      case KeyType::real:
        EXPECT_EQ(real_value(back, k), real_value(p, k)) << kParameterKeys[k].name;
        break;
      case KeyType::text:
        EXPECT_STREQ(text_value(back, k), text_value(p, k)) << kParameterKeys[k].name;
        break;
    }
  }
}

TEST(ConfigurationWriter, OneLinePerKeyInKeyOrder) {
  const std::string text = configuration_file_text(configuration_value_texts(awkward_values()));
  EXPECT_EQ(text.rfind("iPosibIf = 30 ;\niPosibSet = 70 ;\niPosW = -2147483648 ;\n", 0), 0u);
  // Nine significant digits are enough to tell any two floats apart, so 0.1f is written as
  // 0.100000001.
  EXPECT_NE(text.find("\nfMaximoError = 0.100000001 ;\n"), std::string::npos) << text;
  // The expected last line is 26 characters long, its newline included; the count must follow the
  // literal.
  EXPECT_EQ(text.substr(text.size() - 26), "sArchResult = r;s\t=.txt ;\n");
}

}  // namespace
}  // namespace ondara

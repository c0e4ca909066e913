#include "config/configuration_fingerprint.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "config/config_reader.h"
#include "config/fnv1a64.h"
#include "support/byte_builder.h"
#include "support/example_configuration.h"

namespace ondara {
namespace {

using testing::Builder;
using testing::example_parameters;

TEST(ConfigurationFingerprint, EveryValueCountsAndNothingElse) {
  const ParameterSet base = example_parameters();
  const uint64_t reference = configuration_fingerprint(base);
  // One change per configuration value: each must change the fingerprint.
  void (*const changes[])(ParameterSet&) = {
      [](ParameterSet& p) { p.iPosibIf = 31; },
      [](ParameterSet& p) { p.iPosibSet = 71; },
      [](ParameterSet& p) { p.iPosW = 26; },
      [](ParameterSet& p) { p.iPosX = 26; },
      [](ParameterSet& p) { p.iPosY = 26; },
      [](ParameterSet& p) { p.iPosZ = 26; },
      [](ParameterSet& p) { p.iPosIg = 26; },
      [](ParameterSet& p) { p.iPosMay = 26; },
      [](ParameterSet& p) { p.iPosMen = 26; },
      [](ParameterSet& p) { p.iPosDif = 26; },
      [](ParameterSet& p) { p.iLongExpr = 5; },
      [](ParameterSet& p) { p.iPosibX = 41; },
      [](ParameterSet& p) { p.iPosibP = 21; },
      [](ParameterSet& p) { p.iPosibN = 41; },
      [](ParameterSet& p) { p.iNumCiclos = 201; },
      [](ParameterSet& p) { p.iNumInstMin = 2; },
      [](ParameterSet& p) { p.iNumInstMax = 11; },
      // The next single-precision value above 5.
      [](ParameterSet& p) { p.fMaximoError = std::nextafter(5.0f, 6.0f); },
      [](ParameterSet& p) { std::strcpy(p.sAmbiente, "x*x+3"); },
      [](ParameterSet& p) { p.iXini = 1; },
      [](ParameterSet& p) { p.iXfin = 11; },
      [](ParameterSet& p) { std::strcpy(p.sArchResult, "otros.txt"); },
  };
  ASSERT_EQ(sizeof changes / sizeof changes[0], static_cast<size_t>(kParameterCount));
  for (size_t i = 0; i < sizeof changes / sizeof changes[0]; ++i) {
    ParameterSet changed = base;
    changes[i](changed);
    EXPECT_NE(configuration_fingerprint(changed), reference) << kParameterKeys[i].name;
  }
  // Bytes after a text's terminator are not part of the value.
  ParameterSet stale = base;
  stale.sAmbiente[10] = 'q';
  stale.sArchResult[30] = 'q';
  EXPECT_EQ(configuration_fingerprint(stale), reference);
  // A text and the start of the next value cannot trade bytes.
  ParameterSet a = base, b = base;
  std::strcpy(a.sAmbiente, "x1");
  std::strcpy(b.sAmbiente, "x");
  EXPECT_NE(configuration_fingerprint(a), configuration_fingerprint(b));
}

// The fingerprint of the example configuration over the documented bytes:
// the 17 integers before fMaximoError, its single-precision bits, sAmbiente
// and a zero, iXini, iXfin, sArchResult and a zero. The number below is the
// one that checkpoints written since the format's first version carry; it
// must never change, or they could no longer be resumed.
TEST(ConfigurationFingerprint, HashesTheDocumentedBytes) {
  Builder b;
  testing::build_example_values(b, 6, 15);  // each text and one zero byte
  const uint64_t expected = fnv1a64(b.bytes.data(), b.bytes.size());
  EXPECT_EQ(configuration_fingerprint(example_parameters()), expected);
  EXPECT_EQ(expected, 0x92791fa1a4b933a3ull);
}

}  // namespace
}  // namespace ondara

#include "report/run_log.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "support/scoped_temp_dir.h"

namespace ondara {
namespace {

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

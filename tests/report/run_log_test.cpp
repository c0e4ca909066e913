/*
 * Checks the run log from both ends: the exact JSON lines left on disk after a normal run, and the
 * order of hook and error message when a write fails.
 */
#include "report/run_log.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "support/memory_stream.h"
#include "support/scoped_temp_dir.h"

namespace ondara {
namespace {

TEST(RunLog, ChampionLineCarriesTheListingAsAJsonString) {
  testing::ScopedTempDir dir;
  const std::string path = dir.file("log.jsonl");
  {
    // The inner block destroys the log before the file is read back, so the comparison does not
    // depend on when lines are flushed.
    RunLog log;
    ASSERT_TRUE(log.open(path.c_str()));
    // The listing holds newlines, quotes and a backslash, which JSON must escape; 0.1f is expected
    // with nine significant digits, enough to restore any float exactly.
    log.champion(12, 3, "mutate", 2, 0.1f, 2, "float fSerVivo(float X)\n{\n\"q\"\\\n}");
    log.stopped(40, "SIGINT");
  }
  EXPECT_EQ(testing::read_bytes(path),
            "{\"event\":\"champion\",\"step\":12,\"slot\":3,\"variation\":\"mutate\",\"phase\":2,"
            "\"error\":0.100000001,\"instructions\":2,"
            "\"source\":\"float fSerVivo(float X)\\n{\\n\\\"q\\\"\\\\\\n}\"}\n"
            "{\"event\":\"stopped\",\"step\":40,\"reason\":\"SIGINT\"}\n");
}

// A failed write calls the hook (which clears the progress line) before its
// message goes to err, and only then.
TEST(RunLog, AFailureCallsTheHookBeforeItsMessage) {
  testing::MemoryStream err;
  RunLog log;
  // On Linux /dev/full opens normally but fails writes with ENOSPC, so the failure comes after
  // open has succeeded.
  ASSERT_TRUE(log.open("/dev/full", err.stream()));
  struct Hook {
    std::FILE* err;
    int calls = 0;
  } hook{err.stream()};
  log.set_before_message(
      [](void* context) {
        Hook& h = *static_cast<Hook*>(context);
        ++h.calls;
        std::fputs("<cleared>", h.err);
      },
      &hook);
  EXPECT_EQ(hook.calls, 0);
  log.stopped(40);
  EXPECT_EQ(hook.calls, 1);
  // rfind from position 0 can only match at the start, making this a prefix test that leaves the
  // message's ending free.
  EXPECT_EQ(err.text().rfind("<cleared>ondara16: no se puede escribir el archivo de registro "
                             "'/dev/full'",
                             0),
            0u)
      << err.text();
  log.stopped(41);  // nothing more is written, nor said
  EXPECT_EQ(hook.calls, 1);
}

}  // namespace
}  // namespace ondara

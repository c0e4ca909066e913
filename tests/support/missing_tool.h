// What a test does when a tool or package it needs is missing: it is
// skipped, except under the full test command (ONDARA16_NO_SKIPS set, as
// scripts/test.sh does) and on CI (CI set), where it fails, so that a
// missing package never passes for a green run.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>

namespace ondara::testing {

// Whether a missing tool fails the test rather than skipping it.
inline bool missing_tools_fail() {
  return std::getenv("ONDARA16_NO_SKIPS") != nullptr || std::getenv("CI") != nullptr;
}

}  // namespace ondara::testing

// Ends the calling test for the missing tool described by the streamed text:
// a failure under the full test command and on CI, a skip otherwise.
#define ONDARA16_MISSING_TOOL(reason)                                 \
  do {                                                                \
    if (::ondara::testing::missing_tools_fail()) {                    \
      FAIL() << reason << " (the full test command runs every test)"; \
    }                                                                 \
    GTEST_SKIP() << reason;                                           \
  } while (false)

// The system's error texts as messages quote them, taken with strerror_r so
// that the scoring threads and the main thread never share a buffer.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <thread>
#include <vector>

#include "files/file_error.h"

namespace ondara {
namespace {

struct ErrorText {
  int error_number;
  const char* text;  // glibc's text under the C locale
};

const ErrorText kTexts[] = {
    {ENOENT, "No such file or directory"},
    {EACCES, "Permission denied"},
    {ENOSPC, "No space left on device"},
    {123456, "Unknown error 123456"},
};

TEST(SystemErrorText, GivesTheSystemsTextForEachNumber) {
  for (const ErrorText& e : kTexts) {
    EXPECT_EQ(system_error_text(e.error_number), e.text) << e.error_number;
  }
}

// Four threads asking at once each get their own number's text.
TEST(SystemErrorText, ThreadsAskingAtOnceGetTheirOwnText) {
  std::vector<std::thread> threads;
  std::vector<int> wrong(std::size(kTexts), 0);
  for (size_t i = 0; i < std::size(kTexts); ++i) {
    threads.emplace_back([i, &wrong] {
      for (int round = 0; round < 2000; ++round) {
        if (system_error_text(kTexts[i].error_number) != kTexts[i].text) ++wrong[i];
      }
    });
  }
  for (std::thread& t : threads) t.join();
  for (size_t i = 0; i < std::size(kTexts); ++i) EXPECT_EQ(wrong[i], 0) << kTexts[i].text;
}

}  // namespace
}  // namespace ondara

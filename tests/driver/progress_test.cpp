#include "driver/progress.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "support/memory_stream.h"

namespace ondara {
namespace {

// A table with the given errors in slots 0 to 8; a negative value leaves
// the slot empty.
std::unique_ptr<BestTable> table_with(const float (&errors)[9]) {
  auto table = std::make_unique<BestTable>();
  clear_best_table(*table);
  for (int k = 0; k < 9; ++k) {
    if (errors[k] < 0.0f) continue;
    table->slots[k].phase = k;
    table->slots[k].count = 1;
    table->slots[k].error = errors[k];
  }
  return table;
}

TEST(FormatProgress, TableOfLines) {
  struct Case {
    double elapsed;
    uint64_t step, done;
    float errors[9];
    const char* line;
  };
  const Case cases[] = {
      {0.0,
       0,
       0,
       {-1, -1, -1, -1, -1, -1, -1, -1, -1},
       "0:00:00  paso 0  0/s  resueltas 0/9  - - - - - - - - -"},
      // 3723.9 s is 1 h 2 min 3 s; 7447.8 steps per second round to 7448.
      // An error equal to the limit (5) solves its phase, 5.0001 does not.
      {3723.9,
       27735001,
       27735001,
       {0, 5, 5.0001f, 1234.5f, 0.000123f, -1, 9999998, -1, 2.25f},
       "1:02:03  paso 27735001  7448/s  resueltas 4/9  0 5 5 1.23e+03 0.000123 - 1e+07 - 2.25"},
      // The rate counts the steps of this run only (here 1000 of 501000).
      {2.0,
       501000,
       1000,
       {-1, -1, -1, -1, -1, -1, -1, -1, 0.5f},
       "0:00:02  paso 501000  500/s  resueltas 1/9  - - - - - - - - 0.5"},
      {-1.0,
       5,
       5,
       {-1, -1, -1, -1, -1, -1, -1, -1, -1},
       "0:00:00  paso 5  0/s  resueltas 0/9  - - - - - - - - -"},
  };
  for (const Case& c : cases) {
    const auto table = table_with(c.errors);
    char line[kProgressLineChars];
    const int n = format_progress(line, sizeof line, c.elapsed, c.step, c.done, *table, 5.0f);
    EXPECT_EQ(std::string(line), c.line);
    EXPECT_EQ(n, static_cast<int>(std::string(c.line).size()));
  }
}

TEST(FormatProgress, ShortBufferIsCutAndTerminated) {
  const auto table = table_with({1, 2, 3, 4, 5, 6, 7, 8, 9});
  char line[12];
  const int n = format_progress(line, sizeof line, 1.0, 1, 1, *table, 5.0f);
  EXPECT_EQ(std::string(line), "0:00:01  pa");
  EXPECT_EQ(n, 11);
}

TEST(ProgressLine, TerminalRedrawsInPlaceAFewTimesPerSecond) {
  testing::MemoryStream out;
  ProgressLine progress(out.stream(), true);
  auto table = table_with({-1, -1, -1, -1, -1, -1, -1, -1, -1});
  progress.update(0.0, 0, 0, *table, 5.0f);
  const std::string first = "\r0:00:00  paso 0  0/s  resueltas 0/9  - - - - - - - - -";
  EXPECT_EQ(out.text(), first);
  progress.update(0.2, 100, 100, *table, 5.0f);  // before its period: nothing
  EXPECT_EQ(out.text(), first);
  table->slots[0].phase = 0;
  table->slots[0].error = 1.5f;
  progress.update(0.25, 200, 200, *table, 5.0f);
  const std::string second = "\r0:00:00  paso 200  800/s  resueltas 1/9  1.5 - - - - - - - -";
  EXPECT_EQ(out.text(), first + second);
  // A shorter line is padded with blanks over the rest of the longer one.
  testing::MemoryStream shrink;
  ProgressLine padded(shrink.stream(), true);
  auto wide =
      table_with({1234.5f, 1234.5f, 1234.5f, 1234.5f, 1234.5f, 1234.5f, 1234.5f, 1234.5f, 1234.5f});
  padded.update(0.0, 0, 0, *wide, 5.0f);
  const size_t long_length = shrink.text().size() - 1;
  padded.finish(1.0, 7, 7, *table, 5.0f);
  const std::string text = shrink.text();
  const std::string last = text.substr(text.rfind('\r') + 1);
  EXPECT_EQ(last.size(), long_length + 1);  // padded to the old length, then the line feed
  EXPECT_EQ(last.back(), '\n');
  EXPECT_EQ(last.rfind("0:00:01  paso 7  7/s  resueltas 1/9  1.5 - - - - - - - -", 0), 0u);
}

// A message from elsewhere on a terminal finds the line blanked and the
// cursor at its start, and the line comes back at once after it; plain
// output and a finished line are left as they are.
TEST(ProgressLine, AMessageOnATerminalFindsTheLineCleared) {
  testing::MemoryStream out;
  ProgressLine progress(out.stream(), true);
  auto table = table_with({-1, -1, -1, -1, -1, -1, -1, -1, -1});
  progress.update(0.0, 0, 0, *table, 5.0f);
  const std::string line = "0:00:00  paso 0  0/s  resueltas 0/9  - - - - - - - - -";
  progress.clear_for_message();
  std::fputs("ondara16: a message\n", out.stream());
  progress.update(0.1, 5, 5, *table, 5.0f);  // within the period, drawn all the same
  const std::string redrawn = "0:00:00  paso 5  50/s  resueltas 0/9  - - - - - - - - -";
  EXPECT_EQ(out.text(), "\r" + line + "\r" + std::string(line.size(), ' ') +
                            "\rondara16: a message\n\r" + redrawn);
  progress.update(0.2, 6, 6, *table, 5.0f);  // but not again before its period
  EXPECT_EQ(out.text().size(), line.size() * 2 + redrawn.size() + 24);

  progress.finish(1.0, 7, 7, *table, 5.0f);
  const std::string finished = out.text();
  progress.clear_for_message();
  EXPECT_EQ(out.text(), finished) << "a finished line was cleared";

  testing::MemoryStream plain;
  ProgressLine lines(plain.stream(), false);
  lines.update(0.0, 0, 0, *table, 5.0f);
  lines.clear_for_message();
  EXPECT_EQ(plain.text(), line + "\n");
}

TEST(ProgressLine, PlainOutputWritesALineEveryFewSeconds) {
  testing::MemoryStream out;
  ProgressLine progress(out.stream(), false);
  const auto table = table_with({-1, -1, -1, -1, -1, -1, -1, -1, -1});
  for (double t = 0.0; t < 12.0; t += 0.1) progress.update(t, 0, 0, *table, 5.0f);
  const std::string text = out.text();
  // At 0, 5 and 10 seconds (within the 0.1 s resolution of the calls).
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 3) << text;
  EXPECT_EQ(text.find('\r'), std::string::npos);
  EXPECT_NE(text.find("0:00:05"), std::string::npos) << text;
  EXPECT_NE(text.find("0:00:10"), std::string::npos) << text;
}

}  // namespace
}  // namespace ondara

/*
 * Checks that parse_seed_list turns a comma-separated list of seeds and inclusive ranges into an
 * ascending vector without duplicates, or fails with a message that quotes the offending item. One
 * table holds accepted texts with their seeds, the other refused texts with a fragment of the
 * message.
 */
#include "experiment/seed_list.h"

#include <gtest/gtest.h>

namespace ondara {
namespace {

struct GoodList {
  const char* text;
  std::vector<uint32_t> seeds;
};

TEST(SeedList, ReadsSeedsAndRanges) {
  const GoodList cases[] = {
      {"7", {7}},           {"1-5", {1, 2, 3, 4, 5}},
      {"1,5,9", {1, 5, 9}}, {"1-3,20-22", {1, 2, 3, 20, 21, 22}},
      {"9,1-2", {1, 2, 9}}, {"1-4,3-5,4", {1, 2, 3, 4, 5}},
      {"0", {0}},           {"4294967294-4294967295", {4294967294u, 4294967295u}},
      {"6-6", {6}},
  };
  for (const GoodList& c : cases) {
    std::vector<uint32_t> seeds;
    std::string problem;
    ASSERT_TRUE(parse_seed_list(c.text, seeds, problem)) << c.text << ": " << problem;
    EXPECT_EQ(seeds, c.seeds) << c.text;
  }
}

struct BadList {
  const char* text;
  const char* named;  // what the message must quote
};

TEST(SeedList, RefusesMalformedListsNamingTheItem) {
  // 4294967296 is one past the largest uint32_t, while 0-4294967295 has valid ends and is refused
  // for its length.
  const BadList cases[] = {
      {"", "''"},
      {"1,,2", "elemento vac\xEDo"},
      {"1,", "elemento vac\xEDo"},
      {"5-3", "'5-3' termina por debajo"},
      {"a", "'a'"},
      {"-3", "'-3'"},
      {"1-", "'1-'"},
      {"1-2-3", "'1-2-3'"},
      {"+4", "'+4'"},
      {" 4", "' 4'"},
      {"4294967296", "'4294967296'"},
      {"0-4294967295", "m\xE1s de 1000000 semillas"},
      {"1.5", "'1.5'"},
  };
  for (const BadList& c : cases) {
    std::vector<uint32_t> seeds;
    std::string problem;
    EXPECT_FALSE(parse_seed_list(c.text, seeds, problem)) << c.text;
    // The accented letters are single bytes (\xED), so a UTF-8 message would not match.
    EXPECT_NE(problem.find(c.named), std::string::npos) << c.text << ": " << problem;
  }
}

}  // namespace
}  // namespace ondara

#include "search/search_start.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "config/config_reader.h"
#include "support/scoped_temp_dir.h"

namespace ondara {
namespace {

namespace fs = std::filesystem;

// The value of "key" in a JSON line, as text; "" when missing.
std::string json_number(const std::string& line, const std::string& key) {
  const std::string needle = "\"" + key + "\":";
  const size_t at = line.find(needle);
  if (at == std::string::npos) return "";
  const size_t start = at + needle.size();
  return line.substr(start, line.find_first_of(",}", start) - start);
}

// The reference runs in tests/e2e/cases were made by an independent
// implementation. When the first line of a run's log is a champion of step
// 1, its slot is the first draw after start-up, rand() % 16: the stamp, the
// seeding and the 65 generated instructions of start-up must have taken
// exactly as many draws as there, or the slot would differ. The seed, the
// configuration and the slot are all read from the case folders.
TEST(SearchStart, FirstSlotDrawMatchesTheReferenceRuns) {
  int checked = 0;
  const fs::path cases = fs::path(ONDARA16_SOURCE_DIR) / "tests" / "e2e" / "cases";
  for (const auto& entry : fs::directory_iterator(cases)) {
    const fs::path dir = entry.path();
    const std::string log = testing::read_bytes((dir / "expected" / "log.jsonl").string());
    const std::string first_line = log.substr(0, log.find('\n'));
    if (json_number(first_line, "step") != "1") continue;  // step 1 replaced nothing
    auto state = std::make_unique<SearchState>();
    ASSERT_EQ(read_configuration((dir / "Ondara16.ini").c_str(), state->params, nullptr), 0) << dir;
    const uint32_t seed =
        static_cast<uint32_t>(std::stoul(testing::read_bytes((dir / "seed").string())));
    SequenceSeedSource seeds(seed);
    RandomSource random;
    start_search(*state, seeds, random);
    EXPECT_EQ(random.below(16), std::stoi(json_number(first_line, "slot"))) << dir;
    ++checked;
  }
  EXPECT_GE(checked, 3) << "the cases must include runs whose first step replaced a champion";
}

}  // namespace
}  // namespace ondara

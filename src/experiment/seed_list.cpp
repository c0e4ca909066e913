#include "experiment/seed_list.h"

#include <algorithm>

namespace ondara {

namespace {

// The messages of this file.
std::string empty_item_message(const std::string& text) {
  return "the seed list '" + text +
         "' has an empty item (write seeds and ranges such as 1-30 or 1,5,9)";
}
std::string bad_number_message(const std::string& item) {
  return "the seed list item '" + item +
         "' is not a seed N or a range A-B of decimal integers from 0 to 4294967295";
}
std::string reversed_range_message(const std::string& item) {
  return "the seed range '" + item + "' ends below its start";
}
std::string too_many_message() {
  return "the seed list names more than " + std::to_string(kMaxSweepSeeds) + " seeds";
}

}  // namespace

// A decimal integer of digits only from 0 to 2^32 - 1; false for anything
// else (empty, a sign, a blank, too large).
bool parse_seed(const std::string& text, uint32_t& value) {
  if (text.empty() || text.size() > 10) return false;
  uint64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<uint64_t>(c - '0');
  }
  if (v > 0xFFFFFFFFull) return false;
  value = static_cast<uint32_t>(v);
  return true;
}

// Each range is checked against the cap before it is expanded, so that
// 0-4294967295 is refused without allocating.
bool parse_seed_list(const std::string& text, std::vector<uint32_t>& seeds, std::string& problem) {
  seeds.clear();
  size_t start = 0;
  uint64_t listed = 0;
  for (;;) {
    const size_t comma = text.find(',', start);
    const std::string item =
        text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    if (item.empty()) {
      problem = empty_item_message(text);
      return false;
    }
    const size_t dash = item.find('-');
    uint32_t first = 0;
    uint32_t last = 0;
    const bool ok = dash == std::string::npos ? parse_seed(item, first) && ((last = first), true)
                                              : parse_seed(item.substr(0, dash), first) &&
                                                    parse_seed(item.substr(dash + 1), last);
    if (!ok) {
      problem = bad_number_message(item);
      return false;
    }
    if (last < first) {
      problem = reversed_range_message(item);
      return false;
    }
    listed += static_cast<uint64_t>(last) - first + 1;
    if (listed > kMaxSweepSeeds) {
      problem = too_many_message();
      return false;
    }
    for (uint64_t s = first; s <= last; ++s) seeds.push_back(static_cast<uint32_t>(s));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  std::sort(seeds.begin(), seeds.end());
  seeds.erase(std::unique(seeds.begin(), seeds.end()), seeds.end());
  return true;
}

}  // namespace ondara

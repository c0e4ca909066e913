/*
 * Turns a seed list into an ascending vector without repeats, or into a translated message about
 * what was refused. parse_seed_list cuts the text at commas, has parse_seed read each number,
 * checks the order of a range and the cap, and only then expands it; "5,1-3" ends as 1, 2, 3, 5.
 * Nothing is kept between calls.
 */
#include "experiment/seed_list.h"

#include <algorithm>

#include "message/message.h"

namespace ondara {

namespace {

// The messages of this file.
std::string empty_item_message(const std::string& text) {
  return format_message(translate("la lista de semillas '%s' tiene un elemento vac\xEDo (escriba "
                                  "semillas y rangos como 1-30 o 1,5,9)"),
                        text.c_str());
}
std::string bad_number_message(const std::string& item) {
  return format_message(translate("el elemento '%s' de la lista de semillas no es una semilla N ni "
                                  "un rango A-B de enteros decimales de 0 a 4294967295"),
                        item.c_str());
}
std::string reversed_range_message(const std::string& item) {
  return format_message(translate("el rango de semillas '%s' termina por debajo de su comienzo"),
                        item.c_str());
}
std::string too_many_message() {
  return format_message(translate("la lista de semillas nombra m\xE1s de %llu semillas"),
                        static_cast<unsigned long long>(kMaxSweepSeeds));
}

}  // namespace

// A decimal integer of digits only from 0 to 2^32 - 1; false for anything
// else (empty, a sign, a blank, too large).
bool parse_seed(const std::string& text, uint32_t& value) {
  // The largest ten-digit number, 9999999999, is far below 2^64, so v cannot wrap before the range
  // check.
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
    // Only the first dash splits: "1-2-3" leaves "2-3" as the upper end and "-5" an empty lower
    // end, and parse_seed refuses both.
    const size_t dash = item.find('-');
    uint32_t first = 0;
    uint32_t last = 0;
    // The comma operator discards the value of the assignment, so that seed 0 does not read as a
    // failure.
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
    // Widened first because 0-4294967295 holds 2^32 seeds, too many for 32 bits. Repeats count
    // towards the cap: "1-3,2" lists 4.
    listed += static_cast<uint64_t>(last) - first + 1;
    if (listed > kMaxSweepSeeds) {
      problem = too_many_message();
      return false;
    }
    // A 32-bit counter would wrap to 0 after 4294967295 and never end the loop.
    for (uint64_t s = first; s <= last; ++s) seeds.push_back(static_cast<uint32_t>(s));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  // std::unique removes only neighbouring repeats, so the sort must come first.
  std::sort(seeds.begin(), seeds.end());
  seeds.erase(std::unique(seeds.begin(), seeds.end()), seeds.end());
  return true;
}

}  // namespace ondara

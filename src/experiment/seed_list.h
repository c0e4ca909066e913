// The seed list of a sweep: "1-30", "1,5,9", "1-10,20-29".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ondara {

// The most seeds one sweep may list (a larger list is refused rather than
// planned: each seed is a run folder).
constexpr uint64_t kMaxSweepSeeds = 1000000;

// A seed: a decimal integer of digits only from 0 to 4294967295; false for
// anything else (empty, a sign, a blank, too large), value then unchanged.
bool parse_seed(const std::string& text, uint32_t& value);

// Parses comma-separated items, each a decimal seed N or a range A-B with
// A <= B, every number from 0 to 4294967295 written with digits only. The
// result is ascending without repeats (overlapping items list a seed once).
// On error returns false with problem naming the item and the rule.
bool parse_seed_list(const std::string& text, std::vector<uint32_t>& seeds, std::string& problem);

}  // namespace ondara

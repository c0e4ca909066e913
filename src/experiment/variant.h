// Variants of a configuration set from the command line: the values of
// --set KEY=V1,V2 (keys varied together as KEY:KEY2=V1:W1,...), every
// combination of them, and the name of each variant's folder,
// <stem>+KEY=V+KEY2=W, which reads back to its stem and values.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace ondara {

// One --set: its keys (indices in the key table, in the order given) and
// its values, each a tuple with one text per key.
struct VariantAxis {
  std::vector<int> keys;
  std::vector<std::vector<std::string>> values;
};

// Parses the text of one --set; the spaces of a value are dropped, as the
// reader drops them from a line. False with the rule broken in problem: a
// missing '=', an unknown or repeated key, a value list that is empty, a
// tuple with another number of values than keys, a value repeated, a value
// with a line break (no configuration line can hold one).
bool parse_variant_axis(const std::string& text, VariantAxis& axis, std::string& problem);

// The keys set by a variant and their values as given, in --set order.
using VariantOverrides = std::vector<std::pair<int, std::string>>;

// Every combination of one tuple of each axis, the first axis varying
// slowest; one empty combination when there is no axis.
std::vector<VariantOverrides> variant_combinations(const std::vector<VariantAxis>& axes);

// A part of a name with '%', '+', '/' and the bytes below 0x20 written as
// %XX (two upper-case hexadecimal digits).
std::string percent_encoded(const std::string& text);

// The folder name of a variant: the stem percent-encoded, then +KEY=V for
// each override with V percent-encoded. No overrides: the stem as it is.
std::string variant_name(const std::string& stem, const VariantOverrides& overrides);

// Reads a folder name back: when every part after the first '+' is
// KEY=V with KEY a configuration key (each at most once) and every %XX a
// valid escape, the decoded stem and the overrides; otherwise the whole
// name is a stem without overrides (false).
bool parse_variant_name(const std::string& name, std::string& stem, VariantOverrides& overrides);

}  // namespace ondara

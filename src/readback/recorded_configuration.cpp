#include "readback/recorded_configuration.h"

#include <cstring>

#include "message/message.h"
#include "report/results_file.h"

namespace ondara {

namespace {

// A value as a message shows it: its control bytes as "?", cut after 60
// characters, a text quoted.
std::string shown_text(const std::string& text, bool quoted = true) {
  std::string shown = quoted ? "\"" : "";
  for (const char c : text.substr(0, 60)) {
    const auto byte = static_cast<unsigned char>(c);
    shown += byte < 0x20 || byte == 0x7F ? '?' : c;
  }
  if (text.size() > 60) shown += "...";
  return quoted ? shown + "\"" : shown;
}

// key's value in params as a message shows it.
std::string shown_value(const ParameterSet& params, int key) {
  switch (kParameterKeys[key].type) {
    case KeyType::integer:
      return format_message("%d", integer_value(params, key));
    case KeyType::real:
      return format_message("%.9g", static_cast<double>(real_value(params, key)));
    case KeyType::text:
      return shown_text(text_value(params, key));
  }
  return std::string();
}

// Whether two stored values of key are the same: a NaN error bound is the
// same as a NaN (the check refuses one anyway).
bool same_value(const ParameterSet& a, const ParameterSet& b, int key) {
  switch (kParameterKeys[key].type) {
    case KeyType::integer:
      return integer_value(a, key) == integer_value(b, key);
    case KeyType::real: {
      const float x = real_value(a, key);
      const float y = real_value(b, key);
      return x == y || (x != x && y != y);
    }
    case KeyType::text:
      return std::strcmp(text_value(a, key), text_value(b, key)) == 0;
  }
  return false;
}

}  // namespace

std::vector<KeyDifference> differences_from_start(const ParameterSet& params,
                                                  const ParameterSet& recorded) {
  std::vector<KeyDifference> differences;
  for (const int key : kScoringKeys) {
    if (same_value(params, recorded, key)) continue;
    differences.push_back({key, shown_value(params, key), shown_value(recorded, key)});
  }
  return differences;
}

std::vector<KeyDifference> differences_from_header(const ParameterSet& params,
                                                   const std::string& header) {
  std::vector<KeyDifference> differences;
  for (const int key : kScoringKeys) {
    std::string found;
    if (!results_header_value(header, key, found)) continue;
    const std::string wanted = results_header_value_of(params, key);
    if (found == wanted) continue;
    const bool text = kParameterKeys[key].type == KeyType::text;
    differences.push_back({key, shown_text(wanted, text), shown_text(found, text)});
  }
  return differences;
}

}  // namespace ondara

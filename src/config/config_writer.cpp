/*
 * Turns parameter values into configuration text in two stages that share only a vector indexed by
 * key: one formats each value by its type in the key table, the other joins the texts with the key
 * names.
 */
#include "config/config_writer.h"

#include <cstdio>

#include "config/parameter_keys.h"

namespace ondara {

std::vector<std::string> configuration_value_texts(const ParameterSet& params) {
  std::vector<std::string> texts;
  texts.reserve(kParameterCount);
  for (int k = 0; k < kParameterCount; ++k) {
    char number[48];
    switch (kParameterKeys[k].type) {
      case KeyType::integer:
        std::snprintf(number, sizeof number, "%d", static_cast<int>(integer_value(params, k)));
        texts.emplace_back(number);
        break;
      case KeyType::real:
        // Nine significant digits identify a float: 0.1f is written as 0.100000001, which rounds
        // back to the same bits.
        std::snprintf(number, sizeof number, "%.9g", static_cast<double>(real_value(params, k)));
        texts.emplace_back(number);
        break;
      case KeyType::text:
        texts.emplace_back(text_value(params, k));
        break;
    }
  }
  return texts;
}

// A missing text (fewer than 22 given) is written empty.
std::string configuration_file_text(const std::vector<std::string>& value_texts) {
  std::string out;
  // Walks the keys, not the texts, so surplus texts are ignored.
  for (int k = 0; k < kParameterCount; ++k) {
    out += kParameterKeys[k].name;
    out += " = ";
    if (static_cast<size_t>(k) < value_texts.size()) out += value_texts[static_cast<size_t>(k)];
    out += " ;\n";
  }
  return out;
}

}  // namespace ondara

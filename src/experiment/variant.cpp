/*
 * Turns --set texts into variants and variants into folder names, and reads such names back.
 * parse_variant_axis checks one text and yields an axis of key indices and value tuples;
 * variant_combinations crosses the axes into lists of overrides; variant_name writes a stem with
 * one such list as a name, and parse_variant_name undoes that. Keys travel as indices into
 * kParameterKeys and become text only in names and messages. No state is kept between calls. The
 * two name functions depend on each other: what one escapes, the other must decode.
 */
#include "experiment/variant.h"

#include <algorithm>

#include "config/parameter_keys.h"
#include "message/message.h"

namespace ondara {

namespace {

// The messages of this file.
std::string missing_equals(const std::string& text) {
  return format_message(translate("--set necesita CLAVE=V1,V2,... (o CLAVE:CLAVE2=V1:W1,...); "
                                  "se recibi\xF3 '%s'"),
                        text.c_str());
}
std::string unknown_key(const std::string& key) {
  return format_message(
      translate("--set: '%s' no es una clave de la configuraci\xF3n (como iPosibIf)"), key.c_str());
}
std::string repeated_key(const std::string& key) {
  return format_message(translate("--set: la clave %s se ha dado dos veces"), key.c_str());
}
std::string wrong_arity(const std::string& tuple, size_t keys) {
  // The arguments follow the placeholders in order, text for %s and then a size_t for %zu, so a
  // translation has to keep both in that order.
  return format_message(
      translate("--set: '%s' no tiene un valor por clave (%zu valores separados por ':')"),
      tuple.c_str(), keys);
}
std::string repeated_value(const std::string& tuple) {
  return format_message(translate("--set: el valor '%s' se ha dado dos veces"), tuple.c_str());
}
std::string line_break(const std::string& key) {
  return format_message(
      translate("--set: el valor de %s contiene un salto de l\xEDnea, que ninguna l\xEDnea de "
                "configuraci\xF3n puede contener"),
      key.c_str());
}

// text cut at every sep.
std::vector<std::string> split(const std::string& text, char sep) {
  std::vector<std::string> parts;
  // Empty parts are kept: "a::b" cut at ':' gives "a", "" and "b", and an empty text gives one
  // empty part, so the result holds at least one element.
  size_t start = 0;
  for (;;) {
    const size_t at = text.find(sep, start);
    parts.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
    if (at == std::string::npos) return parts;
    start = at + 1;
  }
}

// The index of the key called name, or -1.
int key_index(const std::string& name) {
  for (int k = 0; k < kParameterCount; ++k) {
    if (name == kParameterKeys[k].name) return k;
  }
  return -1;
}

// The value of one hexadecimal digit, or -1.
int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Decodes %XX escapes; false for a '%' without two hexadecimal digits.
bool percent_decoded(const std::string& text, std::string& out) {
  out.clear();
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    // Both digits must lie inside the text: "%4" has size 2, and 0 + 2 >= 2 refuses it, while
    // "%41" has size 3 and passes.
    if (i + 2 >= text.size()) return false;
    const int high = hex_digit(text[i + 1]);
    const int low = hex_digit(text[i + 2]);
    if (high < 0 || low < 0) return false;
    // "%2B" gives 2 * 16 + 11 = 43, the byte of '+'.
    out += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return true;
}

}  // namespace

// The keys are everything before the first '=', so that a value may hold
// '=' (a formula cannot, but a results file name may).
bool parse_variant_axis(const std::string& text, VariantAxis& axis, std::string& problem) {
  // The axis is emptied first and filled as the text is read, so after a false return it may hold
  // part of the keys and values.
  axis = VariantAxis{};
  const size_t equals = text.find('=');
  if (equals == std::string::npos || equals == 0) {
    problem = missing_equals(text);
    return false;
  }
  for (const std::string& name : split(text.substr(0, equals), ':')) {
    const int k = key_index(name);
    if (k < 0) {
      problem = unknown_key(name);
      return false;
    }
    if (std::find(axis.keys.begin(), axis.keys.end(), k) != axis.keys.end()) {
      problem = repeated_key(name);
      return false;
    }
    axis.keys.push_back(k);
  }
  const std::string list = text.substr(equals + 1);
  if (list.empty()) {
    problem = missing_equals(text);
    return false;
  }
  std::vector<std::string> seen;
  for (const std::string& tuple : split(list, ',')) {
    // With a single key the tuple is not cut, so its value may contain ':'; with several keys ':'
    // always separates values.
    std::vector<std::string> values =
        axis.keys.size() == 1 ? std::vector<std::string>{tuple} : split(tuple, ':');
    // The reader drops every space of a line, so a value is what is left
    // without them.
    std::string cleaned;
    for (std::string& value : values) {
      value.erase(std::remove(value.begin(), value.end(), ' '), value.end());
      cleaned += value;
      // The terminator keeps the borders between values in the text compared for repeats: without
      // it the tuples 1:23 and 12:3 would both read 123 and the second would be refused.
      cleaned += '\0';
    }
    if (values.size() != axis.keys.size()) {
      problem = wrong_arity(tuple, axis.keys.size());
      return false;
    }
    for (size_t k = 0; k < values.size(); ++k) {
      if (values[k].find('\n') != std::string::npos) {
        problem = line_break(kParameterKeys[axis.keys[k]].name);
        return false;
      }
    }
    if (std::find(seen.begin(), seen.end(), cleaned) != seen.end()) {
      problem = repeated_value(tuple);
      return false;
    }
    seen.push_back(cleaned);
    axis.values.push_back(values);
  }
  return true;
}

// Counts through the combinations like an odometer whose last wheel turns
// fastest.
std::vector<VariantOverrides> variant_combinations(const std::vector<VariantAxis>& axes) {
  std::vector<VariantOverrides> combinations;
  std::vector<size_t> wheel(axes.size(), 0);
  // An axis without values leaves nothing to combine, and the loop below would index its missing
  // first tuple.
  for (const VariantAxis& axis : axes) {
    if (axis.values.empty()) return combinations;
  }
  for (;;) {
    VariantOverrides overrides;
    for (size_t a = 0; a < axes.size(); ++a) {
      for (size_t k = 0; k < axes[a].keys.size(); ++k) {
        overrides.emplace_back(axes[a].keys[k], axes[a].values[wheel[a]][k]);
      }
    }
    combinations.push_back(overrides);
    size_t a = axes.size();
    while (a > 0) {
      --a;
      // The last wheel advances first; one that runs out returns to 0 and carries to its left.
      // With axes of 2 and 3 values the wheels go 0,0 0,1 0,2 1,0 1,1 1,2, and the carry out of
      // wheel 0 ends the count.
      if (++wheel[a] < axes[a].values.size()) break;
      wheel[a] = 0;
      if (a == 0) return combinations;
    }
    if (axes.empty()) return combinations;
  }
}

std::string percent_encoded(const std::string& text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char ch : text) {
    // Unsigned, so that bytes from 0x80 up are neither taken for control characters nor give a
    // negative index into kHex.
    const unsigned char c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c == '%' || c == '+' || c == '/') {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += ch;
    }
  }
  return out;
}

std::string variant_name(const std::string& stem, const VariantOverrides& overrides) {
  // Without overrides the stem is not encoded, which matches the reader: a name without '+' comes
  // back undecoded.
  if (overrides.empty()) return stem;
  std::string name = percent_encoded(stem);
  for (const auto& [key, value] : overrides) {
    name += '+';
    name += kParameterKeys[key].name;
    name += '=';
    name += percent_encoded(value);
  }
  return name;
}

bool parse_variant_name(const std::string& name, std::string& stem, VariantOverrides& overrides) {
  overrides.clear();
  // The fallback is set before any check, so each false return below leaves the whole name as stem
  // and no overrides; results are gathered in locals until everything has passed.
  stem = name;
  const std::vector<std::string> parts = split(name, '+');
  if (parts.size() < 2) return false;
  VariantOverrides found;
  for (size_t i = 1; i < parts.size(); ++i) {
    // The first '=' ends the key, so a value may hold further ones, which is why percent_encoded
    // leaves '=' alone.
    const size_t equals = parts[i].find('=');
    if (equals == std::string::npos) return false;
    const int k = key_index(parts[i].substr(0, equals));
    if (k < 0) return false;
    for (const auto& [seen, value] : found) {
      if (seen == k) return false;
    }
    std::string value;
    if (!percent_decoded(parts[i].substr(equals + 1), value)) return false;
    found.emplace_back(k, value);
  }
  std::string decoded_stem;
  if (!percent_decoded(parts[0], decoded_stem)) return false;
  stem = decoded_stem;
  overrides = found;
  return true;
}

}  // namespace ondara

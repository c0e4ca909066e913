#include "report/configuration_values.h"

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "config/parameter_keys.h"
#include "message/message.h"

namespace ondara {

// Each value as RunLog::started writes it: the text of a real read back
// from %.9g gives the same float, so equal texts are equal values.
ConfigurationValues configuration_values(const ParameterSet& params) {
  ConfigurationValues values;
  values.reserve(kParameterCount);
  for (int key = 0; key < kParameterCount; ++key) {
    const ParameterKeyInfo& info = kParameterKeys[key];
    char text[48];
    switch (info.type) {
      case KeyType::integer:
        std::snprintf(text, sizeof text, "%d", integer_value(params, key));
        values.push_back({info.name, text});
        break;
      case KeyType::real: {
        const float value = real_value(params, key);
        if (std::isinf(value)) {
          values.push_back({info.name, value > 0 ? "inf" : "-inf"});
        } else {
          std::snprintf(text, sizeof text, "%.9g", static_cast<double>(value));
          values.push_back({info.name, text});
        }
        break;
      }
      case KeyType::text:
        values.push_back({info.name, text_value(params, key)});
        break;
    }
  }
  return values;
}

bool configuration_values_of(const std::vector<JsonField>& fields, ConfigurationValues& values,
                             std::string& missing) {
  values.clear();
  for (int key = 0; key < kParameterCount; ++key) {
    const JsonField* field = json_field_named(fields, kParameterKeys[key].name);
    if (field == nullptr) {
      missing = kParameterKeys[key].name;
      return false;
    }
    values.push_back({kParameterKeys[key].name, field->value});
  }
  return true;
}

namespace {

// A JSON integer token (no fraction, no exponent) within int.
bool is_int_token(const std::string& text) {
  if (!is_json_number(text) || text.find_first_of(".eE") != std::string::npos) return false;
  errno = 0;
  const long long value = std::strtoll(text.c_str(), nullptr, 10);
  return errno == 0 && value >= INT32_MIN && value <= INT32_MAX;
}

// A number token whose float is finite, or the strings of the infinities.
bool is_real_value(const JsonField& field) {
  if (field.is_string) return field.value == "inf" || field.value == "-inf";
  return std::isfinite(std::strtof(field.value.c_str(), nullptr)) && is_json_number(field.value);
}

}  // namespace

bool configuration_value_forms_hold(const std::vector<JsonField>& fields, std::string& key) {
  for (int k = 0; k < kParameterCount; ++k) {
    const ParameterKeyInfo& info = kParameterKeys[k];
    const JsonField* field = json_field_named(fields, info.name);
    bool holds = field != nullptr;
    if (holds) {
      switch (info.type) {
        case KeyType::integer:
          holds = !field->is_string && is_int_token(field->value);
          break;
        case KeyType::real:
          holds = is_real_value(*field);
          break;
        case KeyType::text:
          holds = field->is_string;
          break;
      }
    }
    if (!holds) {
      key = info.name;
      return false;
    }
  }
  return true;
}

// Keys are compared by name, so that values of two lists in another order
// (or with a key missing from one) are still told apart by key.
std::string configuration_differences(const ConfigurationValues& a, const ConfigurationValues& b) {
  std::string out;
  for (const ConfigurationValue& value : a) {
    const std::string* other = configuration_value(b, value.key.c_str());
    if (other != nullptr && *other == value.text) continue;
    if (!out.empty()) out += ", ";
    out += format_message(translate("%s %s y %s"), value.key.c_str(), value.text.c_str(),
                          other == nullptr ? "-" : other->c_str());
  }
  return out;
}

const std::string* configuration_value(const ConfigurationValues& values, const char* key) {
  for (const ConfigurationValue& value : values) {
    if (value.key == key) return &value.text;
  }
  return nullptr;
}

}  // namespace ondara

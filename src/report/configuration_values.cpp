#include "report/configuration_values.h"

#include <cmath>
#include <cstdio>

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

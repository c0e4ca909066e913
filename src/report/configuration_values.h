// The 22 values of a configuration as a run's start line holds them, so that
// runs can be compared with each other and with a configuration file: an
// integer as %d, fMaximoError as %.9g (or inf, -inf), a text as its bytes.
#pragma once

#include <string>
#include <vector>

#include "config/parameter_set.h"
#include "report/json_line.h"

namespace ondara {

struct ConfigurationValue {
  std::string key;
  std::string text;
  bool operator==(const ConfigurationValue&) const = default;
};

// The values in key table order.
using ConfigurationValues = std::vector<ConfigurationValue>;

// The values of params as a start line writes them.
ConfigurationValues configuration_values(const ParameterSet& params);

// The values of a start line's fields, in key table order; false with the
// first key it lacks in missing.
bool configuration_values_of(const std::vector<JsonField>& fields, ConfigurationValues& values,
                             std::string& missing);

// Whether each of the 22 values among a start line's fields has the form its
// key takes as RunLog::started writes it: an integer key a JSON integer
// within 32 bits, fMaximoError a finite JSON number or the string "inf" or
// "-inf", a text key a string. False with the first key that is missing or
// has another form in key.
bool configuration_value_forms_hold(const std::vector<JsonField>& fields, std::string& key);

// The keys whose values differ, each with both values ("iNumCiclos 200 and
// 100, fMaximoError 5 and 1"), first a's then b's; empty when they agree.
std::string configuration_differences(const ConfigurationValues& a, const ConfigurationValues& b);

// The value of key in values, or null.
const std::string* configuration_value(const ConfigurationValues& values, const char* key);

}  // namespace ondara

// The check of a configuration as the reader left it, made before anything
// is searched: every key present, every value within the limits that the
// tables and the search rely on, the formula well formed, within the limits
// of compile and finite over the scored range.
#pragma once

#include <string>
#include <vector>

#include "config/config_reader.h"
#include "config/parameter_set.h"

namespace ondara {

constexpr int kMaxAmbienteLength = kAmbienteStorage - 1;      // 79
constexpr int kMaxArchResultLength = kArchResultStorage - 1;  // 51
constexpr int kMaxXValue = 50;                                // last entry of the target table
constexpr int kMaxInstructionLimit = 67;                      // iNumInstMax: 66 instructions
constexpr int kMaxLongExprWithParentheses = 7;
constexpr int kMaxLongExprWithoutParentheses = 37;

// Appends one message per problem to messages (Spanish, Windows-1252, no
// line end; each names the line and key, the value and the rule) and returns
// whether there was none. Every problem of the file is reported, in this
// order: lines without ";", unknown keys, missing keys, then the values; a rule that needs
// a missing key is skipped, since its value would only be the reader's
// leftover, and so is a rule that needs a value not written as its type
// (such a value is refused on its own). Lines of unknown keys are problems
// when a key is missing (each with the nearest known key); when all 22 keys
// are there they go to warnings, when given, and do not stop the run.
// config_path, when given, is the file that was read: a results file name
// that is that same file is refused, because it would be deleted.
bool check_configuration(const ParameterSet& params, const ConfigReadReport& report,
                         std::vector<std::string>& messages, const char* config_path = nullptr,
                         std::vector<std::string>* warnings = nullptr);

}  // namespace ondara

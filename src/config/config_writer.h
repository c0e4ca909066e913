// Writes a configuration in the reader's format, "key = value ;" lines in
// key order, such that reading it back gives the same values.
#pragma once

#include <string>
#include <vector>

#include "config/parameter_set.h"

namespace ondara {

// The value text of each of the 22 keys, in key order: integers in
// decimal, the error bound as "%.9g" (the digits that give the same float
// back; "inf", "-inf" or "nan" for those, as strtod reads them), texts as
// stored.
std::vector<std::string> configuration_value_texts(const ParameterSet& params);

// The file: one line "key = value ;" per key, in key order, each value text
// as given. The reader drops the spaces and what follows the last ';' of a
// line, so a value that holds ';' or no space reads back as written; a
// value with a line break cannot be written (the caller refuses it).
std::string configuration_file_text(const std::vector<std::string>& value_texts);

}  // namespace ondara

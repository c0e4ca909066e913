// The configuration a log's start line records. The line holds all 22
// values of the run (RunLog::started), so a log names its own configuration:
// they are read back as a configuration file holding them would be read, and
// checked as such a file is.
#pragma once

#include <string>

#include "config/config_reader.h"
#include "config/parameter_set.h"
#include "report/run_log_reader.h"

namespace ondara {

// Reads the values of a "start" event into params and report as
// read_configuration would read a file with one line "key = value ;" per
// value: integers as atoi and reals as atof read the number's text (the
// strings "inf" and "-inf" stand for infinities), texts cut to their field.
// Each value's line in report is the start line's. A key the line lacks is
// left out of report (check_configuration then names it). False, with the
// key and its value in problem, for a value that no configuration file can
// hold: a text where a number belongs or the reverse, or a text with a blank,
// a line end or a NUL byte (the reader of a file removes or stops at them).
bool configuration_of_start(const LogEvent& start, ParameterSet& params, ConfigReadReport& report,
                            std::string& problem);

}  // namespace ondara

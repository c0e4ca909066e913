// The results file: a header of the settings, then one record per phase.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "config/parameter_set.h"

namespace ondara {

// The results file of a run, held open from start-up to completion, so that
// the records go to the file that start-up created (or a resumed run kept)
// whatever becomes of its name meanwhile. Closed when it goes.
struct ResultsFile {
  std::FILE* file = nullptr;
  dev_t device = 0;  // of the open file, to recognise its name later
  ino_t inode = 0;
  ResultsFile() = default;
  ResultsFile(const ResultsFile&) = delete;
  ResultsFile& operator=(const ResultsFile&) = delete;
  ~ResultsFile();
};

// Deletes the file named by sArchResult, creates it anew, writes the
// 14-piece header and keeps it open in results. Returns false when the file
// could not be created or written, or when the name exists and is no
// regular file or link (it is then left alone).
bool write_results_header(const ParameterSet& params, ResultsFile& results);

// Writes the 14 header pieces to file; false when a write failed.
bool print_results_header(std::FILE* file, const ParameterSet& params);

// The text of key's value as the results file header shows it (%d, %f or
// %s), read from header; false when the header has no line of the piece
// that shows key (or key is not shown there: sArchResult).
bool results_header_value(const std::string& header, int key, std::string& value);

// The text of key's value as print_results_header writes it for params.
std::string results_header_value_of(const ParameterSet& params, int key);

// For a resumed run: opens the results file and keeps it open in results
// when it is a regular file holding exactly the header that
// write_results_header would write for params, and nothing else. A pipe or
// device of that name is never read (so never waited on). False, with
// nothing open and nothing changed, otherwise.
bool reopen_results_holding_header(const ParameterSet& params, ResultsFile& results);

// Whether the results file is a regular file holding the header for params
// and more after it: the champions of a completed search (or the start of
// them), which recreating the file would lose. Never reads a pipe or device.
bool results_file_holds_records(const ParameterSet& params);

// Whether name still leads to the open results file (it may have been
// removed, renamed or replaced, by a link among others, during the run).
bool results_file_still_named(const ResultsFile& results, const char* name);

// Appends "PosY: k*PI/8, Error: [e]" and the listing of phase k to the open
// results file. Returns false when none is open or a write failed.
bool append_phase_record(ResultsFile& results, int32_t phase, const char* source, float error);

// Why a write of the results file called name failed, in Spanish for a
// message: what the name is, or the meaning of error_number, the errno that
// the failing call left.
std::string results_failure_reason(const char* name, int error_number);

}  // namespace ondara

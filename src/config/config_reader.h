// Reads the configuration file ("key = value ; comment" lines) into a
// ParameterSet.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

#include "config/parameter_keys.h"
#include "config/parameter_set.h"

namespace ondara {

inline constexpr const char* kConfigFileName = "Ondara16.ini";

// The most bytes a configuration file may hold. A larger one (a device
// that never ends, a file that is no configuration) is refused after reading
// that much, so that reading costs bounded memory and time.
inline constexpr size_t kMaxConfigurationBytes = size_t{1} << 20;

// Results of read_configuration.
inline constexpr int kConfigRead = 0;
inline constexpr int kConfigUnopenable = -1;
inline constexpr int kConfigTooLarge = -2;

// What the reader saw besides the values: which keys were set, and the raw
// text of values that did not fit their field (so that a check can refuse them).
struct ConfigReadReport {
  bool present[kParameterCount] = {};
  int line_of[kParameterCount] = {};         // line of the last occurrence, 1-based
  std::string raw_value[kParameterCount];    // value text of the last occurrence
  std::vector<int> lines_without_semicolon;  // non-blank lines without any ";"
  int open_error = 0;                        // errno of the failed opening, else 0
  // Lines that set nothing because their key matches no name: the key as
  // cleaned (spaces removed; without its ";" when the line has no "=").
  struct UnknownKey {
    int line = 0;
    std::string key;
    bool has_equals = false;
  };
  std::vector<UnknownKey> unknown_keys;
};

// Reads the file at path into params. Returns kConfigRead (0) after reading
// the whole file; kConfigUnopenable (-1) when it cannot be opened (a regular
// file is opened for update, a pipe or device for reading), after printing
// the reader's message on console; kConfigTooLarge (-2) when it holds more
// than kMaxConfigurationBytes. report, when given, receives what the reader
// saw.
// How a regular configuration file is opened: for update, as the search
// opens it, or only for reading, as the subcommands that only read it back
// (replay, export-c) do, so that a file one may read but not write serves.
enum class ConfigOpening { for_update, read_only };

int read_configuration(const char* path, ParameterSet& params, std::FILE* console,
                       ConfigReadReport* report = nullptr,
                       ConfigOpening opening = ConfigOpening::for_update);

// Why the configuration file at path could not be opened for update, its
// opening having failed with errno error_number: a folder, a file that can
// be read but not written (the reader opens it for update and refuses it),
// or the system's reason (a missing file, no permission, ...).
std::string configuration_open_reason(const char* path, int error_number);

// Reads the lines of an open file into params, as read_configuration does
// after opening; the file stays open. False when the file gave more than
// kMaxConfigurationBytes (the lines before the limit are applied).
bool read_configuration_lines(std::FILE* file, ParameterSet& params, ConfigReadReport* report);

// Reads the lines of a configuration held in memory into params, as
// read_configuration_lines reads a file. False when text holds more than
// kMaxConfigurationBytes.
bool read_text_configuration(const std::string& text, ParameterSet& params,
                             ConfigReadReport& report);

}  // namespace ondara

// Refusing names of a run that lead to one file: an output (the log, the
// checkpoint, the results file) that is the configuration, the checkpoint
// being resumed or another output would overwrite it or be overwritten.
// Names are compared by what they lead to, not by how they are spelled.
#pragma once

#include <sys/types.h>

#include <cstdio>
#include <string>

#include "config/parameter_set.h"
#include "driver/options.h"

namespace ondara {

// Where a name leads: the file itself (links followed) when it exists, and
// the directory entry that the name makes (its folder and last component),
// which a file created, replaced or deleted under that name occupies.
struct FileIdentity {
  bool exists = false;
  dev_t device = 0;
  ino_t inode = 0;
  bool has_entry = false;  // false when the folder cannot be looked at
  dev_t folder_device = 0;
  ino_t folder_inode = 0;
  std::string leaf;
};

// The identity of path; nothing is created or opened.
FileIdentity identify_file(const std::string& path);

// Whether two names are one file: the same existing file, or the same entry.
bool same_file(const FileIdentity& a, const FileIdentity& b);

// Checks that the links of --checkpoint lead to a name where it can be
// made, then --log, --checkpoint and the results file against the
// configuration file, the checkpoint of --resume and each other
// (--checkpoint may be the checkpoint being resumed). False after a message
// on err naming the file (both files for a clash).
bool refuse_shared_files(const Options& options, const char* config_path,
                         const ParameterSet& params, std::FILE* err);

}  // namespace ondara

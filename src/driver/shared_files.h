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

// A directory entry: a folder and a last component, which a file created,
// replaced or deleted under that name occupies.
struct FileEntry {
  bool known = false;  // false when the folder cannot be looked at
  dev_t folder_device = 0;
  ino_t folder_inode = 0;
  std::string leaf;
};

// Where a name leads: the file itself (links followed) when it exists, the
// entry that the name makes, and, for a symbolic link, the entry of the
// name its links lead to, which a file written through it occupies (also
// when that file does not exist yet).
struct FileIdentity {
  bool exists = false;
  dev_t device = 0;
  ino_t inode = 0;
  FileEntry entry;
  FileEntry linked_entry;  // known only for links that can be followed
};

// The identity of path; nothing is created or opened.
FileIdentity identify_file(const std::string& path);

// Whether two names are one file: the same existing file, or an entry that
// one makes or leads to the other makes or leads to as well.
bool same_file(const FileIdentity& a, const FileIdentity& b);

// Checks that the links of --checkpoint lead to a name where it can be
// made, then --log, --checkpoint and the results file against the
// configuration file, the checkpoint of --resume and each other
// (--checkpoint may be the checkpoint being resumed). False after a message
// on err naming the file (both files for a clash).
bool refuse_shared_files(const Options& options, const char* config_path,
                         const ParameterSet& params, std::FILE* err);

}  // namespace ondara

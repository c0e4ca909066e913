// Reading a checkpoint file.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>

#include "driver/checkpoint_format.h"

namespace ondara {

// Reads and decodes the checkpoint file at path (buffer: kCheckpointMaxBytes
// + 1 bytes, so that a longer file is noticed). A name that is no regular
// file (a pipe, a device, a folder) is unreadable and never waited on.
CheckpointStatus read_checkpoint_file(const char* path, uint64_t fingerprint, uint8_t* buffer,
                                      CheckpointImage& image, char* reason, size_t reason_size);

// What a name whose type is mode and that is no regular file is, for a
// message: "a folder", "a pipe", "a device", "a socket".
const char* file_kind(mode_t mode);

}  // namespace ondara

// Reading a checkpoint file.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>

#include "driver/checkpoint_format.h"

namespace ondara {

// Reads and decodes the checkpoint file at path (buffer: kCheckpointMaxBytes
// + 1 bytes, so that a longer file is noticed); current as for
// decode_checkpoint. A name that is no regular file (a pipe, a device, a
// folder) is unreadable and never waited on.
CheckpointStatus read_checkpoint_file(const char* path, uint64_t fingerprint, uint8_t* buffer,
                                      CheckpointImage& image, char* reason, size_t reason_size,
                                      const ParameterSet* current = nullptr);

// What a name whose type is mode and that is no regular file is, for a
// message, in the run's language: "una carpeta", "una tubería", ...
const char* file_kind(mode_t mode);

}  // namespace ondara

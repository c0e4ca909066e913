// Reading a checkpoint file.
#pragma once

#include <cstddef>
#include <cstdint>

#include "checkpoint/checkpoint_format.h"

namespace ondara {

// Reads and decodes the checkpoint file at path (buffer: kCheckpointMaxBytes
// + 1 bytes, so that a longer file is noticed); current as for
// decode_checkpoint. A name that is no regular file (a pipe, a device, a
// folder) is unreadable and never waited on.
CheckpointStatus read_checkpoint_file(const char* path, uint64_t fingerprint, uint8_t* buffer,
                                      CheckpointImage& image, char* reason, size_t reason_size,
                                      const ParameterSet* current = nullptr);

}  // namespace ondara

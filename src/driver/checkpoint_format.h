// The checkpoint file format: its layout, encoding and decoding.
#pragma once

#include <cstddef>
#include <cstdint>

#include "driver/checkpoint_image.h"

namespace ondara {

constexpr char kCheckpointMagic[8] = {'O', 'N', 'D', '1', '6', 'C', 'K', 'P'};
constexpr uint32_t kCheckpointVersion = 1;
constexpr size_t kCheckpointHeaderBytes = 24;       // magic, version, size, fingerprint
constexpr size_t kCheckpointFixedBytes = 52;        // header and the run's scalars
constexpr size_t kCheckpointInstructionBytes = 60;  // 5 codes, 51 text bytes, jump target
constexpr size_t kCheckpointSlotBytes = 12;         // phase, count, error
constexpr size_t kCheckpointChecksumBytes = 8;
constexpr size_t kCheckpointMaxBytes =
    kCheckpointFixedBytes + kCheckpointInstructionBytes * kMaxInstructions +
    kPhaseCount * (kCheckpointSlotBytes + kCheckpointInstructionBytes * kMaxInstructions) +
    kCheckpointChecksumBytes;

// Writes the file image of a checkpoint into out (kCheckpointMaxBytes
// capacity) and returns its size.
size_t encode_checkpoint(const CheckpointImage& image, uint64_t fingerprint, uint8_t* out);

enum class CheckpointStatus : uint8_t {
  ok,
  unreadable,      // cannot be opened or read
  not_checkpoint,  // wrong magic word
  other_version,   // another format version
  truncated,       // shorter than its header says, or than any header
  damaged,         // longer than it says, checksum mismatch or impossible contents
  other_config,    // written for other configuration values
};

// Checks and decodes a file image: magic word, version, size, checksum,
// configuration fingerprint, then every count, code and flag. On failure
// writes a one-line reason into reason (capacity reason_size) and leaves
// image in an unspecified state.
CheckpointStatus decode_checkpoint(const uint8_t* bytes, size_t size, uint64_t fingerprint,
                                   CheckpointImage& image, char* reason, size_t reason_size);

}  // namespace ondara

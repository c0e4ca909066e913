// The checkpoint file format: its layout, encoding and decoding.
#pragma once

#include <cstddef>
#include <cstdint>

#include "checkpoint/checkpoint_image.h"
#include "config/parameter_keys.h"

namespace ondara {

// The size of the configuration as version 2 keeps it: each number in 4
// bytes, each text in its whole storage.
constexpr size_t checkpoint_settings_bytes() {
  size_t n = 0;
  for (const ParameterKeyInfo& key : kParameterKeys) {
    n += key.type == KeyType::text ? static_cast<size_t>(key.storage) : 4;
  }
  return n;
}

constexpr char kCheckpointMagic[8] = {'O', 'N', 'D', '1', '6', 'C', 'K', 'P'};
constexpr uint32_t kCheckpointVersion = 2;        // written
constexpr uint32_t kCheckpointOldestVersion = 1;  // still read: without the configuration
constexpr size_t kCheckpointHeaderBytes = 24;     // magic, version, size, fingerprint
constexpr size_t kCheckpointSettingsBytes = checkpoint_settings_bytes();  // 212, version 2 only
// Header and the run's scalars, without the configuration (52 in version 1).
constexpr size_t kCheckpointFixedBytes = 52;
constexpr size_t kCheckpointInstructionBytes = 60;  // 5 codes, 51 text bytes, jump target
constexpr size_t kCheckpointSlotBytes = 12;         // phase, count, error
constexpr size_t kCheckpointChecksumBytes = 8;
constexpr size_t kCheckpointMaxBytes =
    kCheckpointFixedBytes + kCheckpointSettingsBytes +
    kCheckpointInstructionBytes * kMaxInstructions +
    kPhaseCount * (kCheckpointSlotBytes + kCheckpointInstructionBytes * kMaxInstructions) +
    kCheckpointChecksumBytes;

// Writes the file image of a checkpoint, in format version 2 with
// image.settings, into out (kCheckpointMaxBytes capacity) and returns its
// size.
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

// Checks and decodes a file image of version 1 or 2: magic word, version,
// size, checksum, configuration fingerprint, then every count, code and
// flag. On failure writes a one-line reason into reason (capacity
// reason_size; the text in the run's language) and leaves image in an
// unspecified state. current, when given, is the configuration of the run
// that would resume: a version 2 file written for another one is refused
// naming each key that differs, with both values.
CheckpointStatus decode_checkpoint(const uint8_t* bytes, size_t size, uint64_t fingerprint,
                                   CheckpointImage& image, char* reason, size_t reason_size,
                                   const ParameterSet* current = nullptr);

}  // namespace ondara

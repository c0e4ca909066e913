// Checkpoints of a search: everything a later run needs to continue it so
// that it ends exactly as the uninterrupted run would have, in a small binary
// file that is replaced atomically.
//
// What is kept, and why nothing else is needed: the random state, the stamp of
// the latest seeding, the step number and the seeding mode; slots 0 to 8 of
// the best table with instructions 1 to count; the working organism's count
// and instructions 1 to count with their executed flags. Instructions above
// the count, the generator's buffer and the compiled expressions are always
// rewritten before they are read (every derivation either keeps 1 to count,
// regenerates 1 to n, or copies 1 to c from a slot; generation clears the
// buffer; compile all runs before scoring). Slots 9 to 29 never fill. The
// bytes of an expression field after its terminator are never read and are
// written as zeros, so equal states give equal files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "config/parameter_set.h"
#include "organism/instruction.h"
#include "organism/organism.h"
#include "random/random_source.h"
#include "search/search_state.h"
#include "search/target_table.h"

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

// FNV-1a 64 of size bytes, continuing from hash (the offset basis to start).
constexpr uint64_t kFnvOffsetBasis = 14695981039346656037ull;
uint64_t fnv1a64(const uint8_t* bytes, size_t size, uint64_t hash = kFnvOffsetBasis);

// The fingerprint of the 22 configuration values in field order: integers as
// 4 little-endian bytes, fMaximoError as its single-precision bits, texts up
// to their terminator followed by one zero byte (sAmbiente as normalised by
// the time the caller asks).
uint64_t configuration_fingerprint(const ParameterSet& params);

struct CheckpointSlot {
  int32_t phase = -1;
  uint32_t count = 0;
  float error = 100000000.0f;
  Instruction instructions[kInstructionSlots];
};

// The decoded content of a checkpoint: a plain record, large (about 40 KB),
// created once by its user.
struct CheckpointImage {
  uint64_t step = 0;
  uint32_t random_state = 1;
  uint32_t time_stamp = 0;
  bool seeded = false;
  uint32_t seed = 0;  // 0 in clock mode
  uint32_t count = 0;
  Instruction instructions[kInstructionSlots];
  CheckpointSlot slots[kPhaseCount];
};

// Copies what a checkpoint keeps out of the running search. An empty slot
// is kept as phase -1, count 0 and the empty error; counts above 66 are
// taken as 66 (they never occur).
void capture_checkpoint(const SearchState& state, const RandomSource& random, bool seeded,
                        uint32_t seed, CheckpointImage& image);

// Puts a checkpoint back into a search whose configuration, targets,
// generation parameters, possibility table and cycle limit are already set
// up from the same configuration and whose best table was cleared: the step,
// the random state, the stamp, the working organism's count and instructions
// 1 to count, and slots 0 to 8.
void apply_checkpoint(const CheckpointImage& image, SearchState& state, RandomSource& random);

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

// Reads and decodes the checkpoint file at path (buffer: kCheckpointMaxBytes
// + 1 bytes, so that a longer file is noticed).
CheckpointStatus read_checkpoint_file(const char* path, uint64_t fingerprint, uint8_t* buffer,
                                      CheckpointImage& image, char* reason, size_t reason_size);

// Replaces a file atomically: the bytes go to "<path>.tmp" in the same
// folder, are synced to disk, and the temporary file is renamed over path;
// then the folder is synced so that the rename itself survives a crash. At
// any moment path holds either its old content or the new one. The paths are
// formed once, so a write allocates nothing.
class AtomicFile {
 public:
  explicit AtomicFile(const std::string& path);
  const std::string& path() const { return path_; }
  // False when a step failed (the reason, with the system's message, in
  // reason); the temporary file is then removed and path is as before.
  bool replace(const uint8_t* bytes, size_t size, char* reason, size_t reason_size) const;

 private:
  std::string path_;
  std::string temporary_;
  std::string folder_;
};

}  // namespace ondara

/*
 * Turns a CheckpointImage into one flat block of bytes and back. Encoding writes the fields in a
 * fixed order, then patches the total size into the header and appends a checksum over everything
 * before it. Decoding runs the other way as a chain of tests, each relying on the ones before:
 * header, size, checksum and fingerprint first, then the contents field by field, and last the
 * rules of image_is_possible. Both directions share the instruction helpers, so a change to a
 * field's order or width has to be made in the writer, the reader and the size constants together.
 */
#include "driver/checkpoint_format.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "driver/byte_codec.h"
#include "driver/checkpoint_validation.h"
#include "driver/fnv1a64.h"

namespace ondara {

namespace {

// Copies at most kExpressionChars - 1 characters into a zeroed array, so the stored text is
// terminated and bytes left behind an expression's end in memory don't reach the file. Equal
// instructions thus give equal bytes.
void write_instruction(ByteWriter& out, const Instruction& in) {
  out.u8(in.executed);
  out.u8(static_cast<uint8_t>(in.kind));
  out.u8(static_cast<uint8_t>(in.target));
  out.u8(static_cast<uint8_t>(in.comparison));
  out.u8(static_cast<uint8_t>(in.input));
  char text[kExpressionChars] = {};
  std::memcpy(text, in.expression, strnlen(in.expression, kExpressionChars - 1));
  out.bytes(text, kExpressionChars);
  out.u32(static_cast<uint32_t>(in.jump_target));
}

void read_instruction(ByteReader& in, Instruction& to) {
  to.executed = in.u8();
  to.kind = static_cast<char>(in.u8());
  to.target = static_cast<char>(in.u8());
  to.comparison = static_cast<char>(in.u8());
  to.input = static_cast<char>(in.u8());
  in.bytes(to.expression, kExpressionChars);
  to.jump_target = static_cast<int32_t>(in.u32());
}

// Decodes count instructions 1 to count; the first fault, or nullptr.
const char* read_instructions(ByteReader& in, uint32_t count, Instruction* to) {
  // Record 0 is neither stored nor touched. The caller must have bounded count by
  // kMaxInstructions, because nothing here stops writes past the array.
  for (uint32_t j = 1; j <= count; ++j) {
    read_instruction(in, to[j]);
    if (in.overrun) return nullptr;  // reported as a size mismatch
    if (const char* fault = instruction_fault(to[j])) return fault;
  }
  return nullptr;
}

// Returns the status it was given, so a caller can report and leave in one statement. The text
// goes through "%s" because it may quote an expression, whose characters must not act as a format.
CheckpointStatus fail(CheckpointStatus status, char* reason, size_t size, const char* text) {
  std::snprintf(reason, size, "%s", text);
  return status;
}

}  // namespace

// Layout (little-endian): magic 8, version 4, total size 4, fingerprint 8,
// step 8, random state 4, stamp 4, mode 4, seed 4, organism count 4 and its
// instructions; then per phase: phase 4, count 4, error bits 4 and the
// instructions; last the FNV-1a 64 of everything before it.
size_t encode_checkpoint(const CheckpointImage& image, uint64_t fingerprint, uint8_t* out) {
  ByteWriter w{out};
  w.bytes(kCheckpointMagic, sizeof kCheckpointMagic);
  w.u32(kCheckpointVersion);
  uint8_t* size_field = w.at;
  w.u32(0);  // filled in below
  w.u64(fingerprint);
  w.u64(image.step);
  w.u32(image.random_state);
  w.u32(image.time_stamp);
  w.u32(image.seeded ? 1 : 0);
  w.u32(image.seeded ? image.seed : 0);
  const uint32_t count = bounded_count(image.count);
  w.u32(count);
  for (uint32_t j = 1; j <= count; ++j) write_instruction(w, image.instructions[j]);
  for (const CheckpointSlot& slot : image.slots) {
    // An empty slot is written with count 0 and the fixed error, whatever else it holds in memory;
    // the decoder refuses an empty slot with other values.
    const uint32_t n = slot.phase == -1 ? 0 : bounded_count(slot.count);
    w.u32(static_cast<uint32_t>(slot.phase));
    w.u32(n);
    w.u32(float_bits(slot.phase == -1 ? kEmptySlotError : slot.error));
    for (uint32_t j = 1; j <= n; ++j) write_instruction(w, slot.instructions[j]);
  }
  // The checksum is not written yet, so its 8 bytes are added here. One organism instruction and
  // only empty slots give 52 + 60 + 12 per phase + 8 bytes.
  const size_t size = static_cast<size_t>(w.at - out) + kCheckpointChecksumBytes;
  // Has to come before the hash, which covers the size field too.
  ByteWriter{size_field}.u32(static_cast<uint32_t>(size));
  w.u64(fnv1a64(out, size - kCheckpointChecksumBytes));
  return size;
}

CheckpointStatus decode_checkpoint(const uint8_t* bytes, size_t size, uint64_t fingerprint,
                                   CheckpointImage& image, char* reason, size_t reason_size) {
  char text[kCheckpointFaultChars + 40];
  // A file shorter than the magic word that begins like it was cut short.
  if (size < sizeof kCheckpointMagic && std::memcmp(bytes, kCheckpointMagic, size) == 0) {
    // An empty file also ends here, since comparing 0 bytes finds no difference.
    std::snprintf(text, sizeof text, "it is truncated (%zu bytes, shorter than the header)", size);
    return fail(CheckpointStatus::truncated, reason, reason_size, text);
  }
  if (size < sizeof kCheckpointMagic ||
      std::memcmp(bytes, kCheckpointMagic, sizeof kCheckpointMagic) != 0) {
    return fail(CheckpointStatus::not_checkpoint, reason, reason_size,
                "it is not a checkpoint of this program (no magic word)");
  }
  ByteReader header{bytes + sizeof kCheckpointMagic, bytes + size};
  const uint32_t version = header.u32();
  const uint32_t stated_size = header.u32();
  const uint64_t stated_fingerprint = header.u64();
  if (header.overrun) {
    std::snprintf(text, sizeof text, "it is truncated (%zu bytes, shorter than the header)", size);
    return fail(CheckpointStatus::truncated, reason, reason_size, text);
  }
  // Tested before size and checksum, so a file of another version is named as such even if those
  // tests would fail on it.
  if (version != kCheckpointVersion) {
    std::snprintf(text, sizeof text, "it has format version %u; this program reads version %u",
                  version, kCheckpointVersion);
    return fail(CheckpointStatus::other_version, reason, reason_size, text);
  }
  // The smallest size let through is 52 + 8 = 60. With the two comparisons below, this keeps the
  // later subtractions from size from wrapping around.
  if (stated_size > kCheckpointMaxBytes ||
      stated_size < kCheckpointFixedBytes + kCheckpointChecksumBytes) {
    std::snprintf(text, sizeof text, "it is damaged (its header states an impossible size, %u)",
                  stated_size);
    return fail(CheckpointStatus::damaged, reason, reason_size, text);
  }
  if (size < stated_size) {
    std::snprintf(text, sizeof text, "it is truncated (%zu of %u bytes)", size, stated_size);
    return fail(CheckpointStatus::truncated, reason, reason_size, text);
  }
  if (size > stated_size) {
    std::snprintf(text, sizeof text, "it is damaged (%zu bytes where its header says %u)", size,
                  stated_size);
    return fail(CheckpointStatus::damaged, reason, reason_size, text);
  }
  ByteReader tail{bytes + size - kCheckpointChecksumBytes, bytes + size};
  if (tail.u64() != fnv1a64(bytes, size - kCheckpointChecksumBytes)) {
    return fail(CheckpointStatus::damaged, reason, reason_size,
                "it is damaged (checksum mismatch)");
  }
  // Comes after the checksum, so a fingerprint changed by damage is reported as damage and not as
  // another configuration.
  if (stated_fingerprint != fingerprint) {
    return fail(CheckpointStatus::other_config, reason, reason_size,
                "it was written for another configuration (the settings differ from those of "
                "the checkpointed run)");
  }

  // Ends where the checksum starts; a complete decode must stop exactly there.
  ByteReader in{bytes + kCheckpointHeaderBytes, bytes + size - kCheckpointChecksumBytes};
  image.step = in.u64();
  image.random_state = in.u32();
  image.time_stamp = in.u32();
  const uint32_t mode = in.u32();
  image.seed = in.u32();
  image.seeded = mode == 1;
  image.count = in.u32();
  const char* fault = nullptr;
  if (mode > 1) fault = "an unknown seeding mode";
  // The count is bounded before read_instructions uses it to index the array.
  if (fault == nullptr && image.count > kMaxInstructions) fault = "an instruction count above 66";
  if (fault == nullptr) fault = read_instructions(in, image.count, image.instructions);
  for (int k = 0; k < kPhaseCount && fault == nullptr && !in.overrun; ++k) {
    CheckpointSlot& slot = image.slots[k];
    slot.phase = static_cast<int32_t>(in.u32());
    slot.count = in.u32();
    slot.error = bits_float(in.u32());
    if (slot.phase == -1) {
      // Compares bit patterns, which is stricter than ==: 0.0 and -0.0 are equal as floats but
      // differ here.
      if (slot.count != 0 || float_bits(slot.error) != float_bits(kEmptySlotError)) {
        fault = "an empty slot with a champion's fields";
      }
    } else if (slot.phase != k) {
      // Slot k holds either phase k or -1, so a champion can't turn up under another index.
      fault = "a slot holding another phase";
    } else if (slot.count > kMaxInstructions) {
      fault = "an instruction count above 66";
    } else if (std::isnan(slot.error)) {
      fault = "an error that is not a number";
    } else {
      fault = read_instructions(in, slot.count, slot.instructions);
    }
  }
  // Catches both directions: fields that ran past the end, and bytes left over, such as 60 when
  // the last slot's count is one too low.
  if (fault == nullptr && (in.overrun || in.at != in.end)) fault = "a size that does not match";
  // Declared outside the test because fault may point into it until the message is built.
  char impossible[kCheckpointFaultChars];
  // Runs only on an image without a fault, so its loops and its quoting of expressions can rely on
  // bounded counts and terminated texts.
  if (fault == nullptr && !image_is_possible(image, impossible, sizeof impossible)) {
    fault = impossible;
  }
  if (fault != nullptr) {
    std::snprintf(text, sizeof text, "it is damaged (%s)", fault);
    return fail(CheckpointStatus::damaged, reason, reason_size, text);
  }
  return CheckpointStatus::ok;
}

}  // namespace ondara

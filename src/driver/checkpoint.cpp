/*
 * Turns the state of a search into a checkpoint image, the image into a checksummed little-endian
 * byte string, and the bytes back again. Saving runs capture_checkpoint, then encode_checkpoint,
 * then AtomicFile::replace; resuming runs read_checkpoint_file, which hands the bytes to
 * decode_checkpoint, then apply_checkpoint. The configuration fingerprint goes into the bytes and
 * is compared on reading, so a checkpoint is accepted only under the settings it was written with.
 * Decoding reports the first problem found as a status with a text for the user.
 */
#include "driver/checkpoint.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "config/parameter_keys.h"

namespace ondara {

namespace {

// The multiplier of fnv1a64. Fingerprints and checksums both depend on it, so another value would
// make existing checkpoint files unreadable.
constexpr uint64_t kFnvPrime = 1099511628211ull;

// Appends little-endian fields to a byte buffer whose capacity the caller
// guarantees (kCheckpointMaxBytes holds the largest state).
struct ByteWriter {
  // The next free byte. Each call moves it on, so its distance from the buffer's start is the
  // number of bytes written so far.
  uint8_t* at;
  void u8(uint8_t v) { *at++ = v; }
  // Least significant byte first whatever the machine's own order: 0x01020304 is stored as 04 03
  // 02 01.
  void u32(uint32_t v) {
    for (int i = 0; i < 4; ++i) *at++ = static_cast<uint8_t>(v >> (8 * i));
  }
  void u64(uint64_t v) {
    for (int i = 0; i < 8; ++i) *at++ = static_cast<uint8_t>(v >> (8 * i));
  }
  void bytes(const void* from, size_t n) {
    std::memcpy(at, from, n);
    at += n;
  }
};

// Reads little-endian fields; every read past the end fails and reads 0, so
// that a short image is noticed once, at the end of decoding.
struct ByteReader {
  // The next byte to read. The range ends before end, and at never moves beyond it.
  const uint8_t* at;
  const uint8_t* end;
  // Once set it stays set, so one test after many reads is enough.
  bool overrun = false;
  // Checks that n bytes remain but does not consume them; the caller advances at. On failure at
  // jumps to end, so that later fields fail too instead of being read from stray bytes: with 3
  // bytes left, u32() gives 0 and a following u8() also gives 0.
  bool take(size_t n) {
    if (static_cast<size_t>(end - at) < n) {
      overrun = true;
      at = end;
      return false;
    }
    return true;
  }
  uint8_t u8() {
    if (!take(1)) return 0;
    return *at++;
  }
  uint32_t u32() {
    if (!take(4)) return 0;
    uint32_t v = 0;
    // The cast comes before the shift because a uint8_t would otherwise be promoted to signed int,
    // where a top byte of 0x80 or more does not fit after shifting by 24.
    for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(*at++) << (8 * i);
    return v;
  }
  uint64_t u64() {
    if (!take(8)) return 0;
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v |= static_cast<uint64_t>(*at++) << (8 * i);
    return v;
  }
  void bytes(void* to, size_t n) {
    if (!take(n)) {
      // The target is filled even when the read fails, so no caller sees indeterminate bytes.
      std::memset(to, 0, n);
      return;
    }
    std::memcpy(to, at, n);
    at += n;
  }
};

// The exact bit pattern is kept, so a value survives a round trip through the file unrounded. It
// also means that 0.0 and -0.0, equal as numbers, have different bits.
uint32_t float_bits(float value) {
  uint32_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

float bits_float(uint32_t bits) {
  float value = 0.0f;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

// Hashes the value as four little-endian bytes, so the result does not depend on the machine: 1
// goes in as 01 00 00 00. The incoming hash is the running state, which lets calls be chained.
uint64_t hash_u32(uint64_t hash, uint32_t v) {
  uint8_t b[4];
  for (int i = 0; i < 4; ++i) b[i] = static_cast<uint8_t>(v >> (8 * i));
  return fnv1a64(b, sizeof b, hash);
}

// The text up to its terminator (at most capacity - 1 bytes), then one zero.
uint64_t hash_text(uint64_t hash, const char* text, size_t capacity) {
  // Bytes after the terminator are left out, so leftovers of a longer earlier text do not alter
  // the fingerprint.
  const size_t n = strnlen(text, capacity - 1);
  hash = fnv1a64(reinterpret_cast<const uint8_t*>(text), n, hash);
  // The closing zero marks where the text ends; without it, moving characters from the end of one
  // text to the start of whatever is hashed next could give the same byte sequence.
  const uint8_t zero = 0;
  return fnv1a64(&zero, 1, hash);
}

// Copies the fields a checkpoint keeps; the text is cut at the field's last
// byte and zero-filled after its terminator.
void copy_instruction(Instruction& to, const Instruction& from) {
  to.executed = from.executed;
  to.kind = from.kind;
  to.target = from.target;
  to.comparison = from.comparison;
  to.input = from.input;
  // At most kExpressionChars - 1 characters are taken, so the memset below has at least one byte
  // to clear and the copy is terminated even if the source is not.
  const size_t n = strnlen(from.expression, kExpressionChars - 1);
  std::memcpy(to.expression, from.expression, n);
  std::memset(to.expression + n, 0, kExpressionChars - n);
  to.jump_target = from.jump_target;
}

// Caps a count at kMaxInstructions, so that loops from 1 to count stay within the records. Records
// are numbered from 1; element 0 is neither saved nor restored.
uint32_t bounded_count(uint32_t count) {
  return count < kMaxInstructions ? count : kMaxInstructions;
}

// Must write the same fields in the same order and widths as read_instruction reads them; a change
// to one needs the same change in the other and a new format version.
void write_instruction(ByteWriter& out, const Instruction& in) {
  out.u8(in.executed);
  out.u8(static_cast<uint8_t>(in.kind));
  out.u8(static_cast<uint8_t>(in.target));
  out.u8(static_cast<uint8_t>(in.comparison));
  out.u8(static_cast<uint8_t>(in.input));
  // Goes through a zeroed buffer so that bytes behind the terminator reach the file as zeros, and
  // equal states encode to equal bytes.
  char text[kExpressionChars] = {};
  std::memcpy(text, in.expression, strnlen(in.expression, kExpressionChars - 1));
  out.bytes(text, kExpressionChars);
  out.u32(static_cast<uint32_t>(in.jump_target));
}

// Takes the bytes as they come, without judging them. The expression may lack a terminator until
// instruction_fault has accepted the record.
void read_instruction(ByteReader& in, Instruction& to) {
  to.executed = in.u8();
  to.kind = static_cast<char>(in.u8());
  to.target = static_cast<char>(in.u8());
  to.comparison = static_cast<char>(in.u8());
  to.input = static_cast<char>(in.u8());
  in.bytes(to.expression, kExpressionChars);
  to.jump_target = static_cast<int32_t>(in.u32());
}

bool is_variable(char c) {
  return c == 'W' || c == 'X' || c == 'Y' || c == 'Z';
}

// Whether a decoded instruction is one that the search can have made: a
// flag of 0 or 1, known codes, a terminated text and a jump target within
// the records. Returns the first fault, or nullptr.
const char* instruction_fault(const Instruction& in) {
  if (in.executed > 1) return "an executed flag other than 0 or 1";
  if (in.kind != 'S' && in.kind != 'I') return "an unknown instruction kind";
  if (!is_variable(in.target) || !is_variable(in.input)) return "an unknown variable";
  if (in.comparison != '=' && in.comparison != '>' && in.comparison != '<' &&
      in.comparison != '!') {
    return "an unknown comparison";
  }
  // Searches the whole field and no further, since a string function could run past it when the
  // terminator is absent.
  if (std::memchr(in.expression, '\0', kExpressionChars) == nullptr) {
    return "an expression without terminator";
  }
  if (in.jump_target < 0 || in.jump_target > static_cast<int32_t>(kMaxInstructions)) {
    return "a jump target outside 0 to 66";
  }
  return nullptr;
}

// Decodes count instructions 1 to count; the first fault, or nullptr.
const char* read_instructions(ByteReader& in, uint32_t count, Instruction* to) {
  // Writes to[1] up to to[count], so the caller must have checked count against kMaxInstructions
  // first.
  for (uint32_t j = 1; j <= count; ++j) {
    read_instruction(in, to[j]);
    // Tested before the fields are judged: a short read yields zeros, which would otherwise be
    // reported as an unknown kind.
    if (in.overrun) return nullptr;  // reported as a size mismatch
    if (const char* fault = instruction_fault(to[j])) return fault;
  }
  return nullptr;
}

// Copies the text into reason, cut to size, and hands the status back so that a caller can report
// and return in one statement.
CheckpointStatus fail(CheckpointStatus status, char* reason, size_t size, const char* text) {
  std::snprintf(reason, size, "%s", text);
  return status;
}

}  // namespace

// The plain FNV-1a: xor each byte in, then multiply by the 64-bit prime
// (mod 2^64). Any single changed byte changes the result.
uint64_t fnv1a64(const uint8_t* bytes, size_t size, uint64_t hash) {
  // With size 0 the hash comes back unchanged, so an empty text adds nothing by itself.
  for (size_t i = 0; i < size; ++i) {
    hash ^= bytes[i];
    hash *= kFnvPrime;
  }
  return hash;
}

// Walks the key table in field order, each value hashed by its type.
uint64_t configuration_fingerprint(const ParameterSet& p) {
  // Each result feeds the next call, so the order of the table matters as well as the values.
  // Adding, removing or reordering keys changes the fingerprint, and earlier checkpoints are then
  // refused as belonging to another configuration. The key names are not hashed, but every key's
  // value is, including the one kept out of the results header.
  uint64_t h = kFnvOffsetBasis;
  for (int key = 0; key < kParameterCount; ++key) {
    switch (kParameterKeys[key].type) {
      case KeyType::integer:
        h = hash_u32(h, static_cast<uint32_t>(integer_value(p, key)));
        break;
      case KeyType::real:
        h = hash_u32(h, float_bits(real_value(p, key)));
        break;
      case KeyType::text:
        h = hash_text(h, text_value(p, key), static_cast<size_t>(kParameterKeys[key].storage));
        break;
    }
  }
  return h;
}

void capture_checkpoint(const SearchState& state, const RandomSource& random, bool seeded,
                        uint32_t seed, CheckpointImage& image) {
  image.step = state.step;
  image.random_state = random.state();
  image.time_stamp = state.organism.time_stamp;
  image.seeded = seeded;
  // An unseeded run stores 0, so that a leftover seed argument does not make two equal states
  // differ.
  image.seed = seeded ? seed : 0;
  image.count = bounded_count(state.organism.count);
  for (uint32_t j = 1; j <= image.count; ++j) {
    copy_instruction(image.instructions[j], state.organism.instructions[j]);
  }
  for (int k = 0; k < kPhaseCount; ++k) {
    const BestSlot& from = state.best.slots[k];
    CheckpointSlot& to = image.slots[k];
    // An empty slot gets fixed values whatever the search left in its other fields, because
    // decode_checkpoint accepts an empty slot only in this form. Its instructions are left alone;
    // a count of 0 keeps them from being read.
    if (from.phase == -1) {
      to.phase = -1;
      to.count = 0;
      to.error = kEmptySlotError;
      continue;
    }
    to.phase = from.phase;
    to.count = bounded_count(from.count);
    to.error = from.error;
    for (uint32_t j = 1; j <= to.count; ++j)
      copy_instruction(to.instructions[j], from.instructions[j]);
  }
}

// Copies counts without capping them, so the image must come from capture_checkpoint or from a
// decoding that returned ok. The seeded flag and the seed are not applied here; they stay in the
// image for the caller.
void apply_checkpoint(const CheckpointImage& image, SearchState& state, RandomSource& random) {
  state.step = image.step;
  random.set_state(image.random_state);
  state.organism.time_stamp = image.time_stamp;
  state.organism.count = image.count;
  for (uint32_t j = 1; j <= image.count; ++j) {
    copy_instruction(state.organism.instructions[j], image.instructions[j]);
  }
  for (int k = 0; k < kPhaseCount; ++k) {
    const CheckpointSlot& from = image.slots[k];
    BestSlot& to = state.best.slots[k];
    to.phase = from.phase;
    to.error = from.error;
    to.count = from.count;
    for (uint32_t j = 1; j <= from.count; ++j)
      copy_instruction(to.instructions[j], from.instructions[j]);
  }
}

// Layout (little-endian): magic 8, version 4, total size 4, fingerprint 8,
// step 8, random state 4, stamp 4, mode 4, seed 4, organism count 4 and its
// instructions; then per phase: phase 4, count 4, error bits 4 and the
// instructions; last the FNV-1a 64 of everything before it.
size_t encode_checkpoint(const CheckpointImage& image, uint64_t fingerprint, uint8_t* out) {
  ByteWriter w{out};
  w.bytes(kCheckpointMagic, sizeof kCheckpointMagic);
  w.u32(kCheckpointVersion);
  // Remembers where the total size belongs, as it is known only after the variable number of
  // instructions has been written.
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
    // Repeats the normal form of an empty slot, so an image filled by other means than
    // capture_checkpoint still encodes to something the decoder accepts.
    const uint32_t n = slot.phase == -1 ? 0 : bounded_count(slot.count);
    w.u32(static_cast<uint32_t>(slot.phase));
    w.u32(n);
    w.u32(float_bits(slot.phase == -1 ? kEmptySlotError : slot.error));
    for (uint32_t j = 1; j <= n; ++j) write_instruction(w, slot.instructions[j]);
  }
  // The stated size counts the checksum that is still to be written.
  const size_t size = static_cast<size_t>(w.at - out) + kCheckpointChecksumBytes;
  // Has to be filled in before the checksum is taken, since the checksum covers this field too.
  ByteWriter{size_field}.u32(static_cast<uint32_t>(size));
  w.u64(fnv1a64(out, size - kCheckpointChecksumBytes));
  return size;
}

CheckpointStatus decode_checkpoint(const uint8_t* bytes, size_t size, uint64_t fingerprint,
                                   CheckpointImage& image, char* reason, size_t reason_size) {
  char text[160];
  // A file shorter than the magic word that begins like it was cut short.
  if (size < sizeof kCheckpointMagic && std::memcmp(bytes, kCheckpointMagic, size) == 0) {
    // An empty file ends here as well, as comparing zero bytes finds no difference.
    std::snprintf(text, sizeof text, "it is truncated (%zu bytes, shorter than the header)", size);
    return fail(CheckpointStatus::truncated, reason, reason_size, text);
  }
  if (size < sizeof kCheckpointMagic ||
      std::memcmp(bytes, kCheckpointMagic, sizeof kCheckpointMagic) != 0) {
    return fail(CheckpointStatus::not_checkpoint, reason, reason_size,
                "it is not a checkpoint of this program (no magic word)");
  }
  ByteReader header{bytes + sizeof kCheckpointMagic, bytes + size};
  // Version, size and fingerprint are read together and judged afterwards; if any did not fit, the
  // single overrun test covers all three.
  const uint32_t version = header.u32();
  const uint32_t stated_size = header.u32();
  const uint64_t stated_fingerprint = header.u64();
  if (header.overrun) {
    std::snprintf(text, sizeof text, "it is truncated (%zu bytes, shorter than the header)", size);
    return fail(CheckpointStatus::truncated, reason, reason_size, text);
  }
  // Judged before the size and the checksum, because another version may lay out everything after
  // this field differently.
  if (version != kCheckpointVersion) {
    std::snprintf(text, sizeof text, "it has format version %u; this program reads version %u",
                  version, kCheckpointVersion);
    return fail(CheckpointStatus::other_version, reason, reason_size, text);
  }
  // The lower bound also keeps the subtractions of the checksum's length further down from
  // wrapping around, once size has been found equal to stated_size.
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
  // Comes before the fingerprint test, so that a damaged fingerprint field is reported as damage
  // and not as another configuration.
  if (tail.u64() != fnv1a64(bytes, size - kCheckpointChecksumBytes)) {
    return fail(CheckpointStatus::damaged, reason, reason_size,
                "it is damaged (checksum mismatch)");
  }
  if (stated_fingerprint != fingerprint) {
    return fail(CheckpointStatus::other_config, reason, reason_size,
                "it was written for another configuration (the settings differ from those of "
                "the checkpointed run)");
  }

  // Ends before the checksum, so a wrong count cannot make checksum bytes pass for instruction
  // data. From here on image is overwritten field by field; its content is meaningful only when ok
  // is returned.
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
  // Must be settled before read_instructions uses the count as its loop bound. The chain of fault
  // tests keeps the first fault and skips the later steps.
  if (fault == nullptr && image.count > kMaxInstructions) fault = "an instruction count above 66";
  if (fault == nullptr) fault = read_instructions(in, image.count, image.instructions);
  for (int k = 0; k < kPhaseCount && fault == nullptr && !in.overrun; ++k) {
    CheckpointSlot& slot = image.slots[k];
    slot.phase = static_cast<int32_t>(in.u32());
    slot.count = in.u32();
    slot.error = bits_float(in.u32());
    if (slot.phase == -1) {
      // The error is compared by its bits, so only the very value that encode_checkpoint writes
      // for an empty slot is accepted.
      if (slot.count != 0 || float_bits(slot.error) != float_bits(kEmptySlotError)) {
        fault = "an empty slot with a champion's fields";
      }
    } else if (slot.phase != k) {
      // A filled slot must hold the phase of its own position: slot 2 may hold phase 2 or be empty
      // (-1), nothing else.
      fault = "a slot holding another phase";
    } else if (slot.count > kMaxInstructions) {
      fault = "an instruction count above 66";
    } else if (std::isnan(slot.error)) {
      // Ordering comparisons with a NaN are all false, so such an error could not be ranked
      // against another.
      fault = "an error that is not a number";
    } else {
      fault = read_instructions(in, slot.count, slot.instructions);
    }
  }
  // Catches both directions: fields that ran out of bytes, and bytes left over after the last
  // slot.
  if (fault == nullptr && (in.overrun || in.at != in.end)) fault = "a size that does not match";
  if (fault != nullptr) {
    std::snprintf(text, sizeof text, "it is damaged (%s)", fault);
    return fail(CheckpointStatus::damaged, reason, reason_size, text);
  }
  return CheckpointStatus::ok;
}

CheckpointStatus read_checkpoint_file(const char* path, uint64_t fingerprint, uint8_t* buffer,
                                      CheckpointImage& image, char* reason, size_t reason_size) {
  std::FILE* file = std::fopen(path, "rb");
  if (file == nullptr) {
    std::snprintf(reason, reason_size, "it cannot be opened (%s)", std::strerror(errno));
    return CheckpointStatus::unreadable;
  }
  // Asks for one byte more than the largest checkpoint, so an oversized file shows as too long
  // instead of passing as a cut one. The buffer must therefore hold kCheckpointMaxBytes + 1 bytes.
  const size_t size = std::fread(buffer, 1, kCheckpointMaxBytes + 1, file);
  // A short count alone is normal, as files are usually smaller than the request; only ferror
  // tells a failed read from the end of the file.
  const bool failed = std::ferror(file) != 0;
  // Saved at once because fclose may change errno.
  const int error = errno;
  std::fclose(file);
  if (failed) {
    std::snprintf(reason, reason_size, "it cannot be read (%s)", std::strerror(error));
    return CheckpointStatus::unreadable;
  }
  return decode_checkpoint(buffer, size, fingerprint, image, reason, reason_size);
}

// The temporary file sits beside the target because rename cannot move a file from one file system
// to another.
AtomicFile::AtomicFile(const std::string& path) : path_(path), temporary_(path + ".tmp") {
  const size_t slash = path.rfind('/');
  // The folder to sync after the rename: "run.ck" gives ".", "/run.ck" gives "/" and "out/run.ck"
  // gives "out".
  folder_ = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
}

// Each step retries writes cut short by a signal. Syncing the folder is best
// effort: some file systems refuse it, and the rename has happened by then.
bool AtomicFile::replace(const uint8_t* bytes, size_t size, char* reason,
                         size_t reason_size) const {
  // O_TRUNC empties a temporary file left behind by an interrupted run, so none of its old bytes
  // can remain after the new ones.
  const int fd = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    std::snprintf(reason, reason_size, "cannot create '%s' (%s)", temporary_.c_str(),
                  std::strerror(errno));
    return false;
  }
  const char* failed_step = nullptr;
  size_t done = 0;
  // write may accept fewer bytes than asked, so the loop continues from done: if 100 of 300 bytes
  // are taken, the next call offers the remaining 200.
  while (done < size) {
    const ssize_t n = ::write(fd, bytes + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      failed_step = "write";
      break;
    }
    done += static_cast<size_t>(n);
  }
  // The data must be on disk before the rename; otherwise a crash could leave the final name
  // pointing at incomplete content.
  if (failed_step == nullptr && ::fsync(fd) != 0) failed_step = "sync";
  // Keeps the errno of a failed write or sync, which close could overwrite.
  int error = errno;
  // Closes the file even after a failed step, but a close error replaces neither the step nor the
  // reason already recorded.
  if (::close(fd) != 0 && failed_step == nullptr) {
    failed_step = "close";
    error = errno;
  }
  // The only step that touches path. Until it succeeds, the previous checkpoint stays in place
  // under its name.
  if (failed_step == nullptr && std::rename(temporary_.c_str(), path_.c_str()) != 0) {
    failed_step = "rename";
    error = errno;
  }
  if (failed_step != nullptr) {
    std::snprintf(reason, reason_size, "cannot %s '%s' (%s)", failed_step, temporary_.c_str(),
                  std::strerror(error));
    ::unlink(temporary_.c_str());
    return false;
  }
  // Makes the renamed directory entry itself durable. Failures here do not change the result,
  // since the new file already carries the name.
  const int dir = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return true;
}

}  // namespace ondara

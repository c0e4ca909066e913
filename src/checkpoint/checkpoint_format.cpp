/*
 * Turns a CheckpointImage into the checkpoint's bytes and back. Encoding writes straight through
 * one ByteWriter, then goes back to fill in the total size and appends a checksum over everything
 * before it. Decoding first settles identity, version, length and checksum on the raw bytes, and
 * only then fills the image, so a cut or altered file is normally refused before its contents are
 * interpreted. The write and read helpers are mirror pairs: a change of field order or width in
 * one must be made in the other and in the size constants. Validation of single instructions and
 * of the whole image is delegated.
 */
#include "checkpoint/checkpoint_format.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "checkpoint/checkpoint_validation.h"
#include "config/configuration_fingerprint.h"
#include "config/fnv1a64.h"
#include "files/byte_codec.h"
#include "message/message.h"

namespace ondara {

namespace {

// These texts stay untranslated in the constants and pass through translate where they are used,
// so one constant can serve several refusals.
constexpr const char* kShorterThanHeader =
    message_id("est\xE1 truncado (%zu bytes, menos que la cabecera)");
constexpr const char* kCountAbove66 = message_id("un n\xFAmero de instrucciones mayor que 66");

// Emits 5 code bytes, the 51-byte text field and a 4-byte jump target, 60 in all, which must stay
// equal to kCheckpointInstructionBytes.
void write_instruction(ByteWriter& out, const Instruction& in) {
  out.u8(in.executed);
  out.u8(static_cast<uint8_t>(in.kind));
  out.u8(static_cast<uint8_t>(in.target));
  out.u8(static_cast<uint8_t>(in.comparison));
  out.u8(static_cast<uint8_t>(in.input));
  // The zeroed buffer and the length cap of one less than the field guarantee a terminator and
  // zero padding, so leftover bytes behind the text never reach the file or its checksum.
  char text[kExpressionChars] = {};
  std::memcpy(text, in.expression, strnlen(in.expression, kExpressionChars - 1));
  out.bytes(text, kExpressionChars);
  out.u32(static_cast<uint32_t>(in.jump_target));
}

// Takes the bytes as they come, without judging them; the expression may still lack a terminator
// until instruction_fault has looked at it.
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
  // Instructions are numbered from 1, so element 0 is left untouched. The caller must have bounded
  // count already, because it decides how far into the array this loop writes.
  for (uint32_t j = 1; j <= count; ++j) {
    read_instruction(in, to[j]);
    if (in.overrun) return nullptr;  // reported as a size mismatch
    // Checked right after reading, so no instruction with an unterminated text gets past this loop
    // to code that treats it as a string.
    if (const char* fault = instruction_fault(to[j])) return fault;
  }
  return nullptr;
}

// The text goes through "%s" so that a percent sign in it is printed and not taken as a
// conversion.
CheckpointStatus fail(CheckpointStatus status, char* reason, size_t size, const char* text) {
  std::snprintf(reason, size, "%s", text);
  return status;
}

// The 22 values in key order: integers as 4 bytes, fMaximoError as its 4
// single-precision bytes, each text in its whole storage with zero bytes
// after its end (so that equal settings give equal bytes).
void write_settings(ByteWriter& out, const ParameterSet& settings) {
  for (int key = 0; key < kParameterCount; ++key) {
    const ParameterKeyInfo& info = kParameterKeys[key];
    switch (info.type) {
      case KeyType::integer:
        out.u32(static_cast<uint32_t>(integer_value(settings, key)));
        break;
      case KeyType::real:
        out.u32(float_bits(real_value(settings, key)));
        break;
      case KeyType::text: {
        char text[kAmbienteStorage > kArchResultStorage ? kAmbienteStorage : kArchResultStorage] =
            {};
        // Copying at most storage - 1 characters leaves the last byte zero even for a text that
        // fills its field.
        const char* value = text_value(settings, key);
        std::memcpy(text, value, strnlen(value, static_cast<size_t>(info.storage) - 1));
        out.bytes(text, static_cast<size_t>(info.storage));
        break;
      }
    }
  }
}

// Reads the configuration written by write_settings; false when a text has
// no terminator within its storage.
bool read_settings(ByteReader& in, ParameterSet& settings) {
  bool terminated = true;
  for (int key = 0; key < kParameterCount; ++key) {
    const ParameterKeyInfo& info = kParameterKeys[key];
    switch (info.type) {
      case KeyType::integer:
        integer_value(settings, key) = static_cast<int32_t>(in.u32());
        break;
      case KeyType::real:
        real_value(settings, key) = bits_float(in.u32());
        break;
      case KeyType::text: {
        char* text = text_value(settings, key);
        in.bytes(text, static_cast<size_t>(info.storage));
        // A missing terminator is remembered, but reading goes on so that the reader stays aligned
        // with the following keys. The forced zero keeps the field a valid string although the
        // result is already false.
        if (std::memchr(text, '\0', static_cast<size_t>(info.storage)) == nullptr) {
          terminated = false;
          text[info.storage - 1] = '\0';
        }
        break;
      }
    }
  }
  return terminated;
}

// One value as the refusal shows it: an integer as %d, the real as %.9g,
// a text in double quotes.
std::string shown_value(const ParameterSet& settings, int key) {
  char text[128];
  switch (kParameterKeys[key].type) {
    case KeyType::integer:
      std::snprintf(text, sizeof text, "%d", integer_value(settings, key));
      break;
    case KeyType::real:
      std::snprintf(text, sizeof text, "%.9g", static_cast<double>(real_value(settings, key)));
      break;
    case KeyType::text:
      std::snprintf(text, sizeof text, "\"%s\"", text_value(settings, key));
      break;
  }
  return text;
}

// Whether key has the same value in both: integers and texts exactly, the
// real by its bits (as the fingerprint compares it).
bool same_value(const ParameterSet& a, const ParameterSet& b, int key) {
  // Comparing bits makes 0.0 and -0.0 different and a NaN equal to itself when its bits match,
  // unlike the == operator.
  switch (kParameterKeys[key].type) {
    case KeyType::integer:
      return integer_value(a, key) == integer_value(b, key);
    case KeyType::real:
      return float_bits(real_value(a, key)) == float_bits(real_value(b, key));
    case KeyType::text:
      return std::strcmp(text_value(a, key), text_value(b, key)) == 0;
  }
  return true;
}

// The keys whose values differ, each with the checkpoint's value and the
// configuration's; empty when none does.
std::string differing_keys(const ParameterSet& stored, const ParameterSet& current) {
  std::string list;
  for (int key = 0; key < kParameterCount; ++key) {
    if (same_value(stored, current, key)) continue;
    char item[400];
    // An item longer than the buffer is cut, not overrun; the entries are joined with "; " in key
    // order.
    std::snprintf(item, sizeof item,
                  translate("%s es %s en el punto de control y %s en la configuraci\xF3n"),
                  kParameterKeys[key].name, shown_value(stored, key).c_str(),
                  shown_value(current, key).c_str());
    if (!list.empty()) list += "; ";
    list += item;
  }
  return list;
}

}  // namespace

// Layout (little-endian): magic 8, version 4, total size 4, fingerprint 8,
// the configuration (version 2: 212 bytes, see write_settings), step 8, random state 4, stamp 4,
// mode 4, seed 4, organism count 4 and its instructions; then per phase: phase 4, count 4, error
// bits 4 and the instructions; last the FNV-1a 64 of everything before it.
size_t encode_checkpoint(const CheckpointImage& image, uint64_t fingerprint, uint8_t* out) {
  ByteWriter w{out};
  w.bytes(kCheckpointMagic, sizeof kCheckpointMagic);
  w.u32(kCheckpointVersion);
  // The total is known only after the variable-length instruction lists, so the field's position
  // is kept and a zero holds its place.
  uint8_t* size_field = w.at;
  w.u32(0);  // filled in below
  w.u64(fingerprint);
  write_settings(w, image.settings);
  w.u64(image.step);
  w.u32(image.random_state);
  w.u32(image.time_stamp);
  // Mode 1 means seeded, 0 means clock mode. Clock mode stores seed 0 whatever the image holds,
  // because validation refuses any other seed there.
  w.u32(image.seeded ? 1 : 0);
  w.u32(image.seeded ? image.seed : 0);
  const uint32_t count = bounded_count(image.count);
  w.u32(count);
  for (uint32_t j = 1; j <= count; ++j) write_instruction(w, image.instructions[j]);
  for (const CheckpointSlot& slot : image.slots) {
    // An empty slot is written in one fixed form: phase -1 (all bits set), count 0 and the empty
    // error. The decoder accepts an empty slot in no other form.
    const uint32_t n = slot.phase == -1 ? 0 : bounded_count(slot.count);
    w.u32(static_cast<uint32_t>(slot.phase));
    w.u32(n);
    w.u32(float_bits(slot.phase == -1 ? kEmptySlotError : slot.error));
    for (uint32_t j = 1; j <= n; ++j) write_instruction(w, slot.instructions[j]);
  }
  // The checksum's own 8 bytes are counted before they are written, so the stated size is the
  // length of the complete file.
  const size_t size = static_cast<size_t>(w.at - out) + kCheckpointChecksumBytes;
  // The size must be in place before the next line hashes the bytes, since the checksum covers the
  // header too.
  ByteWriter{size_field}.u32(static_cast<uint32_t>(size));
  w.u64(fnv1a64(out, size - kCheckpointChecksumBytes));
  return size;
}

// The order of the checks matters: the stated size is read only from a complete header, the
// checksum is located only once the length is confirmed, and the fingerprint is compared only
// after the checksum has ruled out accidental damage. The caller must discard the image unless the
// result is ok.
CheckpointStatus decode_checkpoint(const uint8_t* bytes, size_t size, uint64_t fingerprint,
                                   CheckpointImage& image, char* reason, size_t reason_size,
                                   const ParameterSet* current) {
  char text[kCheckpointFaultChars + 80];
  // A file shorter than the magic word that begins like it was cut short.
  if (size < sizeof kCheckpointMagic && std::memcmp(bytes, kCheckpointMagic, size) == 0) {
    std::snprintf(text, sizeof text, translate(kShorterThanHeader), size);
    return fail(CheckpointStatus::truncated, reason, reason_size, text);
  }
  if (size < sizeof kCheckpointMagic ||
      std::memcmp(bytes, kCheckpointMagic, sizeof kCheckpointMagic) != 0) {
    return fail(CheckpointStatus::not_checkpoint, reason, reason_size,
                translate("no es un punto de control de este programa (falta la palabra "
                          "m\xE1gica)"));
  }
  // Reads the 16 header bytes after the magic word. With a 20-byte file, version and size fit but
  // the fingerprint has only 4 of its 8 bytes, so overrun is set and none of the values is used.
  ByteReader header{bytes + sizeof kCheckpointMagic, bytes + size};
  const uint32_t version = header.u32();
  const uint32_t stated_size = header.u32();
  const uint64_t stated_fingerprint = header.u64();
  if (header.overrun) {
    std::snprintf(text, sizeof text, translate(kShorterThanHeader), size);
    return fail(CheckpointStatus::truncated, reason, reason_size, text);
  }
  if (version < kCheckpointOldestVersion || version > kCheckpointVersion) {
    std::snprintf(text, sizeof text,
                  translate("tiene la versi\xF3n de formato %u; este programa lee las versiones "
                            "%u a %u"),
                  version, kCheckpointOldestVersion, kCheckpointVersion);
    return fail(CheckpointStatus::other_version, reason, reason_size, text);
  }
  // Version 1 has no configuration block, so its smallest accepted size is 52 + 8 = 60 bytes,
  // against 52 + 212 + 8 = 272 for version 2. The slots are not counted in this bound; a body too
  // short for them is caught by the overrun check further down.
  const size_t settings_bytes = version >= 2 ? kCheckpointSettingsBytes : 0;
  if (stated_size > kCheckpointMaxBytes ||
      stated_size < kCheckpointFixedBytes + settings_bytes + kCheckpointChecksumBytes) {
    std::snprintf(text, sizeof text,
                  translate("est\xE1 da\xF1"
                            "ado (su cabecera indica un tama\xF1o imposible, %u)"),
                  stated_size);
    return fail(CheckpointStatus::damaged, reason, reason_size, text);
  }
  if (size < stated_size) {
    std::snprintf(text, sizeof text, translate("est\xE1 truncado (%zu de %u bytes)"), size,
                  stated_size);
    return fail(CheckpointStatus::truncated, reason, reason_size, text);
  }
  if (size > stated_size) {
    std::snprintf(text, sizeof text,
                  translate("est\xE1 da\xF1"
                            "ado (%zu bytes donde su cabecera dice %u)"),
                  size, stated_size);
    return fail(CheckpointStatus::damaged, reason, reason_size, text);
  }
  // Size now equals the stated size and is at least 60, so subtracting the 8 checksum bytes cannot
  // wrap around.
  ByteReader tail{bytes + size - kCheckpointChecksumBytes, bytes + size};
  if (tail.u64() != fnv1a64(bytes, size - kCheckpointChecksumBytes)) {
    return fail(CheckpointStatus::damaged, reason, reason_size,
                translate("est\xE1 da\xF1"
                          "ado (la suma de control no coincide)"));
  }
  // The reader stops before the checksum, which lets the final test demand that the body was
  // consumed exactly.
  ByteReader in{bytes + kCheckpointHeaderBytes, bytes + size - kCheckpointChecksumBytes};
  image.has_settings = settings_bytes > 0;
  if (image.has_settings) {
    if (!read_settings(in, image.settings)) {
      return fail(CheckpointStatus::damaged, reason, reason_size,
                  translate("est\xE1 da\xF1"
                            "ado (un texto de la configuraci\xF3n sin terminador)"));
    }
    // The stored settings must match the file's own fingerprint before that is compared with the
    // run's; otherwise an inconsistent file would be reported as belonging to another
    // configuration.
    if (configuration_fingerprint(image.settings) != stated_fingerprint) {
      return fail(CheckpointStatus::damaged, reason, reason_size,
                  translate("est\xE1 da\xF1"
                            "ado (su configuraci\xF3n no corresponde a su huella)"));
    }
  }
  if (stated_fingerprint != fingerprint) {
    const std::string keys = image.has_settings && current != nullptr
                                 ? differing_keys(image.settings, *current)
                                 : std::string();
    // The list is empty for a version 1 file or when the caller gave no current configuration, and
    // then only the general message is possible.
    if (keys.empty()) {
      return fail(CheckpointStatus::other_config, reason, reason_size,
                  translate("se escribi\xF3 para otra configuraci\xF3n (los valores difieren de "
                            "los de la b\xFAsqueda guardada)"));
    }
    // The list can name many keys, so it is printed directly into reason and cut at reason_size
    // instead of passing through text.
    std::snprintf(reason, reason_size, translate("se escribi\xF3 para otra configuraci\xF3n: %s"),
                  keys.c_str());
    return CheckpointStatus::other_config;
  }

  // From here the reads follow the order of encode_checkpoint. The first fault found is kept and
  // the later steps are skipped.
  image.step = in.u64();
  image.random_state = in.u32();
  image.time_stamp = in.u32();
  const uint32_t mode = in.u32();
  image.seed = in.u32();
  image.seeded = mode == 1;
  image.count = in.u32();
  const char* fault = nullptr;
  if (mode > 1) fault = message_id("un modo de siembra desconocido");
  // The count is bounded before it is used, as a larger one would write past the image's
  // instruction array.
  if (fault == nullptr && image.count > kMaxInstructions) fault = kCountAbove66;
  if (fault == nullptr) fault = read_instructions(in, image.count, image.instructions);
  for (int k = 0; k < kPhaseCount && fault == nullptr && !in.overrun; ++k) {
    CheckpointSlot& slot = image.slots[k];
    slot.phase = static_cast<int32_t>(in.u32());
    slot.count = in.u32();
    slot.error = bits_float(in.u32());
    if (slot.phase == -1) {
      // The bits are compared so that only the exact form the encoder writes for an empty slot
      // passes.
      if (slot.count != 0 || float_bits(slot.error) != float_bits(kEmptySlotError)) {
        fault = message_id(
            "una casilla vac\xED"
            "a con los campos de un campe\xF3n");
      }
    } else if (slot.phase != k) {
      // Slot k may hold only phase k: slot 3 with phase 3 is accepted, with phase 4 it is refused.
      fault = message_id("una casilla que guarda otra fase");
    } else if (slot.count > kMaxInstructions) {
      fault = kCountAbove66;
    } else if (std::isnan(slot.error)) {
      fault = message_id("un error que no es un n\xFAmero");
    } else {
      fault = read_instructions(in, slot.count, slot.instructions);
    }
  }
  // Refuses both a body that ended early and one with bytes left over, for instance when a count
  // is smaller than the number of instructions stored.
  if (fault == nullptr && (in.overrun || in.at != in.end)) {
    fault = message_id("un tama\xF1o que no corresponde");
  }
  char impossible[kCheckpointFaultChars];
  // Runs only on a completely read image, because it looks at relations between fields, such as
  // step 0 with a champion present.
  if (fault == nullptr && !image_is_possible(image, impossible, sizeof impossible)) {
    fault = impossible;  // already in the run's language
  }
  if (fault != nullptr) {
    std::snprintf(text, sizeof text,
                  translate("est\xE1 da\xF1"
                            "ado (%s)"),
                  translate(fault));
    return fail(CheckpointStatus::damaged, reason, reason_size, text);
  }
  return CheckpointStatus::ok;
}

}  // namespace ondara

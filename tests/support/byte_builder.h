// Bytes built field by field, little-endian, as an independent reader of the
// checkpoint format would write them, and the bytes that the program encodes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "driver/checkpoint_format.h"

namespace ondara::testing {

using Bytes = std::vector<uint8_t>;

// Little-endian fields, as a reader of the documented format would write them.
struct Builder {
  Bytes bytes;
  void u8(uint8_t v) { bytes.push_back(v); }
  void u32(uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
  }
  void u64(uint64_t v) {
    for (int i = 0; i < 8; ++i) bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
  }
  void text(const char* s, size_t width) {
    for (size_t i = 0; i < width; ++i) bytes.push_back(i < std::strlen(s) ? s[i] : 0);
  }
};

// The file image that the program writes for image and fingerprint.
inline Bytes encode(const CheckpointImage& image, uint64_t fingerprint) {
  Bytes out(kCheckpointMaxBytes);
  out.resize(encode_checkpoint(image, fingerprint, out.data()));
  return out;
}

}  // namespace ondara::testing

// Bytes built field by field, little-endian, as an independent reader of the
// checkpoint format would write them, and the bytes that the program encodes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "checkpoint/checkpoint_format.h"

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

// The 22 values of examples/Ondara16.ini field by field, as the checkpoint
// fingerprint and the configuration block of a checkpoint take them: 17
// integers, fMaximoError's bits, sAmbiente in ambiente_width bytes, iXini,
// iXfin, sArchResult in result_width bytes (zero bytes after each text).
inline void build_example_values(Builder& b, size_t ambiente_width, size_t result_width) {
  for (uint32_t v :
       {30u, 70u, 25u, 25u, 25u, 25u, 25u, 25u, 25u, 25u, 4u, 40u, 20u, 40u, 200u, 1u, 10u})
    b.u32(v);
  b.u32(0x40A00000u);  // 5.0f
  b.text("x*x+2", ambiente_width);
  b.u32(0);
  b.u32(10);
  b.text("resultados.txt", result_width);
}

// The file image that the program writes for image and fingerprint.
inline Bytes encode(const CheckpointImage& image, uint64_t fingerprint) {
  Bytes out(kCheckpointMaxBytes);
  out.resize(encode_checkpoint(image, fingerprint, out.data()));
  return out;
}

}  // namespace ondara::testing

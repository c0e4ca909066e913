// The little-endian byte codec of the checkpoint file: a writer into a
// buffer of guaranteed capacity, a reader that notices a short buffer once,
// and the bit pattern of a single-precision value.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace ondara {

// Appends little-endian fields to a byte buffer whose capacity the caller
// guarantees (kCheckpointMaxBytes holds the largest state).
struct ByteWriter {
  uint8_t* at;
  void u8(uint8_t v) { *at++ = v; }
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
  const uint8_t* at;
  const uint8_t* end;
  bool overrun = false;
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
      std::memset(to, 0, n);
      return;
    }
    std::memcpy(to, at, n);
    at += n;
  }
};

// The bits of a single-precision value, and the value of given bits.
inline uint32_t float_bits(float value) {
  uint32_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

inline float bits_float(uint32_t bits) {
  float value = 0.0f;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

}  // namespace ondara

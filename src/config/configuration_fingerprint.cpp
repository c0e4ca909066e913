#include "config/configuration_fingerprint.h"

#include <cstring>

#include "config/fnv1a64.h"
#include "config/parameter_keys.h"
#include "files/byte_codec.h"

namespace ondara {

namespace {

// Continues hash over the 4 little-endian bytes of v.
uint64_t hash_u32(uint64_t hash, uint32_t v) {
  uint8_t b[4];
  for (int i = 0; i < 4; ++i) b[i] = static_cast<uint8_t>(v >> (8 * i));
  return fnv1a64(b, sizeof b, hash);
}

// Continues hash over the text up to its terminator (at most capacity - 1
// bytes), then one zero byte, so that a text and the next value cannot trade
// bytes.
uint64_t hash_text(uint64_t hash, const char* text, size_t capacity) {
  const size_t n = strnlen(text, capacity - 1);
  hash = fnv1a64(reinterpret_cast<const uint8_t*>(text), n, hash);
  const uint8_t zero = 0;
  return fnv1a64(&zero, 1, hash);
}

}  // namespace

// Walks the key table in field order, each value hashed by its type.
uint64_t configuration_fingerprint(const ParameterSet& p) {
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

}  // namespace ondara

#include "config/fnv1a64.h"

namespace ondara {

namespace {

constexpr uint64_t kFnvPrime = 1099511628211ull;

}  // namespace

// The plain FNV-1a: xor each byte in, then multiply by the 64-bit prime
// (mod 2^64). Any single changed byte changes the result.
uint64_t fnv1a64(const uint8_t* bytes, size_t size, uint64_t hash) {
  for (size_t i = 0; i < size; ++i) {
    hash ^= bytes[i];
    hash *= kFnvPrime;
  }
  return hash;
}

}  // namespace ondara

// The FNV-1a 64 hash, which checks a checkpoint's bytes and fingerprints
// its configuration.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ondara {

// FNV-1a 64 of size bytes, continuing from hash (the offset basis to start).
constexpr uint64_t kFnvOffsetBasis = 14695981039346656037ull;
uint64_t fnv1a64(const uint8_t* bytes, size_t size, uint64_t hash = kFnvOffsetBasis);

}  // namespace ondara

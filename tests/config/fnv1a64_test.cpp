#include "config/fnv1a64.h"

#include <gtest/gtest.h>

#include <cstring>

namespace ondara {
namespace {

// Published FNV-1a 64 test vectors.
TEST(Fnv1a64, KnownVectors) {
  struct Case {
    const char* text;
    uint64_t hash;
  };
  const Case cases[] = {
      {"", 0xcbf29ce484222325ull}, {"a", 0xaf63dc4c8601ec8cull}, {"foobar", 0x85944171f73967e8ull}};
  for (const Case& c : cases) {
    EXPECT_EQ(fnv1a64(reinterpret_cast<const uint8_t*>(c.text), std::strlen(c.text)), c.hash)
        << c.text;
  }
  // Hashing in two pieces continues the same hash.
  const uint8_t* foobar = reinterpret_cast<const uint8_t*>("foobar");
  EXPECT_EQ(fnv1a64(foobar + 3, 3, fnv1a64(foobar, 3)), 0x85944171f73967e8ull);
}

}  // namespace
}  // namespace ondara

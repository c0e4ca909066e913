#!/usr/bin/env bash
# Builds and runs every test: the optimised build (its ctest suite includes
# the install and package tests), the format and clang-tidy checks, a
# bounded run of each fuzz target (ONDARA16_FUZZ_SECONDS seconds each,
# default 30; 0 skips the fuzzing), then the same suite again under
# AddressSanitizer and UndefinedBehaviorSanitizer (no recovery, so a finding
# fails), and once more under ThreadSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc 2>/dev/null || echo 2)

cmake --preset release
cmake --build --preset release -j "$jobs"
ctest --preset release -j "$jobs"

# Formatting and static checks (.clang-format, .clang-tidy): both must be clean.
./scripts/check-format.sh
./scripts/tidy.sh

fuzz_seconds=${ONDARA16_FUZZ_SECONDS:-30}
if [ "$fuzz_seconds" != 0 ]; then
  ./scripts/fuzz.sh "$fuzz_seconds"
fi

cmake --preset sanitize
cmake --build --preset sanitize -j "$jobs"
ctest --preset sanitize -j "$jobs"

# ThreadSanitizer over the tests that run threads (the threaded search, the
# end-to-end runs at several threads, and tests named for threads).
cmake --preset tsan
cmake --build --preset tsan -j "$jobs"
ctest --preset tsan -j "$jobs"

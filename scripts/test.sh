#!/usr/bin/env bash
# Builds and runs every test: the optimised build, a bounded run of each fuzz
# target (ONDARA16_FUZZ_SECONDS seconds each, default 60; 0 skips the
# fuzzing), then the same suite again under AddressSanitizer and
# UndefinedBehaviorSanitizer (no recovery, so a finding fails), and once more
# under ThreadSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc 2>/dev/null || echo 2)

cmake --preset release
cmake --build --preset release -j "$jobs"
ctest --preset release -j "$jobs"

fuzz_seconds=${ONDARA16_FUZZ_SECONDS:-60}
if [ "$fuzz_seconds" != 0 ]; then
  ./scripts/fuzz.sh "$fuzz_seconds"
fi

cmake --preset sanitize
cmake --build --preset sanitize -j "$jobs"
ctest --preset sanitize -j "$jobs"

# ThreadSanitizer over the whole suite: the threaded search, and the
# end-to-end runs at several threads, are where a data race would show.
cmake --preset tsan
cmake --build --preset tsan -j "$jobs"
ctest --preset tsan -j "$jobs"

#!/usr/bin/env bash
# Builds and runs every test: the optimised build (its ctest suite includes
# the install and package tests), the format and clang-tidy checks, a
# bounded run of each fuzz target (ONDARA16_FUZZ_SECONDS seconds each,
# default 30; 0 skips the fuzzing), then the same suite again under
# AddressSanitizer and UndefinedBehaviorSanitizer (no recovery, so a finding
# fails), and once more under ThreadSanitizer.
#
# It first installs the Debian packages of scripts/debian-packages.txt that
# are missing (as root, or through sudo without a password), or stops with
# the apt-get command that would. Every test then runs: one whose tool or
# package is missing fails rather than being skipped (ONDARA16_NO_SKIPS),
# and a build that found no tests to run (GoogleTest missing) fails too.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-packages.sh
export ONDARA16_NO_SKIPS=1
jobs=$(nproc 2>/dev/null || echo 2)

cmake --preset release
cmake --build --preset release -j "$jobs"
ctest --preset release -j "$jobs" --no-tests=error

# Formatting and static checks (.clang-format, .clang-tidy): both must be clean.
./scripts/check-format.sh
./scripts/tidy.sh

fuzz_seconds=${ONDARA16_FUZZ_SECONDS:-30}
if [ "$fuzz_seconds" != 0 ]; then
  ./scripts/fuzz.sh "$fuzz_seconds"
fi

cmake --preset sanitize
cmake --build --preset sanitize -j "$jobs"
ctest --preset sanitize -j "$jobs" --no-tests=error

# ThreadSanitizer over the tests that run threads (the threaded search, the
# end-to-end runs at several threads, and tests named for threads).
cmake --preset tsan
cmake --build --preset tsan -j "$jobs"
ctest --preset tsan -j "$jobs" --no-tests=error

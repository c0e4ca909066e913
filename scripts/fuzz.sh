#!/usr/bin/env bash
# Builds the libFuzzer targets (fuzz preset: clang++, AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs each for a bounded time.
#   scripts/fuzz.sh [seconds per target]     (default 60)
# New inputs that reach new code are kept in build/fuzz/corpus/<target>/; the
# seeds in fuzz/corpus/<target>/ are only read. A crash stops the script with
# a failure and leaves the input as build/fuzz/<target>-crash-*.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
jobs=$(nproc 2>/dev/null || echo 2)

cmake --preset fuzz
cmake --build --preset fuzz -j "$jobs"

run() {
  local target=$1 max_len=$2
  local found=build/fuzz/corpus/$target
  mkdir -p "$found"
  echo "fuzzing $target for ${seconds}s"
  "build/fuzz/fuzz/${target}_fuzz" -max_total_time="$seconds" -max_len="$max_len" -timeout=20 \
    -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="build/fuzz/$target-" \
    "$found" "fuzz/corpus/$target"
}

run config 4096
run expression 300
run checkpoint 39980  # the largest checkpoint (version 2)
run listing 16000  # results files and logs of a few champions

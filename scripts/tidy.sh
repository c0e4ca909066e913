#!/usr/bin/env bash
# Runs clang-tidy (the checks in .clang-tidy: bugprone, performance,
# concurrency; every finding an error) over the program's sources, using the
# compile commands of the release build, which it configures when needed.
#   scripts/tidy.sh [files...]     (default: every file of src/)
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc 2>/dev/null || echo 2)
if [ ! -f build/release/compile_commands.json ]; then
  cmake --preset release >/dev/null
fi
if [ $# -gt 0 ]; then
  files=("$@")
else
  files=("$PWD/src/")
fi
run-clang-tidy -quiet -p build/release -j "$jobs" "${files[@]}" >build/release/clang-tidy.log 2>&1 || {
  sed 's/\x1b\[[0-9;]*m//g' build/release/clang-tidy.log | grep -E "(warning|error):" ||
    cat build/release/clang-tidy.log
  echo "clang-tidy found problems (full output in build/release/clang-tidy.log)" >&2
  exit 1
}
echo "clang-tidy: no findings"

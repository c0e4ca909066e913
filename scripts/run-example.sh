#!/usr/bin/env bash
# Builds the program and runs a complete seeded search of the example
# configuration in build/example-run; extra arguments go to the program.
set -euo pipefail
cd "$(dirname "$0")/.."
# The release preset needs Ninja; without it, CMake's default generator.
if command -v ninja >/dev/null; then
  cmake --preset release >/dev/null
  build=build/release
else
  cmake -S . -B build/plain -DCMAKE_BUILD_TYPE=Release >/dev/null
  build=build/plain
fi
cmake --build "$build" --target ondara16 -j "$(nproc 2>/dev/null || echo 2)" >/dev/null
run=build/example-run
mkdir -p "$run"
cp examples/Ondara16.ini "$run/"
cd "$run"
status=0
"../${build#build/}/ondara16" --seed "${SEED:-1}" --log log.jsonl "$@" || status=$?
echo "exit code $status; results in $run/resultados.txt, log in $run/log.jsonl"
# Exit code 1 is a completed search.
[ "$status" -eq 1 ] && exit 0
exit "$status"

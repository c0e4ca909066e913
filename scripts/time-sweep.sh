#!/usr/bin/env bash
# Times whole sweeps of the example configuration at several --jobs values,
# interleaved (jobs A, jobs B, jobs A, ...) so that a change in the load of a
# shared machine falls on every value alike.
#
#   scripts/time-sweep.sh [-s SEEDS] [-j "JOBS VALUES"] [-r REPEATS] [-b PROGRAM] [CONFIG]
#
# Defaults: seeds 1-16, jobs "1 8", 7 repeats, the release build (built
# first), examples/Ondara16.ini. Each sweep starts from an empty output
# folder. Prints, per jobs value, the fastest and the median wall time, the
# ratio of its median to the first value's median, and the peak resident
# size of the largest single process (the sweep or one of its runs); then
# the machine and its load.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
seeds="1-16"
jobs="1 8"
repeats=7
program=""
while [ $# -gt 0 ]; do
  case "$1" in
    -s) seeds="$2"; shift 2 ;;
    -j) jobs="$2"; shift 2 ;;
    -r) repeats="$2"; shift 2 ;;
    -b) program="$2"; shift 2 ;;
    -*) echo "usage: $0 [-s SEEDS] [-j JOBS] [-r REPEATS] [-b PROGRAM] [CONFIG]" >&2; exit 2 ;;
    *) break ;;
  esac
done
config="${1:-$root/examples/Ondara16.ini}"
config="$(cd "$(dirname "$config")" && pwd)/$(basename "$config")"
if [ -z "$program" ]; then
  cmake --preset release >/dev/null
  cmake --build --preset release --target ondara16 >/dev/null
  program="$root/build/release/ondara16"
fi
program="$(cd "$(dirname "$program")" && pwd)/$(basename "$program")"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"

# One sweep from an empty folder; prints its wall time in microseconds and
# leaves the peak resident size (kB, GNU time's maximum over the process
# and its children) in $work/rss.
one_sweep() {
  rm -rf out
  local start end
  start=$(date +%s%N)
  if [ -x /usr/bin/time ]; then
    /usr/bin/time -f "%M" -o "$work/rss" "$program" sweep --seeds "$seeds" --jobs "$1" --out out \
      "$config" >/dev/null 2>&1 || true
  else
    "$program" sweep --seeds "$seeds" --jobs "$1" --out out "$config" >/dev/null 2>&1 || true
    echo "?" >"$work/rss"
  fi
  end=$(date +%s%N)
  echo $(( (end - start) / 1000 ))
}

declare -A times rss
for ((r = 0; r < repeats; r++)); do
  for j in $jobs; do
    times[$j]="${times[$j]:-} $(one_sweep "$j")"
    rss[$j]=$(tail -n 1 "$work/rss")
    [ "$j" = "${jobs%% *}" ] && cp out/summary.csv "$work/first.csv"
  done
done

printf "%-6s %-10s %-10s %-14s %s\n" jobs "best s" "median s" "median ratio" "peak kB (one process)"
base=""
for j in $jobs; do
  sorted=($(printf "%s\n" ${times[$j]} | sort -n))
  best=${sorted[0]}
  median=${sorted[$(( ${#sorted[@]} / 2 ))]}
  [ -z "$base" ] && base=$median
  awk -v j="$j" -v best="$best" -v median="$median" -v base="$base" -v rss="${rss[$j]}" 'BEGIN {
    printf "%-6s %-10.3f %-10.3f %-14.3f %s\n", j, best / 1e6, median / 1e6, median / base, rss }'
done
# What the order of the runs allows on free processors: the runs' own wall
# times in the last sweep of the first jobs value, each started in seed
# order on the first free slot, as the sweep starts them.
echo
for j in $jobs; do
  tail -n +2 "$work/first.csv" | cut -d, -f6 | awk -v j="$j" '
    { d[NR] = $1; total += $1 }
    END {
      for (k = 0; k < j; ++k) slot[k] = 0
      for (i = 1; i <= NR; ++i) {
        best = 0
        for (k = 1; k < j; ++k) if (slot[k] < slot[best]) best = k
        slot[best] += d[i]
      }
      span = 0
      for (k = 0; k < j; ++k) if (slot[k] > span) span = slot[k]
      printf "jobs %s on free processors, runs in seed order: at best %.3f s of %.3f s, ratio %.3f\n", j, span, total, span / total
    }'
done
echo
echo "seeds $seeds of $(basename "$config"), $repeats interleaved repeats"
echo "machine: $(nproc) processors, $(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1)"
echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"

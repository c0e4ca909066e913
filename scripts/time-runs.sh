#!/usr/bin/env bash
# Times whole seeded runs of the example configuration.
#
#   scripts/time-runs.sh [-s "SEEDS"] [-t "THREAD COUNTS"] [-r REPEATS] [-b PROGRAM]
#                        [-c RUNS] [-f CONFIG] [-- ARGS...]
#
# Defaults: seeds "1 2", threads "1 2 4 8", 5 repeats, the release build
# (built first). Each run is a complete search (--seed S --threads N) in a
# scratch folder; ARGS go to every run (for example --max-steps 200000).
# Prints, per seed and thread count, the steps of the run, the fastest and
# the median wall time, the steps per second of the fastest, the speed-up
# over the first thread count, and the peak resident size; then the machine.
#
# With -c RUNS, instead starts RUNS runs at once (seeds 1 to RUNS, each in
# its own folder) per thread count and repeat, and prints the wall time of
# the whole lot and the processor time (user + system) all the runs took,
# with its ratio to the first thread count's: what several runs sharing the
# machine cost.
#
# -f CONFIG runs another configuration file instead of the example.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
seeds="1 2"
threads="1 2 4 8"
repeats=5
program=""
concurrent=0
config=""
while [ $# -gt 0 ]; do
  case "$1" in
    -c) concurrent="$2"; shift 2 ;;
    -s) seeds="$2"; shift 2 ;;
    -t) threads="$2"; shift 2 ;;
    -r) repeats="$2"; shift 2 ;;
    -b) program="$2"; shift 2 ;;
    -f) config="$2"; shift 2 ;;
    --) shift; break ;;
    *) echo "usage: $0 [-s SEEDS] [-t THREADS] [-r REPEATS] [-b PROGRAM] [-c RUNS] [-f CONFIG] [-- ARGS...]" >&2; exit 2 ;;
  esac
done
if [ -z "$program" ]; then
  cmake --preset release >/dev/null
  cmake --build --preset release --target ondara16 >/dev/null
  program="$root/build/release/ondara16"
fi
program="$(cd "$(dirname "$program")" && pwd)/$(basename "$program")"
config="${config:-$root/examples/Ondara16.ini}"
[ -f "$config" ] || { echo "$0: no configuration file '$config'" >&2; exit 2; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cp "$config" "$work/Ondara16.ini"

# Peak resident size in kB of one run: GNU time if installed, else Python's
# getrusage of the child, else unknown.
peak_kb() {
  if [ -x /usr/bin/time ]; then
    /usr/bin/time -f "%M" -o "$work/rss" "$@" >/dev/null 2>&1 || true
    tail -n 1 "$work/rss"
  elif command -v python3 >/dev/null; then
    python3 -c 'import resource, subprocess, sys
subprocess.run(sys.argv[1:], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
print(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)' "$@"
  else
    echo "?"
  fi
}

# Processor seconds (user + system) that the waited-for children of this
# shell took so far: the second line of `times`, which must run in this
# shell itself (a subshell starts with no children's time).
children_seconds() {
  times >"$work/times"
  tail -n 1 "$work/times" | awk '{
    t = 0
    for (i = 1; i <= 2; ++i) { split($i, p, "m"); sub("s", "", p[2]); t += p[1] * 60 + p[2] }
    print t }'
}

# The wall and processor seconds of `concurrent` runs started together.
run_together() {
  local n="$1"
  shift
  local start end before after
  children_seconds >"$work/before"
  before=$(cat "$work/before")
  start=$(date +%s%N)
  for ((s = 1; s <= concurrent; s++)); do
    (cd "$work/c$s" && exec "$program" --seed "$s" --threads "$n" "$@" >/dev/null 2>&1) &
  done
  wait
  end=$(date +%s%N)
  children_seconds >"$work/after"
  after=$(cat "$work/after")
  awk -v w="$(( (end - start) / 1000 ))" -v b="$before" -v a="$after" \
      'BEGIN { printf "%.3f %.2f\n", w / 1e6, a - b }'
}

if [ "$concurrent" -gt 0 ]; then
  for ((s = 1; s <= concurrent; s++)); do
    mkdir -p "$work/c$s"
    cp "$config" "$work/c$s/Ondara16.ini"
  done
  printf "%-6s %-8s %-10s %-10s %s\n" runs threads "wall s" "cpu s" "cpu ratio"
  base=""
  for n in $threads; do
    for ((r = 0; r < repeats; r++)); do
      read -r wall cpu < <(run_together "$n" "$@")
      [ -z "$base" ] && base=$cpu
      awk -v runs="$concurrent" -v n="$n" -v wall="$wall" -v cpu="$cpu" -v base="$base" \
          'BEGIN { printf "%-6s %-8s %-10.3f %-10.2f %.2f\n", runs, n, wall, cpu, cpu / base }'
    done
  done
  echo
  echo "machine: $(nproc) processors, $(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1)"
  exit 0
fi

printf "%-5s %-8s %-9s %-10s %-10s %-12s %-9s %s\n" seed threads steps "best s" "median s" "steps/s" speed-up "peak kB"
cd "$work"
for seed in $seeds; do
  base=""
  for n in $threads; do
    times=()
    steps="?"
    for ((r = 0; r < repeats; r++)); do
      start=$(date +%s%N)
      "$program" --seed "$seed" --threads "$n" --log log.jsonl "$@" >/dev/null 2>&1 || true
      end=$(date +%s%N)
      times+=($(( (end - start) / 1000 )))
      steps=$(tail -n 1 log.jsonl | sed -n 's/.*"step":\([0-9]*\).*/\1/p')
    done
    sorted=($(printf "%s\n" "${times[@]}" | sort -n))
    best=${sorted[0]}
    median=${sorted[$(( ${#sorted[@]} / 2 ))]}
    [ -z "$base" ] && base=$best
    rss=$(peak_kb "$program" --seed "$seed" --threads "$n" "$@")
    awk -v seed="$seed" -v n="$n" -v steps="$steps" -v best="$best" -v median="$median" \
        -v base="$base" -v rss="$rss" 'BEGIN {
      printf "%-5s %-8s %-9s %-10.3f %-10.3f %-12.0f %-9.2f %s\n", seed, n, steps,
             best / 1e6, median / 1e6, steps / (best / 1e6), base / best, rss }'
  done
done
echo
echo "machine: $(nproc) processors, $(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1)"

#!/usr/bin/env bash
# Compares two builds of the program on whole seeded runs of the example
# configuration, interleaved (A B A B ...) so that a change in the load of a
# shared machine falls on both alike.
#
#   scripts/compare-runs.sh [-s "SEEDS"] [-t THREADS] [-r ROUNDS] [-f CONFIG] PROGRAM_A PROGRAM_B
#                           [-- ARGS...]
#
# Defaults: seeds "1 2 3", 1 thread, 11 rounds. Each round runs A then B
# once per seed (--seed S --threads N --log, in a scratch folder; ARGS go to
# every run). Prints, per seed, the median wall time of each program and the
# ratio of A's median to B's (above 1: B is faster); then the machine. Both
# programs must write the same results: the script stops with status 1 when
# their results files differ. -f CONFIG runs another configuration file
# instead of the example.
set -euo pipefail
seeds="1 2 3"
threads=1
rounds=11
config=""
usage="usage: $0 [-s SEEDS] [-t THREADS] [-r ROUNDS] [-f CONFIG] PROGRAM_A PROGRAM_B [-- ARGS...]"
while [ $# -gt 0 ]; do
  case "$1" in
    -s) seeds="$2"; shift 2 ;;
    -t) threads="$2"; shift 2 ;;
    -r) rounds="$2"; shift 2 ;;
    -f) config="$2"; shift 2 ;;
    -*) echo "$usage" >&2; exit 2 ;;
    *) break ;;
  esac
done
[ $# -ge 2 ] || { echo "$usage" >&2; exit 2; }
absolute() { echo "$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"; }
a="$(absolute "$1")"
b="$(absolute "$2")"
shift 2
[ "${1:-}" = "--" ] && shift
for p in "$a" "$b"; do
  [ -x "$p" ] || { echo "$0: $p is not an executable program" >&2; exit 2; }
done
root="$(cd "$(dirname "$0")/.." && pwd)"
config="${config:-$root/examples/Ondara16.ini}"
[ -f "$config" ] || { echo "$0: no configuration file '$config'" >&2; exit 2; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir "$work/a" "$work/b"
cp "$config" "$work/a/Ondara16.ini"
cp "$config" "$work/b/Ondara16.ini"

# Wall time in microseconds of one run of program $1 in folder $2.
run_once() {
  local start end
  start=$(date +%s%N)
  (cd "$2" && "$1" --seed "$seed" --threads "$threads" --log log.jsonl "${@:3}" >/dev/null 2>&1) || true
  end=$(date +%s%N)
  echo $(((end - start) / 1000))
}

median() { sort -n | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }

printf "%-5s %-10s %-10s %s\n" seed "A s" "B s" "A/B"
for seed in $seeds; do
  ta=()
  tb=()
  for ((r = 0; r < rounds; r++)); do
    ta+=("$(run_once "$a" "$work/a" "$@")")
    tb+=("$(run_once "$b" "$work/b" "$@")")
  done
  if ! cmp -s "$work/a/resultados.txt" "$work/b/resultados.txt"; then
    echo "$0: seed $seed: the two programs wrote different results" >&2
    exit 1
  fi
  ma=$(printf "%s\n" "${ta[@]}" | median)
  mb=$(printf "%s\n" "${tb[@]}" | median)
  awk -v s="$seed" -v a="$ma" -v b="$mb" \
      'BEGIN { printf "%-5s %-10.4f %-10.4f %.3f\n", s, a / 1e6, b / 1e6, a / b }'
done
echo
echo "machine: $(nproc) processors, $(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1)"

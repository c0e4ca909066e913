#!/usr/bin/env bash
# The Slurm task script without Slurm: run as a task is run (its variables
# set by hand, the working folder elsewhere, as under `sbatch -D`), with the
# real program. SEED_OFFSET is a decimal number or refused before anything
# runs; CONFIG, DIR and a relative ONDARA16 are found from the folder sbatch
# was run in.
#
#   sweep_sbatch_arguments_test.sh ONDARA16_EXE SOURCE_DIR
set -euo pipefail
exe=$(realpath "$1")
script=$2/scripts/slurm/sweep.sbatch
example=$2/examples/Ondara16.ini

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/submit/bin" "$work/elsewhere"
cp "$example" "$work/submit/Ondara16.ini"
ln -s "$exe" "$work/submit/bin/ondara16"
cd "$work/elsewhere"

# Runs the script as array task $task_id with SEED_OFFSET $1 (unset when
# "-") and the arguments that follow, submitted from $work/submit and run
# in $work/elsewhere; its exit code in $status, its messages in $work/err.
task() {
  local offset=$1
  shift
  status=0
  if [ "$offset" = - ]; then
    env -u SEED_OFFSET SLURM_SUBMIT_DIR="$work/submit" SLURM_ARRAY_TASK_ID="$task_id" \
      ONDARA16="$program" bash "$script" "$@" >"$work/out" 2>"$work/err" || status=$?
  else
    env SLURM_SUBMIT_DIR="$work/submit" SLURM_ARRAY_TASK_ID="$task_id" SEED_OFFSET="$offset" \
      ONDARA16="$program" bash "$script" "$@" >"$work/out" 2>"$work/err" || status=$?
  fi
}
program=$exe
task_id=1

# Seeds as decimal numbers: leading zeros are no octal, "08" no error.
for case in "010 11" "08 9" "0 1" "- 1" "0000000000000000000005 6"; do
  set -- $case
  rm -rf "$work/submit/runs"
  task "$1" Ondara16.ini runs --max-steps 2000
  # 3: stopped at --max-steps
  [ "$status" = 0 ] || [ "$status" = 3 ] ||
    fail "SEED_OFFSET=$1: exit code $status: $(cat "$work/err")"
  found=$(cd "$work/submit/runs/Ondara16" && echo seed-*)
  [ "$found" = "seed-$2" ] || fail "SEED_OFFSET=$1 ran $found, not seed-$2"
done
[ -z "$(ls -A "$work/elsewhere")" ] || fail "the task wrote into its working folder: $(ls -A)"

# Anything else is refused before a run starts, naming the variable; no
# text is evaluated.
for offset in abc '2*3' -1 ' 5' '5 ' '' 99999999999 'x[$(touch evaluated)]' '0x10'; do
  rm -rf "$work/submit/runs"
  [ -z "$offset" ] && continue  # empty means unset, as ${SEED_OFFSET:-0} reads it
  task "$offset" Ondara16.ini runs --max-steps 2000
  [ "$status" = 2 ] || fail "SEED_OFFSET='$offset': exit code $status, not 2"
  grep -qF "SEED_OFFSET='$offset'" "$work/err" ||
    fail "SEED_OFFSET='$offset': the message does not name it: $(cat "$work/err")"
  [ ! -e "$work/submit/runs" ] || fail "SEED_OFFSET='$offset' started a run"
done
[ ! -e "$work/elsewhere/evaluated" ] && [ ! -e "$work/submit/evaluated" ] ||
  fail "a SEED_OFFSET was evaluated"
task_id='1+1'
task 0 Ondara16.ini runs
[ "$status" = 2 ] && grep -qF "SLURM_ARRAY_TASK_ID='1+1'" "$work/err" ||
  fail "SLURM_ARRAY_TASK_ID='1+1': exit code $status: $(cat "$work/err")"
task_id=1

# The seed is the sum; one beyond the seed range is refused by the program.
rm -rf "$work/submit/runs"
task 4294967295 Ondara16.ini runs --max-steps 2000
[ "$status" = 2 ] && grep -qF "4294967296" "$work/err" ||
  fail "seed 4294967296: exit code $status: $(cat "$work/err")"

# An absolute CONFIG and DIR are kept; a relative ONDARA16 is found from
# the submit folder.
rm -rf "$work/submit/runs" "$work/absolute"
program=bin/ondara16
task 2 "$work/submit/Ondara16.ini" "$work/absolute" --max-steps 2000
[ "$status" = 0 ] || [ "$status" = 3 ] ||
  fail "absolute names: exit code $status: $(cat "$work/err")"
[ -d "$work/absolute/Ondara16/seed-3" ] || fail "absolute DIR not used"
echo "sweep.sbatch: SEED_OFFSET decimal or refused; names from the submit folder"

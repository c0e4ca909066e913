#!/bin/bash
# One task of a sweep on a Slurm cluster: array task N runs seed N of CONFIG
# into DIR/<CONFIG without extension>/seed-N/, exactly as `ondara16 sweep`
# does on one machine (a requeued or resubmitted task continues its run).
#
#   sbatch --array=1-30 scripts/slurm/sweep.sbatch CONFIG DIR [--max-steps K] [--max-seconds T]
#          [--set KEY=V1,V2,...]...
#   ondara16 summarize DIR            # once every task has ended
#   ondara16 compare DIR              # with variants or several configurations
#
# The options after DIR go to `ondara16 sweep` as they are: with --set, task
# N runs seed N of every variant, one after the other.
#
# The program is taken from $ONDARA16 when set (a relative path from the
# folder sbatch was run in), else `ondara16` on PATH.
# Slurm caps array indices (MaxArraySize, 1001 by default); with
# SEED_OFFSET=K in the environment (K decimal digits, leading zeros allowed)
# task N runs seed K + N instead.
# CONFIG and DIR, when relative, are taken from the folder sbatch was run in
# (SLURM_SUBMIT_DIR), also under `sbatch -D`, and must be on a file system
# that every node sees.
#SBATCH --job-name=ondara16-sweep
#SBATCH --ntasks=1
#SBATCH --cpus-per-task=1
#SBATCH --output=ondara16-sweep-%A_%a.out
set -euo pipefail

usage() {
  echo "usage: sbatch --array=SEEDS sweep.sbatch CONFIG DIR [--max-steps K] [--max-seconds T]" \
    "[--set KEY=V1,V2,...]..." >&2
  exit 2
}

# A whole number written in decimal digits only, of at most 10 digits after
# its leading zeros (seeds are below 2^32), printed without those zeros; any
# other text ends the task with the name of the variable and the rule. Bash
# arithmetic would read "010" as octal, fail on "08" and evaluate "2*3" or a
# variable's name, so the text is checked before it is counted with.
decimal() {
  local name=$1 text=$2
  if ! [[ $text =~ ^[0-9]+$ ]]; then
    echo "sweep.sbatch: $name='$text' is not a whole number in decimal digits" >&2
    exit 2
  fi
  text=${text#"${text%%[!0]*}"}
  if [ ${#text} -gt 10 ]; then
    echo "sweep.sbatch: $name='$2' is beyond any seed (at most 4294967295)" >&2
    exit 2
  fi
  echo "${text:-0}"
}

# A relative name as seen from the folder sbatch was run in.
from_submit_dir() {
  case $1 in
    /*) echo "$1" ;;
    *) echo "${SLURM_SUBMIT_DIR:-.}/$1" ;;
  esac
}

if [ $# -lt 2 ] || [ -z "${SLURM_ARRAY_TASK_ID:-}" ]; then
  usage
fi
config=$(from_submit_dir "$1")
dir=$(from_submit_dir "$2")
shift 2
task=$(decimal SLURM_ARRAY_TASK_ID "$SLURM_ARRAY_TASK_ID")
offset=$(decimal SEED_OFFSET "${SEED_OFFSET:-0}")
program=${ONDARA16:-ondara16}
# A program named by a relative path is found from the submit folder too.
case $program in
  /*) ;;
  */*) program=$(from_submit_dir "$program") ;;
esac
if ! command -v "$program" >/dev/null 2>&1; then
  echo "sweep.sbatch: cannot find the program '$program': put ondara16 on PATH or set ONDARA16" >&2
  exit 2
fi
# Both have at most 10 digits: the sum fits bash's integers; ondara16
# refuses a seed beyond 4294967295 itself.
seed=$((offset + task))
# One seed per task, on the one processor the task was given; the summary
# is written once, by `ondara16 summarize DIR`, after the whole array.
exec "$program" sweep --seeds "$seed" --jobs 1 --no-summary --out "$dir" "$@" "$config"

#!/bin/bash
# One task of a sweep on a Slurm cluster: array task N runs seed N of CONFIG
# into DIR/<CONFIG without extension>/seed-N/, exactly as `ondara16 sweep`
# does on one machine (a requeued or resubmitted task continues its run).
#
#   sbatch --array=1-30 scripts/slurm/sweep.sbatch CONFIG DIR [--max-steps K] [--max-seconds T]
#   ondara16 summarize DIR            # once every task has ended
#
# The program is taken from $ONDARA16 when set, else `ondara16` on PATH.
# Slurm caps array indices (MaxArraySize, 1001 by default); with
# SEED_OFFSET=K in the environment task N runs seed K + N instead.
# CONFIG and DIR are relative to the folder sbatch was run in and must be on
# a file system that every node sees.
#SBATCH --job-name=ondara16-sweep
#SBATCH --ntasks=1
#SBATCH --cpus-per-task=1
#SBATCH --output=ondara16-sweep-%A_%a.out
set -euo pipefail

if [ $# -lt 2 ] || [ -z "${SLURM_ARRAY_TASK_ID:-}" ]; then
  echo "usage: sbatch --array=SEEDS sweep.sbatch CONFIG DIR [--max-steps K] [--max-seconds T]" >&2
  exit 2
fi
config=$1
dir=$2
shift 2
program=${ONDARA16:-ondara16}
if ! command -v "$program" >/dev/null 2>&1; then
  echo "sweep.sbatch: cannot find the program '$program': put ondara16 on PATH or set ONDARA16" >&2
  exit 2
fi
seed=$(( ${SEED_OFFSET:-0} + SLURM_ARRAY_TASK_ID ))
# One seed per task, on the one processor the task was given; the summary
# is written once, by `ondara16 summarize DIR`, after the whole array.
exec "$program" sweep --seeds "$seed" --jobs 1 --no-summary --out "$dir" "$@" "$config"

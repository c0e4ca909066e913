#!/usr/bin/env bash
# A sweep on a real Slurm: starts a single-node cluster of its own (munged,
# slurmctld, slurmd from Debian's packages, every file in a temporary folder,
# ports of its own), submits scripts/slurm/sweep.sbatch as an array of 8
# seeds, waits for it, and checks that `ondara16 summarize` gives the summary
# of a local sweep of the same seeds (wall seconds aside); then an array of
# variants set with --set, whose summary and comparison are a local sweep's. The same for the
# GNU parallel command of the manual, run on this machine. Every daemon it
# started is stopped at the end, also after a failure.
#
#   slurm_sweep_test.sh ONDARA16_EXE SOURCE_DIR
#
# Exit code 77 (skipped) where a cluster cannot be started here; with
# ONDARA16_NO_SKIPS (the full test command) or CI set in the environment
# that is a failure instead.
set -euo pipefail
exe=$1
source_dir=$2
seeds=8

skip() {
  if [ -n "${ONDARA16_NO_SKIPS:-}${CI:-}" ]; then
    echo "FAIL (the full test command runs every test): $*" >&2
    exit 1
  fi
  echo "SKIPPED: $*" >&2
  exit 77
}
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

[ "$(id -u)" = 0 ] || skip "slurmd must run as root to start jobs; run the tests as root"
for tool in munged slurmctld slurmd sbatch squeue sinfo scancel scontrol runuser timeout pkill; do
  command -v "$tool" >/dev/null 2>&1 || skip "$tool is not installed (scripts/test.sh installs slurm-wlm and munge)"
done
id munge >/dev/null 2>&1 || skip "there is no munge user (the munge package creates it)"

work=$(mktemp -d)
chmod 755 "$work"
pids=()
# Every daemon runs in the foreground under timeout(1), so that it ends by
# itself even if this script is killed before it can stop it.
life=250

# Waits up to $2 tenths of a second for process $1 to end.
wait_gone() {
  local tenths=$2
  while kill -0 "$1" 2>/dev/null && [ "$tenths" -gt 0 ]; do
    sleep 0.1
    tenths=$((tenths - 1))
  done
  ! kill -0 "$1" 2>/dev/null
}

# Stops what this test started, by process id: the jobs, then the daemons
# in the reverse order of their start (TERM to their timeout(1), which passes
# it on; after 5 s KILL to it and its children), then any job process left
# in the work folder.
cleanup() {
  local status=$?
  set +e
  cd /
  if [ -n "${job:-}" ]; then scancel "${job//,/ }" 2>/dev/null; fi
  local i pid
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    pid=${pids[$i]}
    kill "$pid" 2>/dev/null
    if ! wait_gone "$pid" 50; then
      pkill -9 -P "$pid" 2>/dev/null
      kill -9 "$pid" 2>/dev/null
    fi
  done
  for proc in /proc/[0-9]*; do
    case "$(readlink "$proc/cwd" 2>/dev/null)" in
      "$work"/*) [ "${proc#/proc/}" != $$ ] && kill -9 "${proc#/proc/}" 2>/dev/null ;;
    esac
  done
  if [ "$status" != 0 ] && [ "$status" != 77 ]; then
    for log in "$work"/slurmctld.log "$work"/slurmd.log "$work"/run/*.out; do
      [ -f "$log" ] && { echo "--- $log"; tail -n 20 "$log"; }
    done
  fi
  rm -rf "$work"
  exit "$status"
}
trap cleanup EXIT

# munged as the munge user, with a key and a socket of its own.
mkdir -p "$work/munge"
head -c 1024 /dev/urandom >"$work/munge/munge.key"
chown -R munge:munge "$work/munge"
chmod 711 "$work/munge"
chmod 400 "$work/munge/munge.key"
timeout "$life" runuser -u munge -- munged --foreground --socket="$work/munge/munge.socket" \
  --key-file="$work/munge/munge.key" --pid-file="$work/munge/munged.pid" \
  --log-file="$work/munge/munged.log" --seed-file="$work/munge/munged.seed" \
  >"$work/munged.out" 2>&1 &
pids+=($!)
for _ in $(seq 100); do
  [ -S "$work/munge/munge.socket" ] && break
  sleep 0.1
done
[ -S "$work/munge/munge.socket" ] || skip "munged does not start: $(tail -n 1 "$work/munged.out" 2>/dev/null)"

# Two TCP ports that nothing listens on.
listening() {
  local hex
  hex=$(printf ':%04X ' "$1")
  grep -qi "$hex" /proc/net/tcp /proc/net/tcp6 2>/dev/null
}
free_port() {
  local port
  for _ in $(seq 100); do
    port=$((20000 + RANDOM % 40000))
    if ! listening "$port" && [ "$port" != "${1:-}" ]; then
      echo "$port"
      return
    fi
  done
  fail "no free TCP port found"
}
controller_port=$(free_port)
node_port=$(free_port "$controller_port")

host=$(hostname -s)
mkdir -p "$work/state" "$work/spool" "$work/run"
cat >"$work/slurm.conf" <<EOF
ClusterName=ondara16
SlurmctldHost=$host(127.0.0.1)
SlurmctldPort=$controller_port
SlurmdPort=$node_port
AuthType=auth/munge
AuthInfo=socket=$work/munge/munge.socket
CredType=cred/munge
SlurmUser=root
SlurmdUser=root
StateSaveLocation=$work/state
SlurmdSpoolDir=$work/spool
SlurmctldPidFile=$work/slurmctld.pid
SlurmdPidFile=$work/slurmd.pid
SlurmctldLogFile=$work/slurmctld.log
SlurmdLogFile=$work/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
SchedulerType=sched/builtin
MpiDefault=none
ReturnToService=2
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
NodeName=$host NodeAddr=127.0.0.1 CPUs=$(nproc) State=UNKNOWN
PartitionName=sweep Nodes=$host Default=YES MaxTime=INFINITE State=UP
EOF
export SLURM_CONF=$work/slurm.conf
timeout "$life" slurmctld -D -f "$SLURM_CONF" >"$work/slurmctld.out" 2>&1 &
pids+=($!)
timeout "$life" slurmd -D -f "$SLURM_CONF" >"$work/slurmd.out" 2>&1 &
pids+=($!)

# The node comes up within seconds.
for _ in $(seq 300); do
  [ "$(sinfo -h -o %t 2>/dev/null)" = idle ] && break
  sleep 0.1
done
[ "$(sinfo -h -o %t 2>/dev/null)" = idle ] ||
  skip "the single-node cluster does not come up: $(tail -n 3 "$work/slurmctld.log" "$work/slurmd.log" 2>/dev/null | tr '\n' ' ')"

cd "$work/run"
cp "$source_dir/examples/Ondara16.ini" .
# Two arrays: seeds 1 to 4 as tasks 1 to 4, and seeds 5 to 8 as tasks 1 to
# 4 with SEED_OFFSET=04 (a leading zero, as a user may write it), run in
# another working folder (sbatch -D): CONFIG and DIR are still those of the
# folder sbatch was run in.
half=$((seeds / 2))
mkdir -p "$work/elsewhere"
first=$(ONDARA16=$exe sbatch --parsable --array=1-$half --output="$work/run/slurm-%A_%a.out" \
  "$source_dir/scripts/slurm/sweep.sbatch" Ondara16.ini cluster)
second=$(ONDARA16=$exe SEED_OFFSET=0$half sbatch --parsable --array=1-$half -D "$work/elsewhere" \
  --output="$work/run/slurm-%A_%a.out" "$source_dir/scripts/slurm/sweep.sbatch" Ondara16.ini cluster)
job="${first%%;*},${second%%;*}"
for _ in $(seq 1200); do
  [ -z "$(squeue -h -j "$job" 2>/dev/null)" ] && break
  sleep 0.1
done
[ -z "$(squeue -h -j "$job" 2>/dev/null)" ] || fail "the array jobs $job did not end within 120 s"
completed=$( (scontrol show job "${first%%;*}"; scontrol show job "${second%%;*}") | grep -c 'JobState=COMPLETED' || true)
[ "$completed" = "$seeds" ] || fail "$completed of $seeds array tasks completed"
[ -z "$(ls -A "$work/elsewhere")" ] || fail "the tasks run under -D wrote into their working folder"

"$exe" summarize cluster >/dev/null || fail "summarize of the cluster's runs failed"
"$exe" sweep --seeds 1-$seeds --jobs 4 --out local Ondara16.ini >/dev/null || fail "the local sweep failed"

# The summary of runs made elsewhere is the local one, wall seconds aside
# (the sixth column of summary.csv).
same_summary() {
  cmp -s "$1/summary.json" local/summary.json || fail "$1/summary.json differs from the local sweep's"
  diff <(cut -d, -f1-5,7- "$1/summary.csv") <(cut -d, -f1-5,7- local/summary.csv) >/dev/null ||
    fail "$1/summary.csv differs from the local sweep's beyond wall seconds"
  [ "$(wc -l <"$1/summary.csv")" = $((seeds + 1)) ] || fail "$1/summary.csv does not have $seeds rows"
  for seed in $(seq "$seeds"); do
    cmp -s "$1/Ondara16/seed-$seed/log.jsonl" "local/Ondara16/seed-$seed/log.jsonl" ||
      fail "$1/Ondara16/seed-$seed/log.jsonl differs from the local sweep's"
  done
}
same_summary cluster
echo "Slurm array of $seeds seeds: summary equal to the local sweep's"

# A task of a configuration edited since the array ran is refused: it adds
# no run of other values under the name, and says which key differs.
mkdir -p edited
sed 's/^fMaximoError = 5.0;/fMaximoError = 4.5;/' Ondara16.ini >edited/Ondara16.ini
cmp -s Ondara16.ini edited/Ondara16.ini && fail "the edit of fMaximoError found nothing to edit"
edited_job=$(ONDARA16=$exe SEED_OFFSET=$seeds sbatch --parsable --array=1 \
  --output="$work/run/edited-%A_%a.out" "$source_dir/scripts/slurm/sweep.sbatch" \
  edited/Ondara16.ini cluster)
for _ in $(seq 1200); do
  [ -z "$(squeue -h -j "${edited_job%%;*}" 2>/dev/null)" ] && break
  sleep 0.1
done
scontrol show job "${edited_job%%;*}" | grep -q 'JobState=FAILED' ||
  fail "the task of the edited configuration did not fail"
grep -q "fMaximoError 5 y 4.5" "$work"/run/edited-*.out ||
  fail "the refused task does not name the key that differs: $(cat "$work"/run/edited-*.out)"
[ ! -e "cluster/Ondara16/seed-$((seeds + 1))" ] || fail "the refused task made a run folder"
echo "Slurm task of an edited configuration: refused, naming fMaximoError"

# Variants through the array: each task runs its seed of every variant
# (the script passes --set on); the summary and the comparison equal a
# local sweep's.
variants=3
variant_job=$(ONDARA16=$exe sbatch --parsable --array=1-$variants \
  --output="$work/run/slurm-%A_%a.out" "$source_dir/scripts/slurm/sweep.sbatch" Ondara16.ini \
  variants --max-steps 20000 --set iPosibIf:iPosibSet=20:80,30:70)
for _ in $(seq 1200); do
  [ -z "$(squeue -h -j "${variant_job%%;*}" 2>/dev/null)" ] && break
  sleep 0.1
done
[ -z "$(squeue -h -j "${variant_job%%;*}" 2>/dev/null)" ] ||
  fail "the variant array ${variant_job%%;*} did not end within 120 s"
"$exe" summarize variants >/dev/null || fail "summarize of the cluster's variant runs failed"
"$exe" compare variants >/dev/null || fail "compare of the cluster's variant runs failed"
status=0
"$exe" sweep --seeds 1-$variants --jobs 4 --out local-variants --max-steps 20000 \
  --set iPosibIf:iPosibSet=20:80,30:70 Ondara16.ini >/dev/null || status=$?
[ "$status" = 0 ] || [ "$status" = 3 ] || fail "the local variant sweep failed ($status)"
for name in "Ondara16+iPosibIf=20+iPosibSet=80" "Ondara16+iPosibIf=30+iPosibSet=70"; do
  for seed in $(seq "$variants"); do
    cmp -s "variants/$name/seed-$seed/log.jsonl" "local-variants/$name/seed-$seed/log.jsonl" ||
      fail "variants/$name/seed-$seed/log.jsonl differs from the local sweep's"
  done
  cmp -s "variants/$name/configuration.ini" "local-variants/$name/configuration.ini" ||
    fail "variants/$name/configuration.ini differs from the local sweep's"
done
cmp -s variants/summary.json local-variants/summary.json ||
  fail "variants/summary.json differs from the local sweep's"
cmp -s variants/compare.json local-variants/compare.json ||
  fail "variants/compare.json differs from the local sweep's"
echo "Slurm array of $variants seeds of 2 variants: summary and comparison equal to the local sweep's"

# The manual's GNU parallel command, on this machine only (no ssh).
if command -v parallel >/dev/null 2>&1; then
  parallel --will-cite -j 4 "$exe" sweep --seeds {} --jobs 1 --no-summary --out spread Ondara16.ini \
    ::: $(seq "$seeds") || fail "GNU parallel sweep failed"
  "$exe" summarize spread >/dev/null || fail "summarize of the parallel runs failed"
  same_summary spread
  echo "GNU parallel over $seeds seeds: summary equal to the local sweep's"
elif [ -n "${ONDARA16_NO_SKIPS:-}${CI:-}" ]; then
  fail "GNU parallel is not installed (scripts/test.sh installs the parallel package)"
fi

#!/bin/sh
# Runs the README's Slurm job script as written, with only its folder lines changed, on a one-node
# cluster this check starts in a temporary folder (slurmctld and slurmd on localhost with ports,
# state and spool of their own; munged with its own socket and key; no cgroups needed) and stops
# however it ends. The job array is cancelled midway and the script submitted again as the README
# says for the shards left unfinished (sbatch --array=LIST). Every input must end with exactly one
# document, byte-identical to a single run's, and the reports must give each a final line of ok or
# skipped.
# Usage: slurm.sh KESTRUNE MAKE_TEST_TIFFS README.md
set -u
KESTRUNE=$(realpath "$1")
MAKE_TIFFS=$(realpath "$2")
README=$(realpath "$3")
. "$(dirname "$0")/common.sh"

for program in slurmctld slurmd sbatch squeue scancel; do
    command -v "$program" > /dev/null || PATH="$PATH:/usr/sbin"
    command -v "$program" > /dev/null ||
        skip "Slurm is not installed (Debian package slurm-wlm; scripts/install-deps.sh test installs it)"
done
command -v munged > /dev/null && command -v mungekey > /dev/null ||
    skip "munge is not installed (Debian package munge; scripts/install-deps.sh test installs it)"
command -v jq > /dev/null || skip "jq is not installed (Debian package jq)"

work=$(mktemp -d)
cluster="$work/cluster"
stop_cluster() {
    scancel --quiet --name kestrune 2> /dev/null
    for daemon in slurmd slurmctld munged; do
        [ -s "$cluster/$daemon.pid" ] && kill -TERM "$(cat "$cluster/$daemon.pid")" 2> /dev/null
    done
    # Each daemon is given a moment to end, then ended.
    for daemon in slurmd slurmctld munged; do
        pid=$(cat "$cluster/$daemon.pid" 2> /dev/null) || continue
        for _ in $(seq 50); do kill -0 "$pid" 2> /dev/null || break; sleep 0.1; done
        kill -KILL "$pid" 2> /dev/null
    done
    rm -rf "$work"
}
trap stop_cluster EXIT
trap 'exit 1' INT TERM HUP

# The cluster: its own munge key and socket, ports picked at random, all state inside $cluster.
mkdir -p "$cluster/state" "$cluster/spool" "$cluster/munge"
chmod 700 "$cluster/munge"
mungekey --create --keyfile="$cluster/munge/key" || fail "mungekey could not make a key"
munged --force --socket="$cluster/munge/socket" --key-file="$cluster/munge/key" \
    --pid-file="$cluster/munged.pid" --log-file="$cluster/munged.log" --seed-file="$cluster/munge/seed" ||
    fail "munged did not start: $(cat "$cluster/munged.log" 2> /dev/null)"
port=$(awk 'BEGIN { srand(); print 20000 + int(rand() * 20000) }')
user=$(id -un)
cat > "$cluster/slurm.conf" <<END
ClusterName=kestrunecheck
SlurmctldHost=localhost
SlurmctldPort=$port
SlurmdPort=$((port + 1))
SlurmUser=$user
SlurmdUser=$user
AuthType=auth/munge
AuthInfo=socket=$cluster/munge/socket
StateSaveLocation=$cluster/state
SlurmdSpoolDir=$cluster/spool
SlurmctldPidFile=$cluster/slurmctld.pid
SlurmdPidFile=$cluster/slurmd.pid
SlurmctldLogFile=$cluster/slurmctld.log
SlurmdLogFile=$cluster/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
SelectType=select/cons_tres
SelectTypeParameters=CR_Core
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
MpiDefault=none
ReturnToService=2
# Four tasks of two CPUs at once, whatever this machine has: the check is about the recipe, not speed.
SlurmdParameters=config_overrides
NodeName=localhost NodeHostname=localhost CPUs=8 State=UNKNOWN
PartitionName=check Nodes=localhost Default=YES MaxTime=INFINITE State=UP
END
SLURM_CONF="$cluster/slurm.conf"
export SLURM_CONF
slurmctld -c || fail "slurmctld did not start: $(tail -5 "$cluster/slurmctld.log")"
slurmd -N localhost || fail "slurmd did not start: $(tail -5 "$cluster/slurmd.log")"
for _ in $(seq 100); do
    sinfo -h -o %T 2> /dev/null | grep -q idle && break
    sleep 0.1
done
sinfo -h -o %T | grep -q idle || fail "the cluster's node did not come up: $(tail -5 "$cluster/slurmd.log")"

mkdir -p "$work/bin" "$work/temp"
ln -s "$KESTRUNE" "$work/bin/kestrune"
PATH="$work/bin:$PATH"
TEMP="$work/temp"
SOURCE_DATE_EPOCH=1700000000
export PATH TEMP SOURCE_DATE_EPOCH
unset DISPLAY WAYLAND_DISPLAY

archive="$work/archive with space"
results="$work/results"
make_archive "$archive"
extract_recipe slurm "$archive" "$results" > "$work/convert.sh"
inputs=$(cd "$archive" && kestrune --list-inputs . | wc -l)

# wait_for JOB: until none of the job's tasks is left in the queue.
wait_for() {
    for _ in $(seq 1200); do
        [ -z "$(squeue -h -j "$1" 2> /dev/null)" ] && return 0
        sleep 0.1
    done
    fail "the job $1 did not end within two minutes"
}

cd "$work" || exit 1
job=$(sbatch --parsable convert.sh) || fail "sbatch refused the job script"
for _ in $(seq 600); do
    [ "$(find "$results" -name '*.doc' 2> /dev/null | wc -l)" -ge 40 ] && break
    sleep 0.1
done
scancel "$job"
wait_for "$job"
done_first=$(documents_below "$results" | wc -l)
[ "$done_first" -lt "$inputs" ] || fail "the job array finished before it could be cancelled"
echo "first job: cancelled with $done_first of $inputs documents"

# The shards to run again: those without a report, or whose report leaves an input unfinished.
shards=$(sed -n 's/^SHARDS=//p' convert.sh)
[ -n "$shards" ] || fail "the job script names no SHARDS= count"
rerun=
for shard in $(seq "$shards"); do
    report="$results/report-$shard.jsonl"
    if [ ! -s "$report" ] || [ -n "$(jq -rn 'reduce inputs as $l ({}; .[$l.input] = $l.status) | to_entries[] | select(.value | IN("ok", "skipped") | not) | .key' "$report")" ]; then
        rerun="$rerun${rerun:+,}$shard"
    fi
done
[ -n "$rerun" ] || fail "no shard was left unfinished by the cancel"
echo "shards run again: $rerun"
job=$(sbatch --parsable --array="$rerun" convert.sh) || fail "sbatch refused the job script the second time"
wait_for "$job"
check_archive "$archive" "$results"

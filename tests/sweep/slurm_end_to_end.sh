#!/usr/bin/env bash
# A sweep on the one-node Slurm cluster of slurm_cluster.sh: submitted as a job
# array, waited for (bounded), collected, and compared with the same sweep run
# locally, bit for bit; then a lost shard found by `status` and resubmitted.
# Exits 77 (skipped) when the cluster could not be started (not root, no Slurm).
# Usage: slurm_end_to_end.sh CLUSTER_FOLDER SCRATCH QUORVANE
set -euo pipefail
cluster=$1 scratch=$2 quorvane=$3
here=$(cd "$(dirname "$0")" && pwd)
if [ "$(id -u)" != 0 ] || [ ! -s "$cluster/slurmctld.pid" ]; then
  echo "skipped: no one-node Slurm cluster (it needs root and slurm-wlm)"
  exit 77
fi
export SLURM_CONF=$cluster/slurm.conf
rm -rf "$scratch" && mkdir -p "$scratch" && cd "$scratch"

# Waits until none of the job's tasks is queued or running (at most 120 s).
wait_for_job() {
  for _ in $(seq 600); do
    local queued
    queued=$(squeue --noheader --jobs="$1" 2>/dev/null) && [ -z "$queued" ] && return 0
    sleep 0.2
  done
  echo "FAIL: job $1 still queued after 120 s: $(squeue)"
  exit 1
}

cp "$here/plans/grid.toml" plan.toml
# A folder name with a space, quotes, a newline, a command substitution and a
# "%": the job script and sbatch's log file name must keep it as it is.
folder=$'cluster sweep\'s 100%A\n$(touch PWNED) `touch PWNED`;"'
job=$("$quorvane" sweep plan.toml --slurm --partition test --array-size 3 -o "$folder" -q)
[[ "$job" =~ ^[0-9]+$ ]] || { echo "FAIL: no job id printed: $job"; exit 1; }
wait_for_job "$job"
status=$("$quorvane" sweep status "$folder")
[[ "$status" == *"3 of 3 shards done, 0 missing"* ]] || { echo "FAIL: status after the job: $status"; exit 1; }
[ ! -e PWNED ] && [ ! -e "$folder/PWNED" ] || { echo "FAIL: a command in the folder's name ran"; exit 1; }
ls "$folder"/slurm/task-"$job"_0.out >/dev/null || { echo "FAIL: no task log in $folder/slurm: $(ls "$folder/slurm")"; exit 1; }

rc=0
"$quorvane" sweep collect "$folder" -q --no-plots || rc=$?
[ "$rc" = 1 ] || { echo "FAIL: collect exit $rc (three runs fail their checks: 1)"; exit 1; }
rc=0
"$quorvane" sweep plan.toml -o local -q --no-plots || rc=$?
[ "$rc" = 1 ] || { echo "FAIL: local sweep exit $rc"; exit 1; }
/usr/bin/python3 "$here/same_results.py" local/sweep.sqlite "$folder/sweep.sqlite" ||
  { echo "FAIL: the cluster's results differ from the local ones"; exit 1; }

# A lost shard: status names it missing, --resubmit runs it again.
rm -f "$folder"/shards/shard-1-of-3.sqlite*
rc=0
status=$("$quorvane" sweep status "$folder" --resubmit) || rc=$?
[ "$rc" = 1 ] || { echo "FAIL: status with a missing shard exit $rc, not 1"; exit 1; }
[[ "$status" == *"1      missing"*"resubmitted 1 shards: job "* ]] || { echo "FAIL: resubmit: $status"; exit 1; }
wait_for_job "$(sed -n 's/.*resubmitted 1 shards: job //p' <<<"$status")"
status=$("$quorvane" sweep status "$folder")
[[ "$status" == *"3 of 3 shards done"* ]] || { echo "FAIL: after the resubmission: $status"; exit 1; }
echo "ok: the cluster's sweep equals the local one, and a lost shard was run again"

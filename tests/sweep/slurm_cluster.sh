#!/usr/bin/env bash
# A one-node Slurm cluster (munge, slurmctld, slurmd) under one folder, for the
# tests: `start` brings it up and waits until the node is idle; `stop` cancels
# its jobs and ends the daemons by their pid files. Needs root and Debian's
# slurm-wlm and munge; without them `start` exits 77 (skipped).
# Usage: slurm_cluster.sh start|stop FOLDER
set -euo pipefail
action=$1 folder=$2
skip=77

daemons_present() {
  command -v munged >/dev/null && command -v slurmctld >/dev/null && command -v slurmd >/dev/null &&
    command -v sbatch >/dev/null && command -v sinfo >/dev/null
}

stop_pid_file() {
  local file=$1 pid
  [ -s "$file" ] || return 0
  pid=$(<"$file")
  if kill -0 "$pid" 2>/dev/null; then
    kill -TERM "$pid" 2>/dev/null || true
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$pid" 2>/dev/null || true
  fi
  rm -f "$file"
}

stop() {
  [ -d "$folder" ] || return 0
  if [ -f "$folder/slurm.conf" ] && [ -s "$folder/slurmctld.pid" ]; then
    export SLURM_CONF=$folder/slurm.conf
    scancel --quiet --partition=test 2>/dev/null || true
    for _ in $(seq 100); do
      [ -z "$(squeue --noheader 2>/dev/null)" ] && break
      sleep 0.2
    done
  fi
  stop_pid_file "$folder/slurmd.pid"
  stop_pid_file "$folder/slurmctld.pid"
  stop_pid_file "$folder/munged.pid"
}

start() {
  if [ "$(id -u)" != 0 ]; then echo "skipped: the one-node Slurm cluster needs root"; exit $skip; fi
  if ! daemons_present; then echo "skipped: slurm-wlm and munge are not installed"; exit $skip; fi
  stop
  rm -rf "$folder" && mkdir -p "$folder"/{state,spool,munge}
  folder=$(cd "$folder" && pwd)
  trap 'echo "the cluster did not start; its logs:"; tail -n 20 "$folder"/*.log 2>/dev/null; stop' ERR
  head -c 1024 /dev/urandom >"$folder/munge/munge.key"
  chmod 0700 "$folder/munge" && chmod 0400 "$folder/munge/munge.key"
  munged --key-file "$folder/munge/munge.key" --socket "$folder/munge/munge.socket" \
    --pid-file "$folder/munged.pid" --seed-file "$folder/munge/munge.seed" --log-file "$folder/munged.log" --force
  local host ctld_port
  host=$(hostname -s)
  # Ports of their own, away from a cluster the machine may run.
  ctld_port=$((20000 + RANDOM % 20000))
  cat >"$folder/slurm.conf" <<CONF
ClusterName=quorvanetest
SlurmctldHost=$host
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
AuthInfo=socket=$folder/munge/munge.socket
CredType=cred/munge
SlurmctldPort=$ctld_port
SlurmdPort=$((ctld_port + 1))
StateSaveLocation=$folder/state
SlurmdSpoolDir=$folder/spool
SlurmctldPidFile=$folder/slurmctld.pid
SlurmdPidFile=$folder/slurmd.pid
SlurmctldLogFile=$folder/slurmctld.log
SlurmdLogFile=$folder/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
SelectType=select/cons_tres
SelectTypeParameters=CR_Core
ReturnToService=2
MpiDefault=none
JobCompType=jobcomp/none
AccountingStorageType=accounting_storage/none
SchedulerType=sched/backfill
NodeName=$host CPUs=$(nproc) State=UNKNOWN
PartitionName=test Nodes=ALL Default=YES MaxTime=INFINITE State=UP
CONF
  export SLURM_CONF=$folder/slurm.conf
  slurmctld -f "$SLURM_CONF"
  slurmd -f "$SLURM_CONF"
  for _ in $(seq 60); do
    if [ "$(sinfo --noheader --format=%t 2>/dev/null)" = idle ]; then
      trap - ERR
      echo "one-node cluster up: SLURM_CONF=$SLURM_CONF"
      return 0
    fi
    sleep 0.5
  done
  echo "the node did not become idle within 30 s: $(sinfo 2>&1)"
  false
}

case $action in
  start) start ;;
  stop) stop ;;
  *) echo "usage: $0 start|stop FOLDER" >&2; exit 2 ;;
esac

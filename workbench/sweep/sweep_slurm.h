// A sweep on a Slurm cluster: a job script whose array tasks each run one
// shard (`quorvane sweep PLAN --shard i/N`), submitted with sbatch; the state
// of the shards, and a resubmission of the missing ones. sbatch and squeue
// are found in PATH and run with an argument vector, never through a shell.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "write_rollback.h"

namespace quorvane::workbench {

constexpr double kDefaultQueueTimeout = 60.0;  // [s] sbatch or squeue may take before it is killed

struct SlurmSubmission {
  std::filesystem::path folder;                 // the sweep's folder (plan copy inside)
  int shards = 1;                               // array tasks
  std::string partition;                        // empty: the cluster's default
  int cpus_per_task = 1;                        // workers per shard
  std::vector<std::string> tool_arguments;      // further options for every shard (e.g. --call-timeout)
  double queue_timeout = kDefaultQueueTimeout;  // [s]
};

// Writes the job script and submits the whole array; returns the job id. What it writes is noted
// in `rollback` first, which is kept once sbatch has taken the job: a failed sbatch (exit code,
// signal or timeout) throws with what sbatch printed, and the rollback removes the files.
std::string submit_sweep(const SlurmSubmission& submission, WriteRollback& rollback);

// Prints done, running and missing shards (with their failed runs); with
// `resubmit`, submits the missing ones again. Returns true when every shard is done. Throws,
// before anything is resubmitted, when squeue cannot be asked. An squeue or sbatch not done
// within `queue_timeout` [s] is killed, and an error.
bool sweep_status(const std::filesystem::path& folder, bool resubmit, double queue_timeout);

// Throws std::invalid_argument when Slurm could not name the tasks' log files in this folder.
void check_slurm_folder(const std::filesystem::path& folder);

// `text` as one word for sh: in single quotes, with ', $ and ` each outside them, escaped ('\'').
std::string shell_word(const std::string& text);

// Absolute path of a program named without a "/", found in PATH; throws when there is none.
std::string find_program(const std::string& name);

}  // namespace quorvane::workbench

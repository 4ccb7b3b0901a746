// The runs of a sweep in worker processes, one run at a time each: a library
// that crashes, exits or hangs inside simuser ends its worker (the run guard
// reports it there) and costs that run only; a new worker takes the next.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quorvane::sweep_workers {

struct Job {
  std::int64_t index = 0;  // of the run in the plan
};

struct JobResult {
  Job job;
  bool delivered = false;    // false: the worker ended without a result
  std::string line;          // the worker's result (delivered)
  std::string error;         // why not (not delivered): the worker's last words
  bool interrupted = false;  // not delivered because the worker was ended from outside (SIGKILL, SIGTERM, ...)
};

// Runs in a worker: the result of one job as one line of text (no newline).
using Work = std::function<std::string(const Job&)>;

// Runs `jobs` on `workers` processes (forked from this one, which must not
// have started threads). Each worker has a private $TMPDIR (its library
// copies), removed when it ends, however it ends. `on_result` is called in this process as each run
// ends; `on_tick` after each
// batch of results (at least every 200 ms): where they are committed.
void run_jobs(int workers, const std::vector<Job>& jobs, const Work& work,
              const std::function<void(const JobResult&)>& on_result, const std::function<void()>& on_tick);

// The next job to run, or none when all are handed out: jobs made as they are
// needed, so that a sweep's memory does not grow with its runs.
using JobSource = std::function<std::optional<Job>()>;
void run_jobs(int workers, const JobSource& next_job, const Work& work,
              const std::function<void(const JobResult&)>& on_result, const std::function<void()>& on_tick);

}  // namespace quorvane::sweep_workers

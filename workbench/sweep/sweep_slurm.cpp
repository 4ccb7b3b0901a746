#include "sweep_slurm.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string_view>

#include "child_processes.h"
#include "number_format.h"
#include "plan.h"
#include "program_folder.h"
#include "store.h"
#include "sweep_options.h"
#include "sweep_folder.h"
#include "run_rows.h"
#include "sweep_run.h"

extern char** environ;

namespace quorvane::workbench {
namespace fs = std::filesystem;
namespace {

constexpr const char* kSlurmJobName = "quorvane-sweep";  // every task of every sweep's array

constexpr int kPollMilliseconds = 20;  // [ms] between looks at a Slurm command that is still running

struct ProgramResult {
  std::string name;  // the program's, as found in PATH
  int status = -1;
  bool killed = false;  // by a signal, or on the timeout
  std::string ending;   // "failed (exit code 1)", "was killed by signal 9 (Killed)", "did not end within ..."
  std::string output;   // stdout and stderr together
};

std::string trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ' || text.back() == '\r')) text.pop_back();
  return text;
}

// "sbatch failed (exit code 1): what it printed", for a message.
std::string told(const ProgramResult& r) {
  const std::string output = trimmed(r.output);
  return r.name + " " + r.ending + ": " + (output.empty() ? "it printed nothing" : output);
}

// Runs a Slurm command with its output (stdout and stderr) read back; one that has not ended
// `timeout` [s] after it started is killed with what it started (its own process group).
// Throws when it cannot be started.
ProgramResult run_program(const std::vector<std::string>& arguments, double timeout) {
  const std::string& name = arguments.front();
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("cannot start " + name + ": " + std::strerror(errno));
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, out[1], 2);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attributes, 0);
  std::vector<char*> argv;
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, name.c_str(), &actions, &attributes, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  close(out[1]);
  if (spawned != 0) {
    close(out[0]);
    throw std::runtime_error("cannot start " + name + ": " + std::strerror(spawned));
  }
  cleanup::ScopedChildProcess registered(pid);  // a signal that ends this process ends it too
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout);
  ProgramResult result;
  result.name = fs::path(name).filename().string();
  int status = 0;
  bool ended = false;
  bool reading = true;
  while (reading || !ended) {
    if (!ended && waitpid(pid, &status, WNOHANG) == pid) ended = true;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0 && ended) reading = false;  // it has ended; what it left running keeps writing
    if (left.count() <= 0 && !ended) {
      kill(-pid, SIGKILL);
      while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
      registered.release();
      close(out[0]);
      result.status = 128 + SIGKILL;
      result.killed = true;
      result.ending =
          "did not end within " + trace::format_double_decimal(timeout) + " s (--queue-timeout) and was killed";
      return result;
    }
    if (!reading) {
      // Its output is closed: wait for it to end, a little at a time.
      poll(nullptr, 0, static_cast<int>(std::min<std::int64_t>(left.count(), kPollMilliseconds)));
      continue;
    }
    // Once it has ended, only what is already in the pipe: whatever it left running may hold the pipe open.
    pollfd ready{out[0], POLLIN, 0};
    const int wait_ms = ended ? 0 : static_cast<int>(std::min<std::int64_t>(left.count(), kPollMilliseconds));
    const int events = poll(&ready, 1, wait_ms);
    if (events < 0 && errno == EINTR) continue;
    if (events == 0) {
      if (ended) reading = false;
      continue;
    }
    char buffer[4096];
    const ssize_t n = read(out[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      reading = false;
    } else {
      result.output.append(buffer, static_cast<std::size_t>(n));
    }
  }
  registered.release();
  close(out[0]);
  if (WIFSIGNALED(status)) {
    result.status = 128 + WTERMSIG(status);
    result.killed = true;
    result.ending =
        "was killed by signal " + std::to_string(WTERMSIG(status)) + " (" + strsignal(WTERMSIG(status)) + ")";
  } else {
    result.status = WEXITSTATUS(status);
    result.ending =
        (result.status == 0 ? "ended (exit code " : "failed (exit code ") + std::to_string(result.status) + ")";
  }
  return result;
}

fs::path job_record(const SweepFolder& folder) { return folder.slurm() / "job.json"; }
fs::path job_script(const SweepFolder& folder) { return folder.slurm() / "job.sh"; }

// Slurm expands %-patterns in a file name (%% is a "%"), and a backslash anywhere turns that off.
std::string slurm_file_pattern(const std::string& path) {
  std::string pattern;
  for (char c : path) pattern += c == '%' ? std::string("%%") : std::string(1, c);
  return pattern;
}

// Submits the job script as the array tasks `array` ("0-7", "2,5"); throws, saying what sbatch
// printed, unless sbatch ends within `timeout` [s] and accepts the job.
ProgramResult run_sbatch(const SweepFolder& folder, const nlohmann::json& job, const std::string& array,
                         double timeout) {
  check_slurm_folder(folder.root());
  std::vector<std::string> arguments = {
      find_program("sbatch"),
      "--parsable",
      "--job-name=" + std::string(kSlurmJobName),
      "--array=" + array,
      "--cpus-per-task=" + std::to_string(job["cpus_per_task"].get<int>()),
      "--output=" + slurm_file_pattern(fs::absolute(folder.slurm()).string()) + "/task-%A_%a.out"};
  if (!job["partition"].get<std::string>().empty())
    arguments.push_back("--partition=" + job["partition"].get<std::string>());
  arguments.push_back(job_script(folder).string());
  ProgramResult r = run_program(arguments, timeout);
  if (r.status == 0) return r;
  std::string message = told(r);
  // Ended from outside, it may have reached the controller before it was stopped.
  if (r.killed) {
    message += " (if squeue shows a job named " + std::string(kSlurmJobName) + " from it, scancel that job)";
  }
  throw std::runtime_error(message);
}

// sbatch --parsable prints "id" or "id;cluster".
std::string job_id(const ProgramResult& sbatch) {
  const std::string line = trimmed(sbatch.output);
  const std::string id = line.substr(0, line.find(';'));
  if (id.empty() || id.find_first_not_of("0123456789") != std::string::npos) {
    throw std::runtime_error("sbatch took the job (exit code 0) but printed no job id: '" + line +
                             "': squeue may show the job; no job record is written");
  }
  return id;
}

// A whole decimal number, or nothing.
std::optional<int> whole_number(std::string_view text) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

// The array task indexes of one line of `squeue --array --format=%i` ("17_3", or "17_[0-4,7%2]"
// where tasks are still combined) that belongs to one of `job_ids`; false when the line is not of that form.
bool read_queue_line(const std::string& line, const std::set<std::string>& job_ids, std::set<int>& shards) {
  const std::size_t bar = line.find('_');
  if (bar == std::string::npos) return true;  // not an array task: no job of a sweep
  if (job_ids.count(line.substr(0, bar)) == 0) return true;
  std::string_view tasks = std::string_view(line).substr(bar + 1);
  if (const std::optional<int> task = whole_number(tasks)) {
    shards.insert(*task);
    return true;
  }
  if (tasks.size() < 2 || tasks.front() != '[' || tasks.back() != ']') return false;
  tasks = tasks.substr(1, tasks.size() - 2);
  tasks = tasks.substr(0, tasks.find('%'));  // "%N": at most N at once
  while (!tasks.empty()) {
    const std::string_view range = tasks.substr(0, tasks.find(','));
    tasks.remove_prefix(std::min(tasks.size(), range.size() + 1));
    const std::size_t dash = range.find('-');
    const std::optional<int> first = whole_number(range.substr(0, dash));
    const std::optional<int> last = dash == std::string_view::npos ? first : whole_number(range.substr(dash + 1));
    if (!first || !last || *last < *first || *last - *first > 1000000) return false;
    for (int i = *first; i <= *last; ++i) shards.insert(i);
  }
  return true;
}

// Array tasks of these jobs still pending or running, by shard. A queue that cannot be asked is an
// error: taking its silence for "nothing queued" would run queued shards twice.
std::set<int> queued_shards(const std::vector<std::string>& job_ids, double timeout) {
  const std::string squeue = find_program("squeue");
  // By name, not --jobs: asked for one job that has left the controller's memory, squeue fails.
  const ProgramResult r =
      run_program({squeue, "--noheader", "--array", "--format=%i", "--name=" + std::string(kSlurmJobName)}, timeout);
  if (r.status != 0) {
    throw std::runtime_error("cannot tell which shards are queued: " + told(r));
  }
  const std::set<std::string> ids(job_ids.begin(), job_ids.end());
  std::set<int> shards;
  std::istringstream lines(r.output);
  for (std::string line; std::getline(lines, line);) {
    line = trimmed(line);
    while (!line.empty() && line.front() == ' ') line.erase(0, 1);
    if (!read_queue_line(line, ids, shards)) {
      throw std::runtime_error("cannot tell which shards are queued: squeue printed '" + line + "'");
    }
  }
  return shards;
}

}  // namespace

std::string shell_word(const std::string& text) {
  std::string word = "'";
  for (char c : text) {
    // A quote cannot be in single quotes; "$" and "`" could, but stand outside them too, escaped,
    // so that no reader (shellcheck among them) takes them for an expansion meant to happen.
    if (c == '\'' || c == '$' || c == '`') {
      word += std::string("'\\") + c + "'";
    } else {
      word += c;
    }
  }
  return word + "'";
}

void check_slurm_folder(const fs::path& folder) {
  if (fs::absolute(folder).string().find('\\') != std::string::npos) {
    throw std::invalid_argument("--slurm: the sweep's folder " + folder.string() +
                                " has a backslash in its path, which Slurm cannot keep in the tasks' log file "
                                "names: give another --output");
  }
}

std::string find_program(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::istringstream folders(path != nullptr ? path : "");
  for (std::string folder; std::getline(folders, folder, ':');) {
    const fs::path candidate = fs::path(folder.empty() ? "." : folder) / name;
    if (access(candidate.c_str(), X_OK) == 0 && fs::is_regular_file(candidate)) return fs::absolute(candidate).string();
  }
  throw std::runtime_error(name + " is not in PATH: is this a Slurm submission host?");
}

std::string submit_sweep(const SlurmSubmission& s, WriteRollback& rollback) {
  const SweepFolder folder(s.folder);
  rollback.before_writing(folder.slurm());
  fs::create_directories(folder.slurm());
  const std::string tool = loader::program_path().string();
  if (tool.empty()) throw std::runtime_error("cannot tell where this program is, for the Slurm job to run it");
  // Paths as single-quoted words in assignments, and nowhere else: no character of a path is code.
  std::string script =
      "#!/bin/sh\n# One array task per shard of a quorvane sweep (written by quorvane sweep --slurm).\n";
  script += "set -eu\n";
  script += "tool=" + shell_word(tool) + "\n";
  script += "plan=" + shell_word(fs::absolute(folder.plan_copy()).string()) + "\n";
  script += "folder=" + shell_word(fs::absolute(folder.root()).string()) + "\n";
  script += ": \"${SLURM_ARRAY_TASK_ID:?is not set: this script runs as a task of a Slurm job array}\"\n";
  script += "exec \"$tool\" sweep \"$plan\" --output \"$folder\" --shard \"$SLURM_ARRAY_TASK_ID/" +
            std::to_string(s.shards) + "\" -j \"${SLURM_CPUS_PER_TASK:-1}\" --quiet";
  for (const std::string& a : s.tool_arguments) script += " " + shell_word(a);
  rollback.before_writing(job_script(folder));
  write_whole_file(job_script(folder), script + "\n");
  fs::permissions(job_script(folder), fs::perms::owner_exec, fs::perm_options::add);
  nlohmann::json job = {{"shards", s.shards},
                        {"partition", s.partition},
                        {"cpus_per_task", s.cpus_per_task},
                        {"job_ids", nlohmann::json::array()}};
  const ProgramResult sbatch = run_sbatch(folder, job, "0-" + std::to_string(s.shards - 1), s.queue_timeout);
  rollback.keep();  // the job is Slurm's now, and its tasks need these files
  const std::string id = job_id(sbatch);
  job["job_ids"].push_back(id);
  write_whole_file(job_record(folder), job.dump(2) + "\n");
  return id;
}

bool sweep_status(const fs::path& root, bool resubmit, double queue_timeout) {
  const SweepFolder folder(root);
  folder.require_existing();
  std::ifstream in(job_record(folder));
  if (!in) {
    throw std::runtime_error("no Slurm job was submitted for " + root.string() + " (no " + job_record(folder).string() +
                             ")");
  }
  nlohmann::json job = nlohmann::json::parse(in, nullptr, false);
  if (job.is_discarded() || !job.contains("shards") || !job.contains("job_ids")) {
    throw std::runtime_error(job_record(folder).string() + " is not a job record of quorvane sweep");
  }
  in.close();
  const int shards = job["shards"].is_number_integer() ? job["shards"].get<int>() : 0;
  if (shards < 1) throw std::runtime_error(job_record(folder).string() + " is not a job record of quorvane sweep");
  const sweep::Plan plan = sweep::read_plan(folder.plan_copy().string(), run_option_info);
  const std::set<int> queued = queued_shards(job["job_ids"].get<std::vector<std::string>>(), queue_timeout);
  std::vector<int> missing;
  int done = 0;
  std::printf("%-6s %-8s %10s %10s\n", "shard", "state", "runs", "failed");
  for (int i = 0; i < shards; ++i) {
    const auto expected = static_cast<std::int64_t>(shard_runs(plan.run_count(), Shard{i, shards}).size());
    const fs::path store = folder.shard_store(i, shards);
    sweep::StoreCounts counts;
    if (fs::exists(store)) counts = sweep::count_runs(store.string());
    const char* state = counts.runs >= expected ? "done" : queued.count(i) != 0 ? "queued" : "missing";
    if (counts.runs >= expected) ++done;
    if (std::string(state) == "missing") missing.push_back(i);
    std::printf("%-6d %-8s %4lld/%-5lld %10lld\n", i, state, static_cast<long long>(counts.runs),
                static_cast<long long>(expected), static_cast<long long>(counts.not_passed));
  }
  std::printf("%d of %d shards done, %zu missing, %zu queued\n", done, shards, missing.size(), queued.size());
  if (resubmit && !missing.empty()) {
    std::string array;
    for (int i : missing) array += (array.empty() ? "" : ",") + std::to_string(i);
    const std::string id = job_id(run_sbatch(folder, job, array, queue_timeout));
    job["job_ids"].push_back(id);
    write_whole_file(job_record(folder), job.dump(2) + "\n");
    std::printf("resubmitted %zu shards: job %s\n", missing.size(), id.c_str());
  }
  return done == shards;
}

}  // namespace quorvane::workbench

#include "sweep_workers.h"

#include <fcntl.h>
#include <malloc.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <stdexcept>

#include "removal_list.h"

namespace quorvane::sweep_workers {
namespace {

constexpr std::size_t kKeptErrorText = 4096;  // [bytes] of a worker's stderr kept for a report
constexpr int kTickMilliseconds = 200;
constexpr int kKeptAllocation = 256 << 20;  // [bytes]

struct Worker {
  pid_t pid = -1;
  std::string temporary;  // the worker's $TMPDIR: its private library copies
  int channel = -1;       // socket: jobs in, results out
  int errors = -1;        // the worker's stderr
  bool busy = false;
  Job job;
  std::string received;  // result text not yet ended by a newline
  std::string stderr_text;
};

bool send_all(int fd, const std::string& text) {
  std::size_t sent = 0;
  while (sent < text.size()) {
    const ssize_t n = send(fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    sent += static_cast<std::size_t>(n);
  }
  return true;
}

// The worker's side: one job per line in, one result per line out, until the channel closes.
[[noreturn]] void serve(int channel, const Work& work) {
  std::string pending;
  char buffer[256];
  for (;;) {
    const std::size_t end = pending.find('\n');
    if (end == std::string::npos) {
      const ssize_t n = read(channel, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) _exit(0);
      pending.append(buffer, static_cast<std::size_t>(n));
      continue;
    }
    Job job;
    long long index = 0;
    if (std::sscanf(pending.c_str(), "%lld", &index) != 1) _exit(2);
    pending.erase(0, end + 1);
    job.index = index;
    if (!send_all(channel, work(job) + "\n")) _exit(0);
  }
}

// A fresh folder for a worker's temporary files, under this process's $TMPDIR.
std::string make_temporary_folder() {
  std::string name = (std::filesystem::temp_directory_path() / "quorvane_worker_XXXXXX").string();
  if (mkdtemp(name.data()) == nullptr) {
    throw std::runtime_error("cannot start a sweep worker: cannot make its temporary folder " + name + ": " +
                             std::strerror(errno));
  }
  return name;
}

Worker start_worker(const Work& work, const std::vector<Worker>& others) {
  const std::string temporary = make_temporary_folder();
  int channel[2];
  int errors[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, channel) != 0) {
    const int error = errno;
    rmdir(temporary.c_str());
    throw std::runtime_error(std::string("cannot start a sweep worker: ") + std::strerror(error));
  }
  if (pipe2(errors, O_CLOEXEC) != 0) {
    const int error = errno;
    close(channel[0]);
    close(channel[1]);
    rmdir(temporary.c_str());
    throw std::runtime_error(std::string("cannot start a sweep worker: ") + std::strerror(error));
  }
  std::fflush(stdout);
  std::fflush(stderr);
  const pid_t pid = fork();
  if (pid < 0) {
    const int error = errno;
    for (int fd : {channel[0], channel[1], errors[0], errors[1]}) close(fd);
    rmdir(temporary.c_str());
    throw std::runtime_error(std::string("cannot start a sweep worker: ") + std::strerror(error));
  }
  if (pid == 0) {
    // A worker dies with the sweep, which then loses only the runs in flight.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() == 1) _exit(0);
    for (const Worker& w : others) {
      if (w.channel >= 0) close(w.channel);
      if (w.errors >= 0) close(w.errors);
    }
    close(channel[0]);
    close(errors[0]);
    dup2(errors[1], STDERR_FILENO);
    // A run's analysis window (megabytes) is allocated and freed once per run: kept
    // by the allocator, the next run reuses its pages instead of faulting in fresh ones.
    mallopt(M_MMAP_THRESHOLD, kKeptAllocation);
    mallopt(M_TRIM_THRESHOLD, kKeptAllocation);
    const int null = open("/dev/null", O_RDWR);
    if (null >= 0) {
      dup2(null, STDIN_FILENO);
      dup2(null, STDOUT_FILENO);
    }
    // Its library copies go into its own folder: removed by this worker when a
    // signal ends it, and by the sweep when it is killed outright.
    setenv("TMPDIR", temporary.c_str(), 1);
    const cleanup::ScopedRemoval own_folder(temporary);
    serve(channel[1], work);
  }
  close(channel[1]);
  close(errors[1]);
  Worker w;
  w.temporary = temporary;
  w.pid = pid;
  w.channel = channel[0];
  w.errors = errors[0];
  return w;
}

struct WorkerEnd {
  std::string how;
  bool interrupted = false;  // by a signal from outside: nothing the run did
};

// Signals that end a process from outside (a user, a scheduler, the OOM killer).
bool ends_from_outside(int signal_number) {
  return signal_number == SIGKILL || signal_number == SIGTERM || signal_number == SIGINT || signal_number == SIGHUP;
}

// Ends a worker's pipes, waits for it and removes its temporary folder; says how it ended.
WorkerEnd stop_worker(Worker& w) {
  close(w.channel);
  close(w.errors);
  int status = 0;
  while (waitpid(w.pid, &status, 0) < 0 && errno == EINTR) {
  }
  std::error_code ec;
  std::filesystem::remove_all(w.temporary, ec);
  w.pid = -1;
  w.channel = w.errors = -1;
  if (WIFSIGNALED(status)) {
    const int signal_number = WTERMSIG(status);
    const char* name = strsignal(signal_number);
    return {"the worker process was ended by signal " + std::to_string(signal_number) + " (" +
                (name != nullptr ? name : "unknown") + ")",
            ends_from_outside(signal_number)};
  }
  // The run guard ends a worker on SIGINT, SIGTERM or SIGHUP with 128 + the signal.
  const int code = WEXITSTATUS(status);
  return {"the worker process ended with exit code " + std::to_string(code),
          code > 128 && ends_from_outside(code - 128)};
}

// The last line a worker wrote to stderr, without the program's prefix.
std::string last_words(const std::string& text, const std::string& fallback) {
  std::string t = text;
  while (!t.empty() && (t.back() == '\n' || t.back() == ' ')) t.pop_back();
  const std::size_t line = t.rfind('\n');
  if (line != std::string::npos) t.erase(0, line + 1);
  for (const char* prefix : {"quorvane: error: ", "quorvane: "}) {
    if (t.rfind(prefix, 0) == 0) t.erase(0, std::strlen(prefix));
  }
  return t.empty() ? fallback : t;
}

}  // namespace

void run_jobs(int workers, const std::vector<Job>& jobs, const Work& work,
              const std::function<void(const JobResult&)>& on_result, const std::function<void()>& on_tick) {
  std::size_t given = 0;
  run_jobs(
      workers,
      [&]() -> std::optional<Job> { return given < jobs.size() ? std::optional<Job>(jobs[given++]) : std::nullopt; },
      work, on_result, on_tick);
}

void run_jobs(int workers, const JobSource& next_job, const Work& work,
              const std::function<void(const JobResult&)>& on_result, const std::function<void()>& on_tick) {
  std::optional<Job> next = next_job();
  std::size_t in_flight = 0;
  auto dispatch = [&](Worker& w) {
    if (w.busy || !next || w.pid < 0) return;
    w.job = *next;
    next = next_job();
    ++in_flight;
    w.busy = true;
    w.stderr_text.clear();
    send_all(w.channel, std::to_string(w.job.index) + "\n");
  };
  // As many workers as there are jobs for, up to `workers`.
  std::vector<Worker> pool;
  while (next && pool.size() < static_cast<std::size_t>(std::max(1, workers))) {
    pool.push_back(start_worker(work, pool));
    dispatch(pool.back());
  }
  while (in_flight > 0 || next) {
    for (Worker& w : pool) dispatch(w);
    std::vector<pollfd> fds;
    for (const Worker& w : pool) {
      fds.push_back({w.channel, POLLIN, 0});
      fds.push_back({w.errors, POLLIN, 0});
    }
    const int ready = poll(fds.data(), fds.size(), kTickMilliseconds);
    if (ready < 0 && errno != EINTR) throw std::runtime_error(std::string("poll: ") + std::strerror(errno));
    for (std::size_t i = 0; i < pool.size(); ++i) {
      Worker& w = pool[i];
      char buffer[65536];
      if ((fds[2 * i + 1].revents & (POLLIN | POLLHUP)) != 0) {
        const ssize_t n = read(w.errors, buffer, sizeof buffer);
        if (n > 0) {
          w.stderr_text.append(buffer, static_cast<std::size_t>(n));
          if (w.stderr_text.size() > kKeptErrorText) w.stderr_text.erase(0, w.stderr_text.size() - kKeptErrorText);
        }
      }
      if ((fds[2 * i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
      const ssize_t n = read(w.channel, buffer, sizeof buffer);
      if (n > 0) {
        w.received.append(buffer, static_cast<std::size_t>(n));
        std::size_t end;
        while ((end = w.received.find('\n')) != std::string::npos) {
          JobResult r{w.job, true, w.received.substr(0, end), ""};
          w.received.erase(0, end + 1);
          if (!w.busy) continue;  // a line more than one result: its job is answered already
          w.busy = false;
          --in_flight;
          on_result(r);
          dispatch(w);
        }
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      // The worker ended: its job (if any) is lost, with the worker's last words.
      for (;;) {
        const ssize_t rest = read(w.errors, buffer, sizeof buffer);
        if (rest <= 0) break;
        w.stderr_text.append(buffer, static_cast<std::size_t>(rest));
      }
      const WorkerEnd end = stop_worker(w);
      if (w.busy) {
        --in_flight;
        // Killed from outside, its last words are not the run's: say what ended it.
        on_result({w.job, false, "", end.interrupted ? end.how : last_words(w.stderr_text, end.how), end.interrupted});
      }
      w = next ? start_worker(work, pool) : Worker{};
    }
    // Workers that ended and were not replaced leave the pool.
    pool.erase(std::remove_if(pool.begin(), pool.end(), [](const Worker& w) { return w.pid < 0; }), pool.end());
    if (pool.empty() && next) pool.push_back(start_worker(work, pool));
    on_tick();
  }
  for (Worker& w : pool) stop_worker(w);
}

}  // namespace quorvane::sweep_workers

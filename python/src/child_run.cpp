/*
 * Forks the process, runs a work function in the child and brings its text back over a pipe. The
 * first byte of the report tells a result from an error; the parent reads to the end of the pipe,
 * reaps the child and only then returns the text or throws the matching exception. While waiting
 * it gives up the GIL and takes it back between polls to run Python's signal handlers. If one
 * raises, it forwards SIGINT to the child.
 */
#include "child_run.h"

#include <fcntl.h>
#include <poll.h>
#include <pybind11/pybind11.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "run_guard.h"

namespace quorvane::python {
namespace py = pybind11;

namespace {

constexpr int kPollMilliseconds = 100;  // how soon Ctrl-C is seen [ms]

// A pipe may take fewer bytes than asked, so each pass goes on from where the last write stopped.
// A write interrupted by a signal is retried.
bool write_all(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// In the child: runs the work and reports "r<result>", "v<message>" (bad
// options) or "e<message>"; never returns into the interpreter.
[[noreturn]] void serve(int fd, const std::function<std::string()>& work) {
  prctl(PR_SET_PDEATHSIG, SIGTERM);
  // The tool's handling of SIGINT, SIGTERM and SIGHUP, in place of the interpreter's.
  loader::arm_run_guard();
  std::string report;
  int status = 0;
  try {
    report = "r" + work();
  } catch (const std::invalid_argument& error) {
    report = std::string("v") + error.what();
    status = 2;
  } catch (const std::exception& error) {
    report = std::string("e") + error.what();
    status = 2;
  }
  // _exit skips the stdio flush, along with the exit handlers and static destructors inherited
  // from the interpreter, so the output is flushed by hand.
  std::fflush(stdout);
  std::fflush(stderr);
  _exit(write_all(fd, report) ? status : 2);
}

std::string ended_how(int status) {
  if (WIFSIGNALED(status)) {
    const char* name = strsignal(WTERMSIG(status));
    return "the run's process was ended by signal " + std::to_string(WTERMSIG(status)) + " (" +
           (name != nullptr ? name : "unknown") + ")";
  }
  return "the run's process ended with exit code " + std::to_string(WEXITSTATUS(status)) + " without a result";
}

}  // namespace

std::string run_in_child(const std::function<std::string()>& work) {
  int channel[2];
  if (pipe2(channel, O_CLOEXEC) != 0) throw RunFailed(std::string("cannot start the run: ") + std::strerror(errno));
  // Text still buffered here would be copied by fork and printed by both processes.
  std::fflush(stdout);
  std::fflush(stderr);
  const pid_t pid = fork();
  if (pid < 0) {
    // Saved first, since close may overwrite errno.
    const int error = errno;
    close(channel[0]);
    close(channel[1]);
    throw RunFailed(std::string("cannot start the run: ") + std::strerror(error));
  }
  if (pid == 0) {
    close(channel[0]);
    serve(channel[1], work);
  }
  // While the parent kept its own write end open, read would never report the end of the pipe.
  close(channel[1]);
  std::string report;
  bool interrupted = false;
  {
    py::gil_scoped_release released;
    char buffer[4096];
    for (;;) {
      pollfd waiting{channel[0], POLLIN, 0};
      const int ready = poll(&waiting, 1, kPollMilliseconds);
      if (ready > 0) {
        const ssize_t n = read(channel[0], buffer, sizeof buffer);
        if (n > 0) {
          report.append(buffer, static_cast<std::size_t>(n));
          continue;
        }
        if (n == 0 || errno != EINTR) break;  // the child is done (or gone)
      }
      py::gil_scoped_acquire held;
      if (PyErr_CheckSignals() != 0) {
        interrupted = true;
        break;
      }
    }
  }
  close(channel[0]);
  if (interrupted) kill(pid, SIGINT);
  int status = 0;
  {
    py::gil_scoped_release released;
    // The child is reaped after an interrupt too, so it does not stay behind as a zombie.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }
  if (interrupted) throw py::error_already_set();
  // A successful run with an empty result still sends its "r", so an empty report means the child
  // ended without reporting.
  if (report.empty()) throw RunFailed(ended_how(status));
  const std::string text = report.substr(1);
  if (report[0] == 'r') return text;
  if (report[0] == 'v') throw py::value_error(text);
  throw RunFailed(text);
}

}  // namespace quorvane::python

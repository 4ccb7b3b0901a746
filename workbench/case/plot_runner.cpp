/*
 * Runs Python plot scripts as child processes, either in one blocking call or through a
 * PlotProcess that is started early and told later to draw. On POSIX the constructor spawns the
 * script with a socket as its standard input, start_drawing sends the go message, and finish waits
 * and reports; destruction without finish kills the child. On Windows the whole script runs inside
 * start_drawing. The socket and process id are set to -1 once used up, which keeps a later call
 * from closing or reaping them twice.
 */
#include "plot_runner.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "program_folder.h"
#include "removal_list.h"

#if defined(_WIN32)
#  define WIN32_LEAN_AND_MEAN
#  include <process.h>
#  include <windows.h>
#else
#  include <errno.h>
#  include <signal.h>
#  include <spawn.h>
#  include <sys/socket.h>
#  include <sys/wait.h>
#  include <unistd.h>
extern char** environ;
#endif

namespace quorvane::workbench {
namespace fs = std::filesystem;
namespace {

#if defined(_WIN32)
// One argument as the C runtime splits a command line: quoted, with the
// backslashes before a quote doubled.
std::string quoted(const std::string& argument) {
  std::string out = "\"";
  std::size_t backslashes = 0;
  for (const char c : argument) {
    if (c == '\\') {
      ++backslashes;
    } else if (c == '"') {
      out.append(2 * backslashes + 1, '\\');
      backslashes = 0;
    } else {
      backslashes = 0;
    }
    out += c;
  }
  // The closing run is already in the text once; this second copy doubles it, so that a path
  // ending in one backslash does not escape the closing quote.
  out.append(backslashes, '\\');
  return out + "\"";
}
#else
// A child's wait status as run_python reports it.
int exit_code(int status) {
  if (WIFEXITED(status)) {
    const int code = WEXITSTATUS(status);
    // A spawned child exits with 127 when the program could not be executed, so this joins the
    // failed spawn under -1 and gets the same message.
    return code == 127 ? -1 : code;
  }
  // Death by a signal is numbered as shells do: SIGKILL, 9, gives 137, which cannot be mistaken
  // for success.
  return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

int reap(pid_t child) {
  int status = 0;
  pid_t done = 0;
  // A signal handled in this process can interrupt the wait; giving up then would leave the child
  // unreaped and its status lost.
  do {
    done = waitpid(child, &status, 0);
  } while (done < 0 && errno == EINTR);
  return done == child ? exit_code(status) : -1;
}
#endif

fs::path script_path(const std::string& script_name) { return fs::path(plot_script_folder()) / script_name; }

bool script_exists(const fs::path& script) {
  std::error_code ec;
  if (fs::is_regular_file(script, ec)) return true;
  std::fprintf(stderr, "quorvane: plots skipped: the plot script %s is missing\n", script.string().c_str());
  return false;
}

// Says on stderr why the plots are missing, if they are; true when drawn.
bool report(int status, const std::string& python, const fs::path& script) {
  if (status == 0) return true;
  if (status == -1) {
    std::fprintf(stderr, "quorvane: plots skipped: cannot run %s (install python3-matplotlib and python3-numpy)\n",
                 python.c_str());
  } else if (status == kPlotLibraryMissing) {
    std::fprintf(stderr,
                 "quorvane: plots skipped: %s has no matplotlib or numpy (install python3-matplotlib and "
                 "python3-numpy); the CSV and JSON results are complete\n",
                 python.c_str());
  } else {
    std::fprintf(stderr,
                 "quorvane: plotting failed (%s exited with status %d); the CSV and JSON results are complete\n",
                 script.string().c_str(), status);
  }
  return false;
}

}  // namespace

std::string plot_script_folder() {
  const fs::path here = loader::program_folder();
  // The first folder that exists wins. If neither does, the one beside the program is returned
  // anyway, so the message about a missing script still has a path to name.
  for (const fs::path& candidate : {here / "plots", here / ".." / "share" / "quorvane" / "plots"}) {
    std::error_code ec;
    if (fs::is_directory(candidate, ec)) return candidate.string();
  }
  return (here / "plots").string();
}

int run_python(const std::string& python, const std::string& script, const std::vector<std::string>& arguments) {
  std::vector<std::string> all{python, script};
  all.insert(all.end(), arguments.begin(), arguments.end());
#if defined(_WIN32)
  std::vector<std::string> quoted_all;
  // The spawn call joins the arguments with spaces and adds no quotes itself. All strings are
  // stored before pointers to them are taken, since growth of the vector could move them.
  for (const auto& argument : all) quoted_all.push_back(quoted(argument));
  std::vector<const char*> argv;
  for (const auto& argument : quoted_all) argv.push_back(argument.c_str());
  argv.push_back(nullptr);
  const intptr_t status = _spawnvp(_P_WAIT, python.c_str(), argv.data());
  return status < 0 ? -1 : static_cast<int>(status);
#else
  std::vector<char*> argv;
  for (auto& argument : all) argv.push_back(argument.data());
  argv.push_back(nullptr);
  pid_t child = 0;
  // A bare name is looked up in PATH, as a shell would.
  if (posix_spawnp(&child, python.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return -1;
  return reap(child);
#endif
}

bool draw_plots(const std::string& python, const std::string& script_name, const std::vector<std::string>& arguments) {
  const fs::path script = script_path(script_name);
  if (!script_exists(script)) return false;
  return report(run_python(python, script.string(), arguments), python, script);
}

PlotProcess::PlotProcess(std::string python, const std::string& script_name, std::vector<std::string> arguments)
    : python_(std::move(python)), script_(script_path(script_name).string()), arguments_(std::move(arguments)) {
  script_found_ = script_exists(script_);
  if (!script_found_) return;
#if !defined(_WIN32)
  // A socket rather than a pipe: the go message is sent without SIGPIPE to a script that is gone.
  int ends[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return;  // finish() reports it
  std::vector<std::string> all{python_, script_, "--wait"};
  all.insert(all.end(), arguments_.begin(), arguments_.end());
  std::vector<char*> argv;
  for (auto& argument : all) argv.push_back(argument.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The copy made on descriptor 0 stays open across exec, while both original ends are
  // close-on-exec. If the child inherited the parent's end, it would not see end-of-file when the
  // parent closes it.
  posix_spawn_file_actions_adddup2(&actions, ends[1], 0);
  pid_t child = 0;
  {
    // Registered before a signal can end the run.
    const cleanup::HeldSignals held;
    if (posix_spawnp(&child, python_.c_str(), &actions, nullptr, argv.data(), environ) == 0) {
      pid_ = child;
      registered_ = cleanup::ScopedChildProcess(child);
    }
  }
  posix_spawn_file_actions_destroy(&actions);
  // With this copy gone the script holds the only other end, so a send after it has exited fails
  // instead of succeeding unseen.
  close(ends[1]);
  if (pid_ > 0) {
    go_fd_ = ends[0];
  } else {
    close(ends[0]);
  }
#endif
}

PlotProcess::~PlotProcess() { stop(); }

void PlotProcess::start_drawing() {
  if (!script_found_) return;
#if defined(_WIN32)
  status_ = run_python(python_, script_, arguments_);
#else
  // Nothing was spawned, or the message has already been sent; a second call does nothing.
  if (go_fd_ < 0) return;
  // A script that has already exited (no matplotlib) is reported by finish().
  [[maybe_unused]] const ssize_t sent = send(go_fd_, "go\n", 3, MSG_NOSIGNAL);
  close(go_fd_);
  go_fd_ = -1;
#endif
}

bool PlotProcess::finish() {
  if (!script_found_) return false;
#if !defined(_WIN32)
  // Has to precede the wait: with the socket open, the script would wait for its message while
  // this waits for the script.
  if (go_fd_ >= 0) {
    close(go_fd_);  // never told to draw: it exits
    go_fd_ = -1;
  }
  if (pid_ > 0) {
    status_ = reap(static_cast<pid_t>(pid_));
    // Once reaped, the number may be given to another process, so neither the registration nor
    // pid_ may keep it.
    registered_.release();
    pid_ = -1;
  }
#endif
  return report(status_, python_, script_);
}

void PlotProcess::stop() {
#if !defined(_WIN32)
  if (go_fd_ >= 0) close(go_fd_);
  go_fd_ = -1;
  if (pid_ > 0) {
    // The kill makes the wait that follows short, and the wait keeps a zombie from being left
    // behind.
    kill(static_cast<pid_t>(pid_), SIGKILL);
    reap(static_cast<pid_t>(pid_));
    registered_.release();
    pid_ = -1;
  }
#endif
}

}  // namespace quorvane::workbench

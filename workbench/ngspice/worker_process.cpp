/*
 * Starts the worker program as a child process that shares a memfd with this one, and later ends
 * and reaps it. The SharedRegion has to exist first, because the WorkerProcess constructor hands
 * its descriptor to the child as number 3; the child's stdout and stderr go to a second memfd. The
 * child is reaped in kill(), which finish() and the destructor both go through, and the wait
 * status stored there describes the end from then on. output_tail() reads the second memfd from
 * this side, whether or not the child still runs.
 */
#include "worker_process.h"

#include "removal_list.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "ngspice_error.h"
#include "program_folder.h"

extern char** environ;

namespace quorvane::ngspice {
namespace {

constexpr int kChannelFd = 3;              // where the worker finds its channel
constexpr int kFirstPrivateFd = 10;        // the engine's own descriptors lie above the worker's 0..3
constexpr std::size_t kOutputTail = 2048;  // [bytes] of the worker's output quoted in a message

// The reason comes from errno, so a caller whose error code was returned instead has to store it
// there first.
[[noreturn]] void fail(const std::string& what) {
  throw NgspiceError("cannot start the ngspice worker: " + what + ": " + std::strerror(errno));
}

// A memfd, moved above the descriptors the worker is given (dup2 onto
// itself would keep close-on-exec set).
int private_memfd(const char* name) {
  const int fd = memfd_create(name, MFD_CLOEXEC);
  if (fd < 0) fail("memfd_create");
  // Takes the lowest free number from 10 up, so the child's opens and dup2s onto 0 to 3 can't
  // overwrite a source descriptor before it is copied.
  const int moved = fcntl(fd, F_DUPFD_CLOEXEC, kFirstPrivateFd);
  close(fd);
  if (moved < 0) fail("fcntl");
  return moved;
}

std::string describe(int status) {
  if (WIFEXITED(status)) {
    return WEXITSTATUS(status) == 0 ? std::string() : "it exited with status " + std::to_string(WEXITSTATUS(status));
  }
  if (WIFSIGNALED(status)) {
    const int signal = WTERMSIG(status);
    return "it was killed by signal " + std::to_string(signal) + " (" + strsignal(signal) + ")";
  }
  return "it ended with wait status " + std::to_string(status);
}

// The worker's environment: its folder as HOME and as ngspice's script
// folder (an init script ngspice can't find is one it doesn't run), and the
// sanitizers' settings of a sanitized build.
std::vector<std::string> worker_environment(const std::string& folder) {
  // These entries and the sanitizer settings below are the whole environment of the worker;
  // nothing else is inherited.
  std::vector<std::string> env = {"HOME=" + folder, "SPICE_SCRIPTS=" + folder, "PWD=" + folder};
  for (const char* name : {"UBSAN_OPTIONS", "ASAN_OPTIONS"}) {
    const char* value = std::getenv(name);
    if (value == nullptr) continue;
    std::string entry = std::string(name) + "=" + value;
    // Appended last, because a later setting in the string overrides an earlier one.
    if (std::strcmp(name, "ASAN_OPTIONS") == 0) entry += ":detect_leaks=0";  // see ngspice_worker.cpp
    env.push_back(entry);
  }
  return env;
}

}  // namespace

SharedRegion::SharedRegion(std::size_t size) : size_(size) {
  fd_ = private_memfd("quorvane-ngspice-channel");
  // A new memfd has size 0, and touching a mapped page beyond the file's end raises SIGBUS.
  if (ftruncate(fd_, static_cast<off_t>(size)) != 0) {
    // The destructor doesn't run when the constructor throws, so the descriptor is closed by hand
    // here and below.
    close(fd_);
    fail("size the channel");
  }
  void* address = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, 0);
  if (address == MAP_FAILED) {
    close(fd_);
    fail("map the channel");
  }
  // Zeroes the header's fields and starts both mailboxes at sequence 0. `size` must be at least
  // sizeof(Region); the bytes after it are left as they are.
  region_ = new (address) channel::Region();
  region_->magic = channel::kMagic;
}

SharedRegion::~SharedRegion() {
  munmap(region_, size_);
  close(fd_);
}

WorkerProcess::WorkerProcess(const std::string& program, const SharedRegion& region) {
  if (access(program.c_str(), X_OK) != 0) {
    throw NgspiceError("cannot find the ngspice worker " + program + " (it is built and installed beside quorvane)");
  }
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/quorvane-ngspice-XXXXXX";
  {
    // Registered as soon as it exists: a run ended by a signal removes it too.
    const cleanup::HeldSignals held;
    // mkdtemp replaces the X's in place, so `pattern` holds the real folder name afterwards.
    if (mkdtemp(pattern.data()) == nullptr) fail("create its folder in " + pattern);
    folder_ = pattern;
    folder_removal_ = cleanup::ScopedRemoval(folder_);
  }
  output_fd_ = private_memfd("quorvane-ngspice-output");

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  // Both descriptors share one file offset, so stdout and stderr append to each other instead of
  // overwriting. The copies made by dup2 stay open across exec, while the originals are
  // close-on-exec.
  posix_spawn_file_actions_adddup2(&actions, output_fd_, 1);
  posix_spawn_file_actions_adddup2(&actions, output_fd_, 2);
  posix_spawn_file_actions_adddup2(&actions, region.fd(), kChannelFd);
  posix_spawn_file_actions_addchdir_np(&actions, folder_.c_str());
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none, defaults;
  // Blocked and ignored signals pass through exec, so without this the worker would start with
  // whatever this process or thread had set.
  sigemptyset(&none);
  sigfillset(&defaults);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  const std::string parent = std::to_string(getpid());
  std::vector<std::string> args = {program, "--channel-fd", std::to_string(kChannelFd), "--parent", parent};
  std::vector<std::string> env = worker_environment(folder_);
  // These point into the strings of `args` and `env`, which must stay unchanged until the spawn
  // returns.
  std::vector<char*> argv, envp;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  const int error = posix_spawn(&pid_, program.c_str(), &actions, &attributes, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (error != 0) {
    close(output_fd_);
    rmdir(folder_.c_str());
    // posix_spawn returns its error instead of setting errno; it is stored after close and rmdir,
    // which may change errno themselves.
    errno = error;
    fail(program);
  }
}

WorkerProcess::~WorkerProcess() {
  kill();
  close(output_fd_);
  rmdir(folder_.c_str());  // empty: the worker cannot write; never anything else
}

bool WorkerProcess::ended() const {
  if (reaped_) return true;
  siginfo_t info{};
  // WNOWAIT leaves the child a zombie, so its pid can't be reused before kill() reaps it. With
  // WNOHANG the call also returns 0 while the child still runs, but si_pid then stays 0, hence the
  // comparison.
  return waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid_;
}

std::string WorkerProcess::finish(int timeout_ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (!ended() && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // A worker that ended in time gets no signal here and is reported with its own status; one still
  // running is reported as killed by signal 9.
  return kill();
}

std::string WorkerProcess::kill() {
  if (!reaped_) {
    if (!ended()) ::kill(pid_, SIGKILL);
    // A signal handler in this process can interrupt the wait, which is then repeated so that
    // `status_` gets filled in.
    while (waitpid(pid_, &status_, 0) < 0 && errno == EINTR) {
    }
    reaped_ = true;
  }
  return describe(status_);
}

std::string WorkerProcess::output_tail() const {
  // The worker's descriptors share this offset, and the end is where its next write goes anyway;
  // pread below doesn't move it.
  const off_t size = lseek(output_fd_, 0, SEEK_END);
  if (size <= 0) return "";
  // With 5000 bytes written, reading starts at 2952 and returns the last 2048, so the first line
  // may be cut.
  const off_t from = size > static_cast<off_t>(kOutputTail) ? size - static_cast<off_t>(kOutputTail) : 0;
  std::string text(static_cast<std::size_t>(size - from), '\0');
  const ssize_t got = pread(output_fd_, text.data(), text.size(), from);
  text.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  std::string indented;
  std::size_t start = 0;
  // Each line gets a line break and two spaces in front: "a\nb" becomes "\n  a\n  b", ready to
  // follow a message directly.
  while (start <= text.size() && !text.empty()) {
    const std::size_t end = text.find('\n', start);
    indented += "\n  " + text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return indented;
}

std::string default_worker_program() {
  const std::filesystem::path folder = loader::program_folder();
  return ((folder.empty() ? std::filesystem::path(".") : folder) / "quorvane-ngspice-worker").string();
}

}  // namespace quorvane::ngspice

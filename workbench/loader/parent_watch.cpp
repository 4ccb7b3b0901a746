#include "parent_watch.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <new>

#include "removal_list.h"

#if !defined(_WIN32)
#  include <errno.h>
#  include <pthread.h>
#  include <signal.h>
#  include <sys/mman.h>
#  include <sys/prctl.h>
#  include <sys/wait.h>
#  include <unistd.h>
#endif

namespace quorvane::loader {
namespace {

// What the run tells its parent, in memory both share.
struct EndReport {
  std::atomic<int> reported{0};
  std::atomic<int> status{0};
  char library_name[1024] = "";
};
EndReport* report = nullptr;

#if !defined(_WIN32)
constexpr int kForwardedSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

volatile sig_atomic_t run_pid = 0;

// The parent takes the signals meant for the run and hands them on: the run
// ends itself, cleanly, and the parent then passes its status on.
void forward_to_run(int signal_number) {
  if (run_pid > 0) kill(static_cast<pid_t>(run_pid), signal_number);
}

bool is_crash_signal(int signal_number) {
  return signal_number == SIGSEGV || signal_number == SIGBUS || signal_number == SIGILL || signal_number == SIGFPE ||
         signal_number == SIGABRT;
}

// The parent's end, from the run's wait status.
[[noreturn]] void end_as_run_ended(int wait_status) {
  if (WIFEXITED(wait_status)) {
    const int code = WEXITSTATUS(wait_status);
    if (report->reported.load() != 0) _exit(code);
    cleanup::remove_registered_paths();
    const char* library = report->library_name[0] != '\0' ? report->library_name : nullptr;
    std::fprintf(stderr,
                 "quorvane: error: the run ended (exit status %d) without reporting its end%s%s%s; the unfinished "
                 "results were removed\n",
                 code, library != nullptr ? ": the controller library " : "", library != nullptr ? library : "",
                 library != nullptr ? " ended the process (an _exit?)" : "");
    _exit(2);
  }
  const int signal_number = WIFSIGNALED(wait_status) ? WTERMSIG(wait_status) : SIGKILL;
  cleanup::remove_registered_paths();
  // A crash of the tool's own says so itself; a signal from outside is named here.
  if (!is_crash_signal(signal_number)) {
    std::fprintf(stderr, "quorvane: error: the run was ended by signal %d (%s); the unfinished results were removed\n",
                 signal_number, strsignal(signal_number));
  }
  // The same end as the run's, for the shell that started this process.
  signal(signal_number, SIG_DFL);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal_number);
  pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  raise(signal_number);
  _exit(128 + signal_number);
}
#endif

}  // namespace

void report_run_end(int status) noexcept {
  if (report == nullptr) return;
  report->status.store(status);
  report->reported.store(1);
}

void note_watched_library(const char* name) noexcept {
  if (report == nullptr) return;
  std::size_t n = 0;
  while (name[n] != '\0' && n + 1 < sizeof report->library_name) {
    report->library_name[n] = name[n];
    ++n;
  }
  report->library_name[n] = '\0';
}

void watch_run_from_parent() {
#if !defined(_WIN32)
  static bool watched = false;
  if (watched) return;
  watched = true;
  void* memory = mmap(nullptr, sizeof(EndReport), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (memory == MAP_FAILED) return;
  if (!cleanup::share_registered_paths()) {
    munmap(memory, sizeof(EndReport));
    return;
  }
  report = new (memory) EndReport;

  std::fflush(nullptr);  // nothing buffered is written twice
  sigset_t held, previous;
  sigemptyset(&held);
  for (const int s : kForwardedSignals) sigaddset(&held, s);
  pthread_sigmask(SIG_BLOCK, &held, &previous);
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid <= 0) {
    if (pid == 0) {
      // The run ends itself if its parent goes (it then removes its own paths).
      prctl(PR_SET_PDEATHSIG, SIGTERM);
      if (getppid() != parent) raise(SIGTERM);
    } else {
      report = nullptr;  // no fork: the run goes on unwatched
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return;
  }

  run_pid = pid;
  struct sigaction forward {};
  forward.sa_handler = forward_to_run;
  sigfillset(&forward.sa_mask);
  for (const int s : kForwardedSignals) {
    // A signal ignored from the start stays ignored, as in the run.
    struct sigaction current {};
    if (sigaction(s, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) continue;
    sigaction(s, &forward, nullptr);
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  int wait_status = 0;
  while (waitpid(pid, &wait_status, 0) < 0) {
    if (errno != EINTR) {
      wait_status = 0;
      break;
    }
  }
  end_as_run_ended(wait_status);
#endif
}

}  // namespace quorvane::loader

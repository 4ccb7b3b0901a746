#include "run_guard.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "guarded_call.h"
#include "parent_watch.h"
#include "removal_list.h"

#if defined(_WIN32)
#  define WIN32_LEAN_AND_MEAN
#  include <windows.h>
#else
#  include <pthread.h>
#  include <signal.h>
#  include <time.h>
#  include <unistd.h>
#endif

namespace quorvane::loader {

std::atomic<unsigned> simuser_calls{0};

namespace {

constexpr long kPollMilliseconds = 50;
std::atomic<long> timeout_milliseconds{10'000};
std::atomic<bool> armed{false};
std::atomic<bool> watchdog_started{false};
std::atomic<bool> ending{false};
char library_name[1024] = "the controller library";

bool inside_simuser() noexcept { return (simuser_calls.load(std::memory_order_relaxed) & 1u) != 0; }

// Appends to a fixed buffer without allocating (for the signal handlers).
struct Message {
  char text[1400];
  std::size_t length = 0;
  Message& operator<<(const char* part) noexcept {
    while (*part != '\0' && length + 1 < sizeof text) text[length++] = *part++;
    text[length] = '\0';
    return *this;
  }
  Message& operator<<(long value) noexcept {
    char digits[24];
    int n = 0;
    const bool negative = value < 0;
    unsigned long magnitude = negative ? 0ul - static_cast<unsigned long>(value) : static_cast<unsigned long>(value);
    do {
      digits[n++] = static_cast<char>('0' + magnitude % 10);
      magnitude /= 10;
    } while (magnitude != 0 && n < 22);
    if (negative) digits[n++] = '-';
    char forward[24];
    for (int i = 0; i < n; ++i) forward[i] = digits[n - 1 - i];
    forward[n] = '\0';
    return *this << forward;
  }
};
Message message;

[[noreturn]] void end_process(int status) noexcept {
  report_run_end(status);
#if defined(_WIN32)
  ExitProcess(static_cast<UINT>(status));
#else
  _exit(status);
#endif
}

// Begins the message of a fault inside the library.
Message& library_fault() noexcept {
  return message << "quorvane: error: the controller library " << library_name << " ";
}

// The library did something no host survives: say so (the message begun by
// library_fault()), remove the run's paths, exit 2. The first thread here wins.
[[noreturn]] void fail_inside_library() noexcept {
  message << "; the unfinished results were removed\n";
  cleanup::write_error(message.text);
  cleanup::remove_registered_paths();
  end_process(2);
}

// False if another thread is already ending the process (it then waits here for the end).
bool first_to_end() noexcept {
  if (!ending.exchange(true)) return true;
  for (;;) {
#if defined(_WIN32)
    Sleep(1000);
#else
    pause();
#endif
  }
}

// The watchdog's loop: a call counter that stays odd (a call in progress) and
// unchanged for the timeout is a hang inside simuser.
template <typename Pause>
void watch_calls_forever(Pause pause_for_poll) {
  unsigned seen = simuser_calls.load(std::memory_order_relaxed);
  long still = 0;  // [ms] inside the same call
  for (;;) {
    pause_for_poll();
    const unsigned now = simuser_calls.load(std::memory_order_relaxed);
    if ((now & 1u) != 0 && now == seen) {
      still += kPollMilliseconds;
      const long limit = timeout_milliseconds.load(std::memory_order_relaxed);
      if (still >= limit && first_to_end()) {
        library_fault() << "did not return from simuser within " << limit << " ms (a hang; see --call-timeout)";
        fail_inside_library();
      }
    } else {
      still = 0;
      seen = now;
    }
  }
}

#if !defined(_WIN32)
const char* signal_name(int signal_number) noexcept {
  switch (signal_number) {
    case SIGSEGV:
      return "SIGSEGV, an invalid memory access";
    case SIGBUS:
      return "SIGBUS, a bus error";
    case SIGILL:
      return "SIGILL, an illegal instruction";
    case SIGFPE:
      return "SIGFPE, an arithmetic fault";
    case SIGABRT:
      return "SIGABRT, an abort";
    default:
      return "a fatal signal";
  }
}

void on_termination_signal(int signal_number) {
  if (ending.exchange(true)) return;
  cleanup::remove_registered_paths();
  cleanup::write_error(signal_number == SIGPIPE
                           ? "quorvane: error: the output pipe was closed; the unfinished results were removed\n"
                           : "quorvane: interrupted; the unfinished results were removed\n");
  report_run_end(128 + signal_number);
  _exit(128 + signal_number);
}

constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
constexpr int kCrashSignalCount = 5;
struct sigaction previous_crash[kCrashSignalCount];

void on_crash(int signal_number, siginfo_t* info, void*) {
  if (inside_simuser() && first_to_end()) {
    library_fault() << "crashed inside simuser (" << signal_name(signal_number) << ")";
    fail_inside_library();
  }
  cleanup::remove_registered_paths();
  // Not the library's: the handler from before (the default, or a sanitizer's)
  // takes over; a fault recurs when this returns, a sent signal is sent again.
  for (int i = 0; i < kCrashSignalCount; ++i) {
    if (kCrashSignals[i] == signal_number) sigaction(signal_number, &previous_crash[i], nullptr);
  }
  if (info == nullptr || info->si_code <= 0) raise(signal_number);
}

void on_process_exit(int status, void*) {
  if (inside_simuser() && first_to_end()) {
    library_fault() << "ended the process inside simuser (exit status " << static_cast<long>(status) << ")";
    fail_inside_library();
  }
  if (cleanup::paths_registered() && !ending.exchange(true)) {
    cleanup::remove_registered_paths();
    if (status == 0) {
      cleanup::write_error(
          "quorvane: error: the process was ended before the run finished; the unfinished results were "
          "removed\n");
      end_process(2);
    }
  }
  report_run_end(status);
}

void* watch_calls(void*) {
  watch_calls_forever([] {
    const timespec pause{0, kPollMilliseconds * 1'000'000L};
    nanosleep(&pause, nullptr);
  });
  return nullptr;
}

void start_watchdog() {
  // The watchdog takes no signals: SIGINT and SIGTERM go to the run's threads.
  sigset_t all, previous;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &previous);
  pthread_t thread;
  if (pthread_create(&thread, nullptr, watch_calls, nullptr) == 0) pthread_detach(thread);
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

alignas(16) char alternate_stack[64 * 1024];  // a stack overflow in the library still reports

void install_handlers() {
  stack_t stack{};
  stack.ss_sp = alternate_stack;
  stack.ss_size = sizeof alternate_stack;
  sigaltstack(&stack, nullptr);

  struct sigaction termination {};
  termination.sa_handler = on_termination_signal;
  sigfillset(&termination.sa_mask);
  for (const int s : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
    // A signal ignored from the start (nohup, a background job) stays ignored.
    struct sigaction current {};
    if (sigaction(s, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) continue;
    sigaction(s, &termination, nullptr);
  }

  struct sigaction crash {};
  crash.sa_sigaction = on_crash;
  crash.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigfillset(&crash.sa_mask);
  for (int i = 0; i < kCrashSignalCount; ++i) sigaction(kCrashSignals[i], &crash, &previous_crash[i]);

  // Past a file-size limit (ulimit -f) a write fails with EFBIG, as on a full
  // disk, and the run ends through its error path instead of dying unfinished.
  signal(SIGXFSZ, SIG_IGN);

  on_exit(on_process_exit, nullptr);
}
#else
LONG WINAPI on_crash(EXCEPTION_POINTERS* exception) {
  if (inside_simuser() && first_to_end()) {
    library_fault() << "crashed inside simuser (exception code "
                    << static_cast<long>(exception->ExceptionRecord->ExceptionCode & 0x7fffffff) << ")";
    fail_inside_library();
  }
  cleanup::remove_registered_paths();
  return EXCEPTION_CONTINUE_SEARCH;
}

BOOL WINAPI on_console_event(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT) return FALSE;
  if (ending.exchange(true)) return TRUE;
  cleanup::remove_registered_paths();
  cleanup::write_error("quorvane: interrupted; the unfinished results were removed\n");
  ExitProcess(130);
}

void on_process_exit() {
  if (inside_simuser() && first_to_end()) {
    library_fault() << "ended the process inside simuser";
    fail_inside_library();
  }
  if (!ending.exchange(true)) cleanup::remove_registered_paths();
}

DWORD WINAPI watch_calls(void*) {
  watch_calls_forever([] { Sleep(static_cast<DWORD>(kPollMilliseconds)); });
  return 0;
}

void start_watchdog() {
  HANDLE thread = CreateThread(nullptr, 0, watch_calls, nullptr, 0, nullptr);
  if (thread != nullptr) CloseHandle(thread);
}

void install_handlers() {
  SetUnhandledExceptionFilter(on_crash);
  SetConsoleCtrlHandler(on_console_event, TRUE);
  std::atexit(on_process_exit);
}
#endif

}  // namespace

void arm_run_guard() {
  if (armed.exchange(true)) return;
  install_handlers();
}

void set_call_timeout(double seconds) {
  const double milliseconds = seconds * 1000.0;
  // Bounded before the conversion: no out-of-range cast.
  const double bounded =
      !(milliseconds >= kPollMilliseconds) ? kPollMilliseconds : (milliseconds > 1e9 ? 1e9 : milliseconds);
  timeout_milliseconds.store(static_cast<long>(bounded), std::memory_order_relaxed);
}

void note_loaded_library(const std::string& path) {
  const std::size_t n = path.size() < sizeof library_name - 1 ? path.size() : sizeof library_name - 1;
  std::memcpy(library_name, path.data(), n);
  library_name[n] = '\0';
  note_watched_library(library_name);
  if (armed.load() && !watchdog_started.exchange(true)) start_watchdog();
}

}  // namespace quorvane::loader

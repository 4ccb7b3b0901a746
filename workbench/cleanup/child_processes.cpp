/*
 * Keeps helper process ids in a fixed array of atomics, which a signal handler can walk without
 * taking a lock or allocating; 0 marks a free slot.
 */
#include "child_processes.h"

#include <atomic>
#include <stdexcept>

#if !defined(_WIN32)
#  include <signal.h>
#  include <errno.h>
#  include <sys/wait.h>
#endif

namespace quorvane::cleanup {
namespace {

constexpr int kSlots = 8;  // a run has one plot script at a time
constexpr long kFree = 0;
std::atomic<long> children[kSlots];

}  // namespace

ScopedChildProcess::ScopedChildProcess(long pid) {
#if !defined(_WIN32)
  for (int i = 0; i < kSlots; ++i) {
    // Set afresh for each slot, because a failed exchange overwrites it with the value found
    // there.
    long expected = kFree;
    if (children[i].compare_exchange_strong(expected, pid)) {
      slot_ = i;
      return;
    }
  }
  throw std::runtime_error("too many helper processes at once");
#else
  (void)pid;
#endif
}

void ScopedChildProcess::release() {
  if (slot_ >= 0) children[slot_].store(kFree);
  slot_ = -1;
}

void end_registered_children() noexcept {
#if !defined(_WIN32)
  for (std::atomic<long>& child : children) {
    // The exchange empties the slot as it reads it, so a second caller finds 0 and skips this
    // child.
    const long pid = child.exchange(kFree);
    if (pid <= 0) continue;
    kill(static_cast<pid_t>(pid), SIGKILL);
    while (waitpid(static_cast<pid_t>(pid), nullptr, 0) < 0 && errno == EINTR) {
    }
  }
#endif
}

}  // namespace quorvane::cleanup

#include "worker_channel.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>

namespace quorvane::ngspice::channel {
namespace {

std::uint32_t* word(Mailbox& box) { return reinterpret_cast<std::uint32_t*>(&box.sequence); }

void cpu_relax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  asm volatile("yield");
#endif
}

// Sleeps while the word holds `seen`, at most timeout_ms [ms] (negative: no limit).
// Not FUTEX_PRIVATE: the word lies in memory shared between two processes.
void futex_wait(Mailbox& box, std::uint32_t seen, int timeout_ms) {
  timespec limit{timeout_ms / 1000, static_cast<long>(timeout_ms % 1000) * 1000000L};
  syscall(SYS_futex, word(box), FUTEX_WAIT, seen, timeout_ms < 0 ? nullptr : &limit, nullptr, 0);
}

}  // namespace

void post(Mailbox& box) {
  box.sequence.fetch_add(1, std::memory_order_seq_cst);
  // Paired with the waiter's store to `sleeping` then load of `sequence`:
  // either it sees the new sequence, or we see it sleeping.
  if (box.sleeping.load(std::memory_order_seq_cst) != 0) {
    syscall(SYS_futex, word(box), FUTEX_WAKE, 1, nullptr, nullptr, 0);
  }
}

Wait wait(Mailbox& box, std::uint32_t seen, int spin_us, int timeout_ms) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point start = Clock::now();
  const Clock::time_point spin_end = start + std::chrono::microseconds(spin_us);
  for (unsigned i = 0;; ++i) {
    if (box.sequence.load(std::memory_order_acquire) != seen) return Wait::posted;
    if ((i & 63u) == 63u && Clock::now() >= spin_end) break;
    cpu_relax();
  }
  box.sleeping.store(1, std::memory_order_seq_cst);
  Wait result = Wait::timed_out;
  for (;;) {
    if (box.sequence.load(std::memory_order_seq_cst) != seen) {
      result = Wait::posted;
      break;
    }
    int left = -1;  // [ms]
    if (timeout_ms >= 0) {
      const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
      if (elapsed >= timeout_ms) break;
      left = static_cast<int>(timeout_ms - elapsed);
    }
    futex_wait(box, seen, left);
  }
  box.sleeping.store(0, std::memory_order_relaxed);
  return result;
}

void set_text(Region& region, const char* text, std::size_t size) {
  if (size > kTextSize) size = kTextSize;
  std::memcpy(region.text, text, size);
  region.text_size = static_cast<std::uint32_t>(size);
}

}  // namespace quorvane::ngspice::channel

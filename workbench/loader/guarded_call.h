// Calls into the controller library that the process can account for: while
// a call is in progress a counter is odd, so that a crash, an exit() or a
// hang inside simuser is reported as the library's fault (see run_guard.h).
// Two plain stores per call; no signal mask, no setjmp.
#pragma once

#include <atomic>

#include "quorvane_pu.h"

namespace quorvane::loader {

// Incremented before and after each guarded call: odd while inside simuser.
// One thread calls the library at a time.
extern std::atomic<unsigned> simuser_calls;

inline void guarded_call(simuser_fn* entry, double t, double dt, double* in, double* out) {
  const unsigned before = simuser_calls.load(std::memory_order_relaxed);
  simuser_calls.store(before + 1u, std::memory_order_relaxed);
  entry(t, dt, in, out);
  simuser_calls.store(before + 2u, std::memory_order_relaxed);
}

}  // namespace quorvane::loader

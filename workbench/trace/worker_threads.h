// Whether this build has std::thread, std::mutex and std::condition_variable:
// mingw-w64's win32 thread model (the Windows builds) has none, and there the
// work that would go to worker threads is done on the calling thread.
#pragma once

#if defined(__GLIBCXX__) && !defined(_GLIBCXX_HAS_GTHREADS)
#  define QUORVANE_HAVE_THREADS 0
#else
#  define QUORVANE_HAVE_THREADS 1
#endif

#if QUORVANE_HAVE_THREADS
#  include <thread>
#endif
#if defined(__linux__)
#  include <sched.h>
#endif

namespace quorvane::trace {

// The processors this process may run on (taskset, a container's or a
// scheduler's CPU set), at least 1: more worker threads than these only take
// turns with the thread that feeds them.
inline unsigned usable_cores() {
#if defined(__linux__)
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return static_cast<unsigned>(CPU_COUNT(&set));
#endif
#if QUORVANE_HAVE_THREADS
  const unsigned cores = std::thread::hardware_concurrency();
  return cores > 0 ? cores : 1u;
#else
  return 1u;
#endif
}

}  // namespace quorvane::trace

// Whether this build has std::thread, std::mutex and std::condition_variable:
// mingw-w64's win32 thread model (the Windows builds) has none, and there the
// work that would go to worker threads is done on the calling thread.
#pragma once

#if defined(__GLIBCXX__) && !defined(_GLIBCXX_HAS_GTHREADS)
#  define QUORVANE_HAVE_THREADS 0
#else
#  define QUORVANE_HAVE_THREADS 1
#endif

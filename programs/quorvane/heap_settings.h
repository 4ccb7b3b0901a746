// How the tool's process takes memory from the system. A run allocates a
// few large buffers (the analysis window, the spectrum, the row blocks, the
// page's text) and frees them within the second; from glibc's default
// mapping of each such buffer anew, a fifth of `simulate`'s time was the
// kernel's: faulting fresh pages in and unmapping them again. Kept on the
// heap, freed memory is used again by the next buffer and the next run of
// a sweep worker; the process's peak memory is what it was.
#pragma once

#if defined(__GLIBC__)
#  include <malloc.h>
#endif

namespace quorvane::cli {

inline void keep_freed_memory_for_reuse() {
#if defined(__GLIBC__)
  mallopt(M_MMAP_THRESHOLD, 256 << 20);  // [bytes] larger buffers are still mapped alone
  mallopt(M_TRIM_THRESHOLD, 512 << 20);  // [bytes] free memory kept before any is given back
#endif
}

}  // namespace quorvane::cli

// How the tool's process takes memory from the system. A run allocates a
// few large buffers (the analysis window, the spectrum, the row blocks, the
// page's text) and frees them within the second; from glibc's default
// mapping of each such buffer anew, a fifth of `simulate`'s time was the
// kernel's: faulting fresh pages in and unmapping them again. Kept on the
// heap, freed memory is used again by the next buffer and the next run of
// a sweep worker; the process's peak memory is what it was.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#if defined(__GLIBC__)
#  include <malloc.h>
#  include <sys/mman.h>
#endif

namespace quorvane::cli {

inline void keep_freed_memory_for_reuse() {
#if defined(__GLIBC__)
  mallopt(M_MMAP_THRESHOLD, 256 << 20);  // [bytes] larger buffers are still mapped alone
  mallopt(M_TRIM_THRESHOLD, 512 << 20);  // [bytes] free memory kept before any is given back
  // The heap's first 64 MB taken at once, advised for transparent huge pages
  // and freed again: a run's buffers, carved from it, fault in 2 MB at a time
  // rather than 4 kB (a default `simulate` made 5,000 page faults, 1,200 so).
  // Nothing is touched here; where the system has no huge pages the advice is
  // ignored.
  constexpr std::size_t kAdvisedHeap = std::size_t{64} << 20;    // [bytes]
  constexpr std::uintptr_t kHugePage = std::uintptr_t{2} << 20;  // [bytes]
  if (void* block = std::malloc(kAdvisedHeap)) {
    const auto at = reinterpret_cast<std::uintptr_t>(block);
    const std::uintptr_t skipped = (kHugePage - at % kHugePage) % kHugePage;  // up to the first whole huge page
    const std::uintptr_t advised = (kAdvisedHeap - skipped) / kHugePage * kHugePage;
    if (advised > 0) madvise(static_cast<char*>(block) + skipped, advised, MADV_HUGEPAGE);
    std::free(block);
  }
#endif
}

}  // namespace quorvane::cli

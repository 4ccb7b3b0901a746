// What the ngspice worker may do once it runs a user's netlist: read files,
// compute, and talk to the engine over what it has open. It cannot start
// programs, write, create, rename or remove files, open sockets, or signal
// other processes: the kernel refuses those system calls (a seccomp filter),
// whatever the netlist, its .include files or an init script ask for.
#pragma once

#include <string>

namespace quorvane::ngspice {

#if defined(__SANITIZE_ADDRESS__)
inline constexpr unsigned long kWorkerMemoryBytes = 0;  // the sanitizer's shadow takes terabytes of address space
#else
inline constexpr unsigned long kWorkerMemoryBytes = 2ul << 30;  // [bytes]
#endif

struct SandboxLimits {
  unsigned long memory_bytes = kWorkerMemoryBytes;  // address space [bytes]; 0: no limit
  unsigned long output_bytes = 1ul << 20;           // largest file it may grow, i.e. its stdout/stderr [bytes]
};

// Closes every descriptor from `first_unused_fd` on, makes the process die
// with its parent (`parent`), sets the limits (no core file) and installs the
// filter. Irreversible for the process and its threads. Throws
// std::runtime_error naming the step that failed; the caller then must not run.
void enter_sandbox(int first_unused_fd, int parent, const SandboxLimits& limits);

}  // namespace quorvane::ngspice

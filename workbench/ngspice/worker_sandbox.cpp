#include "worker_sandbox.h"

#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace quorvane::ngspice {
namespace {

#if defined(__x86_64__)
constexpr std::uint32_t kArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr std::uint32_t kArch = AUDIT_ARCH_AARCH64;
#else
#  define QUORVANE_NO_SECCOMP_ARCH 1
#endif

[[noreturn]] void fail(const std::string& step) {
  throw std::runtime_error("the ngspice worker cannot " + step + ": " + std::strerror(errno));
}

// A seccomp program, built rule by rule; every rule that matches the call's
// number returns, so the accumulator holds the number on entry to each rule.
class Filter {
 public:
  Filter() {
    load(offsetof(seccomp_data, arch));
    jump(BPF_JEQ | BPF_K, kArch, 1, 0);
    ret(SECCOMP_RET_KILL_PROCESS);  // another ABI (e.g. 32-bit calls) is not allowed at all
    load(offsetof(seccomp_data, nr));
#if defined(__x86_64__)
    jump(BPF_JGE | BPF_K, 0x40000000u, 0, 1);  // the x32 ABI
    ret(SECCOMP_RET_KILL_PROCESS);
#endif
  }

  // The call fails with `error`.
  void refuse(long nr, int error = EPERM) {
    jump(BPF_JEQ | BPF_K, static_cast<std::uint32_t>(nr), 0, 1);
    ret(SECCOMP_RET_ERRNO | static_cast<std::uint32_t>(error));
  }

  // The call fails with EACCES if its argument `arg` has any of `bits` set.
  void refuse_if_any(long nr, int arg, std::uint32_t bits) {
    jump(BPF_JEQ | BPF_K, static_cast<std::uint32_t>(nr), 0, 4);
    load(argument_low(arg));
    jump(BPF_JSET | BPF_K, bits, 0, 1);
    ret(SECCOMP_RET_ERRNO | EACCES);
    ret(SECCOMP_RET_ALLOW);
  }

  // The call fails with EPERM unless its argument `arg` has all of `bits` set.
  void refuse_unless_all(long nr, int arg, std::uint32_t bits) {
    jump(BPF_JEQ | BPF_K, static_cast<std::uint32_t>(nr), 0, 5);
    load(argument_low(arg));
    statement(BPF_ALU | BPF_AND | BPF_K, bits);
    jump(BPF_JEQ | BPF_K, bits, 1, 0);
    ret(SECCOMP_RET_ERRNO | EPERM);
    ret(SECCOMP_RET_ALLOW);
  }

  // The call fails with EPERM unless its argument `arg` is one of `allowed`.
  void refuse_unless_one_of(long nr, int arg, std::uint32_t first, std::uint32_t second) {
    jump(BPF_JEQ | BPF_K, static_cast<std::uint32_t>(nr), 0, 5);
    load(argument_low(arg));
    jump(BPF_JEQ | BPF_K, first, 2, 0);
    jump(BPF_JEQ | BPF_K, second, 1, 0);
    ret(SECCOMP_RET_ERRNO | EPERM);
    ret(SECCOMP_RET_ALLOW);
  }

  void install() {
    ret(SECCOMP_RET_ALLOW);
    sock_fprog program{static_cast<unsigned short>(code_.size()), code_.data()};
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) fail("set no_new_privs");
    if (syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0, &program) != 0) fail("install its system-call filter");
  }

 private:
  static std::uint32_t argument_low(int arg) {
    // The low 32 bits of a 64-bit argument (little-endian machines).
    return static_cast<std::uint32_t>(offsetof(seccomp_data, args) + 8u * static_cast<unsigned>(arg));
  }
  void statement(std::uint16_t code, std::uint32_t k) { code_.push_back(BPF_STMT(code, k)); }
  void load(std::uint32_t offset) { statement(BPF_LD | BPF_W | BPF_ABS, offset); }
  void ret(std::uint32_t value) { statement(BPF_RET | BPF_K, value); }
  void jump(std::uint16_t code, std::uint32_t k, std::uint8_t yes, std::uint8_t no) {
    code_.push_back(BPF_JUMP(BPF_JMP | code, k, yes, no));
  }
  std::vector<sock_filter> code_;
};

void install_filter() {
#ifdef QUORVANE_NO_SECCOMP_ARCH
  errno = ENOSYS;
  fail("filter its system calls on this architecture");
#else
  Filter f;
  // No other program: neither exec nor a new process (threads are fine).
  for (long nr : {static_cast<long>(SYS_execve), static_cast<long>(SYS_execveat)}) f.refuse(nr);
#  ifdef SYS_fork
  f.refuse(SYS_fork);
  f.refuse(SYS_vfork);
#  endif
  f.refuse_unless_all(SYS_clone, 0, CLONE_THREAD | CLONE_VM);
  f.refuse(SYS_clone3, ENOSYS);  // its flags lie in memory the filter cannot read; the C library falls back to clone

  // Files: read only.
  constexpr std::uint32_t kWriting = O_WRONLY | O_RDWR | O_CREAT | O_TRUNC | O_APPEND;
#  ifdef SYS_open
  f.refuse_if_any(SYS_open, 1, kWriting);
  f.refuse(SYS_creat);
#  endif
  f.refuse_if_any(SYS_openat, 2, kWriting);
  f.refuse(SYS_openat2, ENOSYS);  // flags in memory, as for clone3; the C library falls back to openat
  for (long nr : {
#  ifdef SYS_rename
           static_cast<long>(SYS_rename), static_cast<long>(SYS_unlink), static_cast<long>(SYS_rmdir),
           static_cast<long>(SYS_mkdir), static_cast<long>(SYS_link), static_cast<long>(SYS_symlink),
           static_cast<long>(SYS_chmod), static_cast<long>(SYS_chown), static_cast<long>(SYS_lchown),
           static_cast<long>(SYS_mknod), static_cast<long>(SYS_utime), static_cast<long>(SYS_utimes),
           static_cast<long>(SYS_futimesat),
#  endif
           static_cast<long>(SYS_renameat), static_cast<long>(SYS_renameat2), static_cast<long>(SYS_unlinkat),
           static_cast<long>(SYS_mkdirat), static_cast<long>(SYS_linkat), static_cast<long>(SYS_symlinkat),
           static_cast<long>(SYS_fchmod), static_cast<long>(SYS_fchmodat), static_cast<long>(SYS_fchown),
           static_cast<long>(SYS_fchownat), static_cast<long>(SYS_mknodat), static_cast<long>(SYS_utimensat),
           static_cast<long>(SYS_truncate), static_cast<long>(SYS_ftruncate), static_cast<long>(SYS_fallocate),
           static_cast<long>(SYS_setxattr), static_cast<long>(SYS_lsetxattr), static_cast<long>(SYS_fsetxattr),
           static_cast<long>(SYS_removexattr), static_cast<long>(SYS_lremovexattr), static_cast<long>(SYS_fremovexattr),
           static_cast<long>(SYS_name_to_handle_at), static_cast<long>(SYS_open_by_handle_at),
           static_cast<long>(SYS_mount), static_cast<long>(SYS_umount2), static_cast<long>(SYS_chroot),
           static_cast<long>(SYS_pivot_root),
           // io_uring does its own opens and writes, past this filter.
           static_cast<long>(SYS_io_uring_setup), static_cast<long>(SYS_io_uring_enter),
           static_cast<long>(SYS_io_uring_register),
           // No network, no reaching into other processes.
           static_cast<long>(SYS_socket), static_cast<long>(SYS_socketpair), static_cast<long>(SYS_ptrace),
           static_cast<long>(SYS_process_vm_writev), static_cast<long>(SYS_process_vm_readv),
           static_cast<long>(SYS_tkill)}) {
    f.refuse(nr);
  }
  // Signals only to itself.
  const auto self = static_cast<std::uint32_t>(getpid());
  f.refuse_unless_one_of(SYS_kill, 0, self, self);
  f.refuse_unless_one_of(SYS_tgkill, 0, self, self);
  f.install();
#endif
}

void limit(int resource, rlim_t value, const char* what) {
  const rlimit l{value, value};
  if (setrlimit(resource, &l) != 0) fail(std::string("limit its ") + what);
}

}  // namespace

void enter_sandbox(int first_unused_fd, int parent, const SandboxLimits& limits) {
  if (syscall(SYS_close_range, first_unused_fd, ~0u, 0) != 0) fail("close the descriptors it inherited");
  if (prctl(PR_SET_PDEATHSIG, SIGKILL, 0, 0, 0) != 0) fail("tie its life to the engine's");
  if (getppid() != parent) {  // the engine ended before the tie
    errno = ESRCH;
    fail("find the engine that started it");
  }
  limit(RLIMIT_CORE, 0, "core files");
  if (limits.memory_bytes != 0) limit(RLIMIT_AS, limits.memory_bytes, "memory");
  limit(RLIMIT_FSIZE, limits.output_bytes, "output");
  std::signal(SIGXFSZ, SIG_IGN);  // past the output limit a write fails instead
  install_filter();
}

}  // namespace quorvane::ngspice

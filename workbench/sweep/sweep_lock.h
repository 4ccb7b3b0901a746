// The lock a sweep holds on its folder's store while it writes there: a
// second sweep into the same folder is told that another one is using it
// (or waits for it), instead of finding a store half made. A POSIX record
// lock (fcntl) on a file beside the store: the kernel releases it however the
// holder ends, so a killed sweep never leaves a stale lock, and its worker
// processes do not inherit it. It works over NFS, where Slurm shards run.
#pragma once

#include <filesystem>

namespace quorvane::workbench {

class SweepLock {
 public:
  // Locks `store` + ".lock" (created if need be). Throws std::runtime_error
  // saying "another sweep is using this folder" when it is held and `wait` is
  // false, and "read-only" when the folder cannot be written.
  SweepLock(const std::filesystem::path& store, bool wait, bool quiet);
  ~SweepLock();
  SweepLock(const SweepLock&) = delete;
  SweepLock& operator=(const SweepLock&) = delete;

 private:
  int fd_ = -1;
};

}  // namespace quorvane::workbench

// The ngspice worker as seen from the engine: a shared region for the
// channel, and the process itself, started in an empty folder of its own
// (also its HOME and ngspice's script folder, so no init script is read) and
// always ended and reaped when this object goes.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>

#include "removal_list.h"
#include "worker_channel.h"

namespace quorvane::ngspice {

// A memfd of `size` bytes, mapped; the channel region at its start.
class SharedRegion {
 public:
  explicit SharedRegion(std::size_t size);
  ~SharedRegion();
  SharedRegion(const SharedRegion&) = delete;
  SharedRegion& operator=(const SharedRegion&) = delete;

  channel::Region& region() { return *region_; }
  int fd() const { return fd_; }

 private:
  int fd_ = -1;
  std::size_t size_ = 0;
  channel::Region* region_ = nullptr;
};

class WorkerProcess {
 public:
  // Starts `program` with the region as its channel. Throws NgspiceError if it cannot.
  WorkerProcess(const std::string& program, const SharedRegion& region);
  ~WorkerProcess();  // kills it if it still runs, reaps it, removes its folder
  WorkerProcess(const WorkerProcess&) = delete;
  WorkerProcess& operator=(const WorkerProcess&) = delete;

  // Whether it has ended (it stays a zombie until finish or kill reap it).
  bool ended() const;
  // Waits at most `timeout_ms` [ms] for it to end, then kills it; reaps it.
  // Returns how it ended: "" for exit status 0, else e.g. "it was killed by signal 11 (Segmentation fault)".
  std::string finish(int timeout_ms);
  // Kills and reaps it; returns how it ended, as finish does.
  std::string kill();
  // The end of what it wrote to its stdout and stderr (for messages), indented.
  std::string output_tail() const;

 private:
  pid_t pid_ = -1;
  bool reaped_ = false;
  int status_ = 0;
  int output_fd_ = -1;
  std::string folder_;
  cleanup::ScopedRemoval folder_removal_;
};

// The worker program beside the running one (quorvane-ngspice-worker).
std::string default_worker_program();

}  // namespace quorvane::ngspice

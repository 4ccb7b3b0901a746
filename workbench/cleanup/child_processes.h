// Helper processes that must not outlive an unfinished run (the plot script
// drawing into the temporary results folder): ended before the registered
// paths are removed, so none writes into a folder as it goes.
#pragma once

namespace quorvane::cleanup {

// Registers a child's process id while the object lives; throws
// std::runtime_error if the list is full. A no-op on Windows.
class ScopedChildProcess {
 public:
  ScopedChildProcess() = default;
  explicit ScopedChildProcess(long pid);
  ~ScopedChildProcess() { release(); }
  ScopedChildProcess(const ScopedChildProcess&) = delete;
  ScopedChildProcess& operator=(const ScopedChildProcess&) = delete;
  ScopedChildProcess& operator=(ScopedChildProcess&& other) noexcept {
    if (this != &other) {
      release();
      slot_ = other.slot_;
      other.slot_ = -1;
    }
    return *this;
  }
  void release();  // the child is reaped, or no longer the handlers' to end

 private:
  int slot_ = -1;
};

// Kills (SIGKILL) and reaps every registered child. Async-signal-safe.
void end_registered_children() noexcept;

}  // namespace quorvane::cleanup

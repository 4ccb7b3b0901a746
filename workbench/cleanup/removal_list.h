// Paths that must not outlive an unfinished run (a partial results folder, a
// temporary output file, a private library copy): removed by the handlers
// that end the process early (a signal, a crash, an exit inside the library).
#pragma once

#include <string>

namespace quorvane::cleanup {

// Registers `path` (made absolute) while the object lives; throws
// std::runtime_error if the list is full. Not copyable: one owner per path.
class ScopedRemoval {
 public:
  ScopedRemoval() = default;
  explicit ScopedRemoval(const std::string& path);
  ~ScopedRemoval() { release(); }
  ScopedRemoval(const ScopedRemoval&) = delete;
  ScopedRemoval& operator=(const ScopedRemoval&) = delete;
  ScopedRemoval(ScopedRemoval&& other) noexcept : slot_(other.slot_) { other.slot_ = -1; }
  ScopedRemoval& operator=(ScopedRemoval&& other) noexcept;
  void release();  // the path is no longer removed by the handlers

 private:
  int slot_ = -1;
};

// Holds SIGINT, SIGTERM, SIGHUP and SIGPIPE back while it lives, so that a
// path is never created without being registered. A no-op on Windows.
class HeldSignals {
 public:
  HeldSignals();
  ~HeldSignals();
  HeldSignals(const HeldSignals&) = delete;
  HeldSignals& operator=(const HeldSignals&) = delete;

 private:
  alignas(16) unsigned char previous_[256];  // the thread's signal mask (a sigset_t)
};

// Removes every registered path, files and folders alike (a folder with what
// it holds, without following symbolic links). Async-signal-safe.
void remove_registered_paths() noexcept;
// True if any path is registered. Async-signal-safe.
bool paths_registered() noexcept;

// Moves the list into memory that processes forked from now on share, so that
// a parent can remove what a child left registered when it ended. Before any
// path is registered or a thread started; false if the memory cannot be had.
bool share_registered_paths();

// Writes `text` to standard error with write(2). Async-signal-safe.
void write_error(const char* text) noexcept;

}  // namespace quorvane::cleanup

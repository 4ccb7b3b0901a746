#include "removal_list.h"

#include <atomic>
#include <cstring>
#include <filesystem>
#include <new>
#include <stdexcept>
#include <system_error>

#if defined(_WIN32)
#  include <io.h>
#else
#  include <dirent.h>
#  include <errno.h>
#  include <fcntl.h>
#  include <pthread.h>
#  include <signal.h>
#  include <sys/mman.h>
#  include <sys/syscall.h>
#  include <unistd.h>
#endif

#include "child_processes.h"

namespace quorvane::cleanup {
namespace {

// A few slots suffice: a run holds one folder or file and a library copy or two.
constexpr int kSlots = 32;
constexpr std::size_t kPathBytes = 4096;

enum SlotState : int { kFree = 0, kFilling = 1, kReady = 2 };

struct Slot {
  std::atomic<int> state{kFree};
  char path[kPathBytes];
};
Slot own_slots[kSlots];
// The list in use: this process's own, or one in memory shared with a parent
// that removes what is left when this process ends without a word.
Slot* slots = own_slots;

std::size_t length_of(const char* text) noexcept {
  std::size_t n = 0;
  while (text[n] != '\0') ++n;
  return n;
}

#if defined(_WIN32)
void remove_path(const char* path) noexcept {
  std::error_code ec;
  std::filesystem::remove_all(std::filesystem::path(path), ec);
}
#else
// struct linux_dirent64, as getdents64 lays it out.
struct DirectoryEntry {
  unsigned long long inode;
  long long offset;
  unsigned short length;
  unsigned char type;
  char name[1];
};

bool is_dot_or_dot_dot(const char* name) noexcept {
  return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// Removes `name` in the folder `folder`, recursing into folders up to a small
// depth (the folders this list holds are flat). Only system calls: safe in a
// signal handler.
void remove_at(int folder, const char* name, int depth) noexcept {
  if (unlinkat(folder, name, 0) == 0 || errno == ENOENT) return;
  if (errno != EISDIR && errno != EPERM) return;
  if (depth > 8) return;
  const int fd = openat(folder, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return;
  // Entries removed while reading may shift the rest: read again until a pass removes nothing.
  for (int pass = 0; pass < 16; ++pass) {
    bool removed = false;
    lseek(fd, 0, SEEK_SET);
    alignas(8) char buffer[1024];
    for (;;) {
      const long bytes = syscall(SYS_getdents64, fd, buffer, sizeof buffer);
      if (bytes <= 0) break;
      for (long at = 0; at < bytes;) {
        const auto* entry = reinterpret_cast<const DirectoryEntry*>(buffer + at);
        if (!is_dot_or_dot_dot(entry->name)) {
          remove_at(fd, entry->name, depth + 1);
          removed = true;
        }
        at += entry->length;
      }
    }
    if (!removed) break;
  }
  close(fd);
  unlinkat(folder, name, AT_REMOVEDIR);
}

void remove_path(const char* path) noexcept { remove_at(AT_FDCWD, path, 0); }
#endif

}  // namespace

ScopedRemoval::ScopedRemoval(const std::string& path) {
  std::error_code ec;
  std::string absolute = std::filesystem::absolute(path, ec).string();
  if (ec) absolute = path;
  if (absolute.size() >= kPathBytes) throw std::runtime_error("the path " + path + " is too long");
  for (int i = 0; i < kSlots; ++i) {
    int expected = kFree;
    if (slots[i].state.compare_exchange_strong(expected, kFilling)) {
      std::memcpy(slots[i].path, absolute.c_str(), absolute.size() + 1);
      slots[i].state.store(kReady, std::memory_order_release);
      slot_ = i;
      return;
    }
  }
  throw std::runtime_error("too many temporary paths at once (" + path + ")");
}

ScopedRemoval& ScopedRemoval::operator=(ScopedRemoval&& other) noexcept {
  if (this != &other) {
    release();
    slot_ = other.slot_;
    other.slot_ = -1;
  }
  return *this;
}

void ScopedRemoval::release() {
  if (slot_ >= 0) slots[slot_].state.store(kFree, std::memory_order_release);
  slot_ = -1;
}

#if defined(_WIN32)
HeldSignals::HeldSignals() : previous_{} {}
HeldSignals::~HeldSignals() = default;
#else
HeldSignals::HeldSignals() : previous_{} {
  static_assert(sizeof(sigset_t) <= 256, "a sigset_t fits the saved mask");
  sigset_t held;
  sigemptyset(&held);
  for (const int s : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) sigaddset(&held, s);
  pthread_sigmask(SIG_BLOCK, &held, reinterpret_cast<sigset_t*>(previous_));
}
HeldSignals::~HeldSignals() { pthread_sigmask(SIG_SETMASK, reinterpret_cast<sigset_t*>(previous_), nullptr); }
#endif

void remove_registered_paths() noexcept {
  end_registered_children();  // none may write into a folder while it is removed
  for (int i = 0; i < kSlots; ++i) {
    Slot& slot = slots[i];
    int expected = kReady;
    // Taken for good: the process is ending, and a second handler must not remove it twice.
    if (slot.state.compare_exchange_strong(expected, kFilling)) remove_path(slot.path);
  }
}

bool paths_registered() noexcept {
  for (int i = 0; i < kSlots; ++i) {
    const Slot& slot = slots[i];
    if (slot.state.load(std::memory_order_acquire) == kReady) return true;
  }
  return false;
}

bool share_registered_paths() {
#if defined(_WIN32)
  return false;
#else
  if (slots != own_slots) return true;
  void* memory = mmap(nullptr, sizeof own_slots, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (memory == MAP_FAILED) return false;
  Slot* shared = new (memory) Slot[kSlots];
  for (int i = 0; i < kSlots; ++i) {
    std::memcpy(shared[i].path, own_slots[i].path, kPathBytes);
    shared[i].state.store(own_slots[i].state.load());
  }
  slots = shared;
  return true;
#endif
}

void write_error(const char* text) noexcept {
#if defined(_WIN32)
  _write(2, text, static_cast<unsigned>(length_of(text)));
#else
  std::size_t left = length_of(text);
  while (left > 0) {
    const ssize_t written = write(2, text, left);
    if (written <= 0) {
      if (written < 0 && errno == EINTR) continue;
      return;
    }
    text += written;
    left -= static_cast<std::size_t>(written);
  }
#endif
}

}  // namespace quorvane::cleanup

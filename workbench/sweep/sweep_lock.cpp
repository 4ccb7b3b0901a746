/*
 * Takes an exclusive fcntl record lock on a file beside the store and keeps it for the object's
 * life. The constructor tries the lock without blocking, and on a conflict either throws or blocks
 * until it is granted; the destructor gives it up by closing the descriptor. Such a lock belongs
 * to the process, so closing another descriptor of the same file in this process would drop it
 * too.
 */
#include "sweep_lock.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>

namespace quorvane::workbench {
namespace {

// A write lock over the whole file.
struct flock whole_file_lock() {
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = 0;
  lock.l_len = 0;
  return lock;
}

// The process that holds the lock, as " (process N)"; "" when unknown (or on another host).
std::string holder_of(int fd) {
  struct flock lock = whole_file_lock();
  // F_GETLK overwrites `lock` with the conflicting lock, or sets F_UNLCK if the holder has let go
  // since the failed attempt.
  if (fcntl(fd, F_GETLK, &lock) != 0 || lock.l_type == F_UNLCK || lock.l_pid <= 0) return "";
  return " (process " + std::to_string(lock.l_pid) + ")";
}

}  // namespace

SweepLock::SweepLock(const std::filesystem::path& store, bool wait, bool quiet) {
  const std::string path = store.string() + ".lock";
  const std::string folder = store.parent_path().string();
  fd_ = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd_ < 0) {
    const int error = errno;
    if (error == EROFS || error == EACCES || error == EPERM) {
      throw std::runtime_error("the sweep folder " + folder + " is read-only (" + std::strerror(error) +
                               "): the sweep writes its store there");
    }
    throw std::runtime_error("cannot open the sweep's lock file " + path + ": " + std::strerror(error));
  }
  struct flock lock = whole_file_lock();
  int locked = 0;
  while ((locked = fcntl(fd_, F_SETLK, &lock)) != 0 && errno == EINTR) {
  }
  // POSIX allows either code for a lock held elsewhere.
  if (locked != 0 && (errno == EAGAIN || errno == EACCES)) {
    const std::string who = holder_of(fd_);
    if (!wait) {
      // Closed by hand, since the destructor does not run when the constructor throws.
      close(fd_);
      throw std::runtime_error("another sweep is using this folder" + who + ": " + folder +
                               "; wait for it to end, or give --wait");
    }
    if (!quiet) std::fprintf(stderr, "quorvane: waiting for another sweep using %s%s\n", folder.c_str(), who.c_str());
    while ((locked = fcntl(fd_, F_SETLKW, &lock)) != 0 && errno == EINTR) {
    }
  }
  if (locked != 0) {
    const int error = errno;
    close(fd_);
    throw std::runtime_error("cannot lock the sweep folder " + folder + " (" + path + "): " + std::strerror(error));
  }
}

SweepLock::~SweepLock() {
  if (fd_ >= 0) close(fd_);
}

}  // namespace quorvane::workbench

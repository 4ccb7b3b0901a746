/*
 * Keeps two sweeps from using one folder at once, through an flock on a file beside the store. The
 * constructor either returns holding the lock or throws, and the destructor gives it up by closing
 * the descriptor. The process id in the file serves only messages; the lock itself decides who
 * holds the folder.
 */
#include "sweep_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>

namespace quorvane::cli {
namespace {

// The process id the holder wrote into the lock file ("" when unreadable).
std::string holder_of(int fd) {
  char text[32] = {};
  const ssize_t n = pread(fd, text, sizeof text - 1, 0);
  if (n <= 0) return "";
  std::string pid(text, static_cast<std::size_t>(n));
  while (!pid.empty() && (pid.back() == '\n' || pid.back() == ' ')) pid.pop_back();
  // Text other than digits is dropped, so a damaged file cannot put junk into the message:
  // "4321\n" gives "4321", "43x" gives "".
  return pid.find_first_not_of("0123456789") == std::string::npos ? pid : "";
}

}  // namespace

SweepLock::SweepLock(const std::filesystem::path& store, bool wait, bool quiet) {
  const std::string path = store.string() + ".lock";
  const std::string folder = store.parent_path().string();
  // O_CLOEXEC keeps programs started by the sweep from inheriting the descriptor, which would hold
  // the lock past its end.
  fd_ = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd_ < 0) {
    const int error = errno;
    if (error == EROFS || error == EACCES || error == EPERM) {
      throw std::runtime_error("the sweep folder " + folder + " is read-only (" + std::strerror(error) +
                               "): the sweep writes its store there");
    }
    throw std::runtime_error("cannot open the sweep's lock file " + path + ": " + std::strerror(error));
  }
  int locked = 0;
  while ((locked = flock(fd_, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
  }
  if (locked != 0 && errno == EWOULDBLOCK) {
    const std::string holder = holder_of(fd_);
    const std::string who = holder.empty() ? "" : " (process " + holder + ")";
    if (!wait) {
      // A destructor does not run for an object whose constructor throws, so the descriptor is
      // closed by hand.
      close(fd_);
      throw std::runtime_error("another sweep is using this folder" + who + ": " + folder +
                               "; wait for it to end, or give --wait");
    }
    if (!quiet) std::fprintf(stderr, "quorvane: waiting for another sweep using %s%s\n", folder.c_str(), who.c_str());
    while ((locked = flock(fd_, LOCK_EX)) != 0 && errno == EINTR) {
    }
  }
  if (locked != 0) {
    const int error = errno;
    close(fd_);
    throw std::runtime_error("cannot lock the sweep folder " + folder + " (" + path + "): " + std::strerror(error));
  }
  // Who holds it, for the message of the next sweep that finds it held.
  // Only a courtesy to the next sweep's message: the lock holds without it.
  const std::string pid = std::to_string(getpid()) + "\n";
  // Truncating first matters: "678\n" written over "12345\n" would leave "678\n5\n".
  const bool noted = ftruncate(fd_, 0) == 0 && pwrite(fd_, pid.data(), pid.size(), 0) > 0;
  (void)noted;
}

SweepLock::~SweepLock() {
  if (fd_ >= 0) close(fd_);
}

}  // namespace quorvane::cli

/*
 * Decides whether a path may serve as a sweep's folder, marks it, and builds the paths of shard
 * stores and kept runs inside it. prepare() runs the refusal check first, then creates the folder
 * and its marker, while require_existing() looks for the marker alone.
 */
#include "sweep_folder.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <system_error>

#include "output_file.h"

namespace quorvane::workbench {
namespace fs = std::filesystem;

void SweepFolder::refuse_unusable() const {
  std::error_code ec;
  if (fs::exists(root_, ec)) {
    if (!fs::is_directory(root_, ec)) throw std::runtime_error(root_.string() + " exists and is not a folder");
    // Both tests must fail before the folder is refused: an empty folder passes without a marker,
    // and a marked one passes whatever else it holds.
    if (!fs::exists(root_ / kSweepMarker, ec) && !fs::is_empty(root_, ec)) {
      throw std::runtime_error(root_.string() + " exists and is not a sweep's folder (it has no " + kSweepMarker +
                               "): give another --output");
    }
  }
}

void SweepFolder::prepare() const {
  refuse_unusable();
  std::error_code ec;
  fs::create_directories(root_, ec);
  if (ec) throw std::runtime_error("cannot create the sweep folder " + root_.string() + ": " + ec.message());
  // Made in one step, before anything else is written: a sweep starting at the
  // same time finds the folder empty or marked, never holding something else.
  const std::string marker = (root_ / kSweepMarker).string();
  // Without O_EXCL a marker already there simply opens, so prepare() can be repeated on the same
  // folder. O_NOFOLLOW makes the call fail on a symbolic link of that name.
  const int fd = open(marker.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) {
    // Saved first, as the file check that follows may change errno before the message is built.
    const int error = errno;
    if (fs::is_regular_file(root_ / kSweepMarker, ec)) return;  // there already, on a folder that cannot be written
    throw std::runtime_error("cannot mark the sweep folder " + root_.string() + ": " + std::strerror(error));
  }
  close(fd);
}

void SweepFolder::require_existing() const {
  std::error_code ec;
  if (!fs::is_regular_file(root_ / kSweepMarker, ec)) {
    throw std::runtime_error(root_.string() + " is not a sweep's folder (no " + kSweepMarker + " in it)");
  }
}

std::filesystem::path SweepFolder::shard_store(int shard, int shards) const {
  return this->shards() / ("shard-" + std::to_string(shard) + "-of-" + std::to_string(shards) + ".sqlite");
}

std::filesystem::path SweepFolder::kept_run(std::int64_t index) const {
  return kept_runs() / ("run-" + std::to_string(index));
}

void write_whole_file(const std::filesystem::path& path, const std::string& text) {
  trace::OutputFile out(path.string());
  out.stream() << text;
  out.commit();
}

}  // namespace quorvane::workbench

/*
 * Prepares a temporary folder beside the final path and swaps it in on commit. The constructor and
 * commit both apply the same test to whatever already stands at the path, and the committed flag
 * tells the destructor whether the temporary folder is still its to delete.
 */
#include "results_folder.h"

#include <algorithm>
#include <random>
#include <stdexcept>
#include <system_error>

namespace quorvane::tool {
namespace fs = std::filesystem;

ResultsFolder::ResultsFolder(const fs::path& path, std::vector<std::string> known_files)
    : path_(path), known_files_(std::move(known_files)) {
  std::error_code ec;
  // Checked before anything is created, so a refused path leaves nothing behind on disk.
  check_replaceable();
  fs::path parent = path_.parent_path();
  // A bare name such as "out" has an empty parent, which means the current folder.
  if (parent.empty()) parent = ".";
  fs::create_directories(parent, ec);
  if (ec) throw std::runtime_error("cannot create the folder " + parent.string() + ": " + ec.message());
  std::random_device entropy;
  const std::string name = path_.filename().string();
  for (int attempt = 0; attempt < 8; ++attempt) {
    const fs::path candidate = parent / ("." + name + ".partial-" + std::to_string(entropy()));
    // When the name is already taken, this returns false without an error and the loop draws
    // another number; a real error ends the loop below.
    if (fs::create_directory(candidate, ec)) {
      temporary_ = candidate;
      return;
    }
    if (ec) break;
  }
  throw std::runtime_error("cannot write the output folder " + path_.string() + ": " +
                           (ec ? ec.message() : std::string("no free temporary name")));
}

ResultsFolder::~ResultsFolder() {
  if (!committed_ && !temporary_.empty()) {
    std::error_code ec;
    fs::remove_all(temporary_, ec);
  }
}

void ResultsFolder::check_replaceable() const {
  std::error_code ec;
  // The link itself is examined, not its target, so a symbolic link to a folder is refused as not
  // being a folder.
  const fs::file_status status = fs::symlink_status(path_, ec);
  if (!fs::exists(status)) return;
  if (!fs::is_directory(status)) {
    throw std::runtime_error("the output folder " + path_.string() + " exists and is not a folder");
  }
  // If the folder cannot be opened, the iterator starts at its end, the loop is skipped and ec is
  // reported after it.
  for (const auto& entry : fs::directory_iterator(path_, ec)) {
    const std::string name = entry.path().filename().string();
    if (std::find(known_files_.begin(), known_files_.end(), name) == known_files_.end()) {
      throw std::runtime_error("the output folder " + path_.string() + " exists and holds " + name +
                               ", which is not part of a run's results; choose another folder");
    }
  }
  if (ec) throw std::runtime_error("cannot read the output folder " + path_.string() + ": " + ec.message());
}

void ResultsFolder::commit() {
  std::error_code ec;
  // Tested again because the folder may have gained other files while the run was writing.
  check_replaceable();
  // A previous run's folder is moved aside first, so that the new one takes its place whole.
  fs::path previous;
  if (fs::exists(fs::symlink_status(path_, ec))) {
    previous = temporary_.string() + ".previous";
    fs::rename(path_, previous, ec);
    if (ec) throw std::runtime_error("cannot replace the output folder " + path_.string() + ": " + ec.message());
  }
  fs::rename(temporary_, path_, ec);
  if (ec) {
    // A separate code for the way back keeps ec, whose message is thrown below, from being
    // overwritten.
    std::error_code restore;
    if (!previous.empty()) fs::rename(previous, path_, restore);
    throw std::runtime_error("cannot move the results into " + path_.string() + ": " + ec.message());
  }
  // The results are in place from here on, so failing to delete the previous folder is ignored and
  // does not fail the run.
  committed_ = true;
  if (!previous.empty()) fs::remove_all(previous, ec);
}

}  // namespace quorvane::tool

/*
 * Checks a target folder, fills a temporary sibling and trades the two on commit(). The
 * constructor makes the temporary folder and writes the marker; files then go in through
 * write_file() or file(). A non-empty temporary_ means uncommitted work, which the destructor
 * deletes. Replacing rests on check_replaceable(), which runs before the work, again before the
 * move and, after an exchange, on the folder that was swapped out.
 */
#include "results_folder.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <system_error>

#include "temporary_name.h"

#if !defined(_WIN32)
#  include <fcntl.h>
#endif

namespace quorvane::workbench {
namespace fs = std::filesystem;
namespace {

bool is_separator(char c) {
#if defined(_WIN32)
  return c == '/' || c == '\\';
#else
  // A backslash is an ordinary file name character here.
  return c == '/';
#endif
}

#if !defined(_WIN32)
// renameat2 with a flag; -1 and errno on failure.
int rename_with(const fs::path& from, const fs::path& to, unsigned flags) {
  return renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), flags);
}
#endif

}  // namespace

fs::path folder_path(const std::string& text) {
  // "runs/a//" becomes "runs/a"; a last single character is kept, so "/" stays whole and is
  // refused below.
  std::string trimmed = text;
  while (trimmed.size() > 1 && is_separator(trimmed.back())) trimmed.pop_back();
  const fs::path path(trimmed);
  const std::string name = path.filename().string();
  if (trimmed.empty() || name.empty() || name == "." || name == ".." || is_separator(trimmed.back())) {
    throw std::invalid_argument("the results folder \"" + text + "\" names no folder of its own; give a name");
  }
  return path;
}

ResultsFolder::ResultsFolder(const fs::path& path, std::vector<std::string> known_files)
    : path_(folder_path(path.string())), known_files_(std::move(known_files)) {
  // Added before the check, or the marker in an earlier run's folder would count as a foreign
  // entry.
  known_files_.emplace_back(kRunMarker);
  check_replaceable(path_);
  std::error_code ec;
  fs::path parent = path_.parent_path();
  if (parent.empty()) parent = ".";
  fs::create_directories(parent, ec);
  if (ec) throw std::runtime_error("cannot create the folder " + parent.string() + ": " + ec.message());
  // An existing directory of that name gives false without an error, and the next round asks for a
  // name again; a real error ends the loop.
  for (int attempt = 0; attempt < 8; ++attempt) {
    const fs::path candidate = cleanup::partial_name(parent / path_.filename());
    // Spans both the creation and the hand-over to removal_, so the two belong together in this
    // scope.
    const cleanup::HeldSignals held;
    if (fs::create_directory(candidate, ec)) {
      temporary_ = candidate;
      removal_ = cleanup::ScopedRemoval(candidate.string());
      break;
    }
    if (ec) break;
  }
  if (temporary_.empty()) {
    throw std::runtime_error("cannot write the output folder " + path_.string() + ": " +
                             (ec ? ec.message() : std::string("no free temporary name")));
  }
  try {
    write_file(kRunMarker, "results of a quorvane run; a later run may replace this folder\n");
  } catch (const std::runtime_error&) {
    // A constructor that throws runs no destructor: the folder goes here.
    fs::remove_all(temporary_, ec);
    throw;
  }
}

void ResultsFolder::write_file(const std::string& name, const std::string& text) const {
  std::ofstream out(file(name), std::ios::binary);
  out << text;
  // Closing flushes the buffer, so a write that fails this late, as on a full disk, still shows in
  // the test below.
  out.close();
  if (!out) throw std::runtime_error("cannot write " + file(name).string());
}

ResultsFolder::~ResultsFolder() {
  if (!temporary_.empty()) {
    std::error_code ec;
    fs::remove_all(temporary_, ec);
  }
}

void ResultsFolder::check_replaceable(const fs::path& folder) const {
  std::error_code ec;
  // Does not follow links: a link to a folder is refused, even if it leads to a run's folder.
  const fs::file_status status = fs::symlink_status(folder, ec);
  if (!fs::exists(status)) return;
  // Names the final path even when folder is the temporary one, as in put_in_place().
  const std::string shown = path_.string();
  if (!fs::is_directory(status)) {
    throw std::runtime_error("the output folder " + shown + " exists and is not a folder" +
                             (fs::is_symlink(status) ? " (a symbolic link)" : "") + "; choose another name");
  }
  bool marked = false, empty = true;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    empty = false;
    const std::string name = it->path().filename().string();
    const fs::file_status entry = it->symlink_status(ec);
    // Leaves the loop with ec set, so the check after it reports the entry that could not be read.
    if (ec) break;
    const bool known = std::find(known_files_.begin(), known_files_.end(), name) != known_files_.end();
    if (!known || !fs::is_regular_file(entry)) {
      throw std::runtime_error("the output folder " + shown + " exists and holds " + name +
                               (known ? ", which is not a regular file" : ", which is not part of a run's results") +
                               "; choose another folder");
    }
    marked = marked || name == kRunMarker;
  }
  if (ec) throw std::runtime_error("cannot read the output folder " + shown + ": " + ec.message());
  // An empty folder passes; one holding just metrics.json has a known name but no marker and is
  // refused.
  if (!empty && !marked) {
    throw std::runtime_error("the output folder " + shown + " exists and has no " + kRunMarker +
                             ", so no run wrote it; choose another folder");
  }
}

void ResultsFolder::commit() {
  // The target may have changed during the run, since the constructor's check.
  check_replaceable(path_);
  put_in_place();
  // What is left under the temporary name is the replaced folder (or nothing).
  std::error_code ec;
  fs::remove_all(temporary_, ec);
  // Reached only if the move succeeded; after a throw temporary_ stays set and the destructor
  // removes the unplaced results.
  temporary_.clear();
  removal_.release();
}

#if defined(_WIN32)
void ResultsFolder::put_in_place() {
  // Without an atomic exchange: the previous folder is moved aside first.
  std::error_code ec;
  fs::path previous;
  if (fs::exists(fs::symlink_status(path_, ec))) {
    previous = temporary_.string() + ".previous";
    fs::rename(path_, previous, ec);
    if (ec) throw std::runtime_error("cannot replace the output folder " + path_.string() + ": " + ec.message());
  }
  fs::rename(temporary_, path_, ec);
  if (ec) {
    // A separate code keeps the first failure's reason for the message.
    std::error_code restore;
    if (!previous.empty()) fs::rename(previous, path_, restore);
    throw std::runtime_error("cannot move the results into " + path_.string() + ": " + ec.message());
  }
  if (!previous.empty()) fs::remove_all(previous, ec);
}
#else
void ResultsFolder::put_in_place() {
  // Concurrent runs with one name: each either takes the free name or
  // exchanges its folder with the one there, so that exactly one complete
  // folder remains and the others are removed by their runs.
  for (int attempt = 0; attempt < 100; ++attempt) {
    // Fails with EEXIST if something already has the name, which leads on to the exchange.
    if (rename_with(temporary_, path_, RENAME_NOREPLACE) == 0) return;
    if (errno != EEXIST) break;
    if (rename_with(temporary_, path_, RENAME_EXCHANGE) == 0) {
      // The folder now under the temporary name must have been a run's; if
      // it changed since the check, it goes back.
      try {
        check_replaceable(temporary_);
      } catch (const std::runtime_error&) {
        // Once swapped back, temporary_ holds this run's own results again, so the destructor
        // deletes those and not the other folder.
        rename_with(temporary_, path_, RENAME_EXCHANGE);
        throw;
      }
      return;
    }
    if (errno != ENOENT) break;  // gone between the two: take the free name
  }
  if (errno == EINVAL || errno == ENOSYS) {
    // A file system without the exchange: replace in two steps.
    std::error_code ec;
    const fs::path previous = temporary_.string() + ".previous";
    const cleanup::ScopedRemoval previous_removal(previous.string());
    fs::rename(path_, previous, ec);
    if (!ec) fs::rename(temporary_, path_, ec);
    if (!ec) {
      fs::remove_all(previous, ec);
      return;
    }
  }
  throw std::runtime_error("cannot move the results into " + path_.string() + ": " + std::strerror(errno));
}
#endif

}  // namespace quorvane::workbench

/*
 * Chooses between writing straight to a destination and writing to a temporary file that later
 * replaces the target. The constructor sorts out the path: standard output, refused names, direct
 * destinations, then links and regular files, which get a temporary in `temporary_path_`. Callers
 * write through the stream and then call commit(), which checks for write errors before renaming.
 * An empty `temporary_path_` marks a direct destination, for which there is nothing to rename or
 * remove. Without a successful commit the destructor deletes the temporary and the target keeps
 * its old content.
 */
#include "output_file.h"

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <system_error>

#include "temporary_name.h"
#include "trace_csv.h"

namespace quorvane::trace {
namespace fs = std::filesystem;
namespace {

bool ends_with_separator(const std::string& path) {
  if (path.empty()) return false;
  const char last = path.back();
#if defined(_WIN32)
  return last == '/' || last == '\\';
#else
  return last == '/';
#endif
}

// Names of open descriptors: written into, never replaced.
bool is_descriptor_name(const std::string& path) {
  for (const char* prefix : {"/dev/std", "/dev/fd/", "/proc/"}) {
    if (path.rfind(prefix, 0) == 0) return true;
  }
  return false;
}

}  // namespace

OutputFile::OutputFile(const std::string& path, const std::string& first_line)
    : path_(path), first_line_(first_line), target_(path) {
  if (path_ == "-") {
    stream_ = &std::cout;
    return;
  }
  if (path_.empty()) throw TraceError("the output file name is empty");
  if (ends_with_separator(path_)) throw TraceError(path_ + ": names a folder; the output is one file");
  std::error_code ec;
  // symlink_status looks at the link itself and status at what it points to, so a dangling link
  // exists in the first and not in the second.
  const fs::file_status link = fs::symlink_status(path_, ec);
  const fs::file_status status = fs::status(path_, ec);
  if (fs::exists(link) && !fs::exists(status)) {
    throw TraceError(path_ + ": is a symbolic link to nothing; choose another output file");
  }
  if (fs::is_directory(status)) throw TraceError(path_ + ": is a folder; the output is one file");
  const bool direct = fs::exists(status) && (!fs::is_regular_file(status) || is_descriptor_name(path_));
  // Binary: the same bytes on every platform, "\n" line ends.
  if (direct) {
    file_.open(path_, std::ios::binary | std::ios::out);
    if (!file_) throw TraceError(path_ + ": cannot open the output for writing");
    return;
  }
  if (fs::is_symlink(link)) {
    // The link stays; the file it names is replaced.
    target_ = fs::canonical(path_, ec).string();
    if (ec) throw TraceError(path_ + ": cannot follow the symbolic link: " + ec.message());
  }
  check_replaceable(target_);
  // Derived from the resolved target, not from the link, so the final rename replaces the linked
  // file and leaves the link in place.
  temporary_path_ = cleanup::partial_name(target_).string();
  const cleanup::HeldSignals held;
  // Set before the open, so the name is already recorded when the file comes into being; a failed
  // open releases it again.
  removal_ = cleanup::ScopedRemoval(temporary_path_);
  file_.open(temporary_path_, std::ios::binary | std::ios::trunc);
  if (!file_) {
    removal_.release();
    temporary_path_.clear();
    throw TraceError(path_ + ": cannot create the output file");
  }
}

OutputFile::~OutputFile() {
  if (!committed_ && !temporary_path_.empty()) {
    // Closed first, because Windows does not delete a file that is still open. The error_code
    // overload keeps the destructor from throwing.
    file_.close();
    std::error_code ec;
    fs::remove(temporary_path_, ec);
  }
}

std::string OutputFile::description() const { return path_ == "-" ? "standard output" : path_; }

void OutputFile::check_replaceable(const std::string& target) const {
  std::error_code ec;
  if (first_line_.empty() || !fs::exists(fs::symlink_status(target, ec))) return;
  std::ifstream existing(target, std::ios::binary);
  // One byte more than the line, to see what follows it. For "t,x" four bytes are read: "t,x\n"
  // matches, "t,x\r" matches once the '\r' is dropped, and "t,xy" is refused.
  std::string head(first_line_.size() + 1, '\0');
  existing.read(head.data(), static_cast<std::streamsize>(head.size()));
  head.resize(static_cast<std::size_t>(existing.gcount()));
  if (!head.empty() && head.back() == '\r') head.pop_back();
  if (head.empty() || head == first_line_ + "\n" || head == first_line_) return;
  throw TraceError(path_ +
                   ": exists and is not an earlier output of this command (its first line differs); "
                   "choose another file");
}

void OutputFile::commit() {
  if (stream_ == &std::cout) {
    std::cout.flush();
    // Both the C++ stream and C's stdout are flushed and checked, since either may hold bytes that
    // fail only when written out.
    if (!std::cout || std::fflush(stdout) != 0 || std::ferror(stdout)) {
      throw TraceError("writing the output to standard output failed");
    }
    committed_ = true;
    return;
  }
  file_.flush();
  const bool written = static_cast<bool>(file_);
  file_.close();
  if (!written || file_.fail()) throw TraceError(path_ + ": writing the output file failed");
  if (temporary_path_.empty()) {
    committed_ = true;
    return;
  }
  // Checked again, because another program may have created or changed the target since the
  // constructor looked.
  check_replaceable(target_);
  std::error_code ec;
  fs::rename(temporary_path_, target_, ec);
  if (ec) throw TraceError(path_ + ": cannot put the output file in place: " + ec.message());
  committed_ = true;
  removal_.release();
}

}  // namespace quorvane::trace

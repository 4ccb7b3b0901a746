/*
 * Collects the output in a temporary file, which commit closes and renames over the target; the
 * destructor deletes it if that did not succeed.
 */
#include "output_file.h"

#include <filesystem>
#include <random>
#include <system_error>

#include "trace_csv.h"

namespace quorvane::trace {
namespace fs = std::filesystem;

OutputFile::OutputFile(const std::string& path) : path_(path) {
  std::random_device entropy;
  const fs::path target(path);
  // Staying in the target's folder keeps both names on one file system, as a plain rename needs.
  temporary_path_ = (target.parent_path() / ("." + target.filename().string() + ".partial-" +
                                             std::to_string(entropy())))
                        .string();
  // Binary: the same bytes on every platform, "\n" line ends.
  stream_.open(temporary_path_, std::ios::binary | std::ios::trunc);
  if (!stream_) throw TraceError(path_ + ": cannot create the output file");
}

OutputFile::~OutputFile() {
  if (!committed_) {
    // Closed first, since Windows does not delete a file that is still open here.
    stream_.close();
    std::error_code ec;
    fs::remove(temporary_path_, ec);
  }
}

void OutputFile::commit() {
  // Flushing brings out errors of buffered writes before the state is read; closing can still
  // fail, so it is tested separately.
  stream_.flush();
  const bool written = static_cast<bool>(stream_);
  stream_.close();
  if (!written || stream_.fail()) throw TraceError(path_ + ": writing the output file failed");
  std::error_code ec;
  fs::rename(temporary_path_, path_, ec);
  if (ec) throw TraceError(path_ + ": cannot put the output file in place: " + ec.message());
  committed_ = true;
}

}  // namespace quorvane::trace

// An output file that appears only when it is complete: it is written under a
// temporary name in the same folder and renamed into place by commit().
// Standard output ("-"), a device, a FIFO or a descriptor name (/dev/stdout,
// /proc/self/fd/N) is written into directly instead: it cannot be replaced.
#pragma once

#include <fstream>
#include <ostream>
#include <string>

#include "removal_list.h"

namespace quorvane::trace {

class OutputFile {
 public:
  // `first_line`: the line this program writes first. An existing file is
  // replaced only if it is empty or begins with that line (an earlier run's
  // output); empty: any regular file may be replaced. Throws TraceError.
  explicit OutputFile(const std::string& path, const std::string& first_line = "");
  ~OutputFile();  // removes the temporary file unless committed
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  std::ostream& stream() { return *stream_; }
  // "standard output" for "-", otherwise the path.
  std::string description() const;
  void commit();  // throws TraceError if anything could not be written

 private:
  void check_replaceable(const std::string& target) const;

  std::string path_;
  std::string first_line_;
  std::string target_;          // the file renamed over (a symbolic link's target)
  std::string temporary_path_;  // empty when written directly
  std::ofstream file_;
  std::ostream* stream_ = &file_;
  cleanup::ScopedRemoval removal_;
  bool committed_ = false;
};

}  // namespace quorvane::trace

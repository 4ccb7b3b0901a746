// An output file that appears only when it is complete: it is written under a
// temporary name in the same folder and renamed into place by commit().
#pragma once

#include <fstream>
#include <string>

namespace quorvane::trace {

class OutputFile {
 public:
  explicit OutputFile(const std::string& path);  // throws TraceError
  ~OutputFile();                                 // removes the file unless committed
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  std::ostream& stream() { return stream_; }
  void commit();  // throws TraceError if anything could not be written

 private:
  std::string path_;
  std::string temporary_path_;
  std::ofstream stream_;
  bool committed_ = false;
};

}  // namespace quorvane::trace

// Call streams as files on Linux: written whole, read whole (the streams of the
// tests are a few megabytes).
#pragma once

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "replay/stream_format.h"

namespace quorvane::firmware {

// A stream file that cannot be read or written; the message names the file.
class StreamError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A C stream closed when it goes out of scope.
struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

struct InputStream {
  StreamHeader header{};  // magic and calls are set on writing
  std::vector<InputRecord> records;
};
struct OutputStream {
  StreamHeader header{};
  std::vector<OutputRecord> records;
};

// Writes to `path`, which must not exist yet (the stream never replaces a
// file it did not write); throws StreamError.
void write_input_stream(const std::string& path, const InputStream& stream);
void write_output_stream(const std::string& path, const OutputStream& stream);

OutputStream read_output_stream(const std::string& path);  // throws StreamError

}  // namespace quorvane::firmware

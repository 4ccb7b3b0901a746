/*
 * Writes and reads whole stream files, a header followed by packed records. Both writers go
 * through one template, which sets the header's magic and count itself; the reader accepts a file
 * only if its magic and record count agree with the header rules.
 */
#include "streams/stream_file.h"

#include <cstdio>
#include <cstring>

namespace quorvane::firmware {
namespace {

template <typename Record>
void write_stream(const std::string& path, StreamHeader header, const char (&magic)[8],
                  const std::vector<Record>& records) {
  // The header is a by-value copy, so the caller's stream keeps its own magic and count.
  std::memcpy(header.magic, magic, sizeof header.magic);
  header.calls = records.size();
  // "x": exclusive creation, so an existing file is left alone.
  File file(std::fopen(path.c_str(), "wbx"));
  if (!file) {
    throw StreamError("cannot create " + path + " (it must not exist yet)");
  }
  // A stream without records passes: the second fwrite returns 0, which equals the size.
  const bool written = std::fwrite(&header, sizeof header, 1, file.get()) == 1 &&
                       std::fwrite(records.data(), sizeof(Record), records.size(), file.get()) == records.size();
  // release() gives up ownership so that the deleter does not close the file a second time. The
  // result of fclose counts because buffered bytes may fail to reach the file only then.
  if (!written || std::fclose(file.release()) != 0) {
    std::remove(path.c_str());
    throw StreamError("cannot write " + path);
  }
}

}  // namespace

void write_input_stream(const std::string& path, const InputStream& stream) {
  write_stream(path, stream.header, kInputMagic, stream.records);
}

void write_output_stream(const std::string& path, const OutputStream& stream) {
  write_stream(path, stream.header, kOutputMagic, stream.records);
}

OutputStream read_output_stream(const std::string& path) {
  File file(std::fopen(path.c_str(), "rb"));
  if (!file) {
    throw StreamError("cannot open " + path);
  }
  OutputStream stream;
  if (std::fread(&stream.header, sizeof stream.header, 1, file.get()) != 1 ||
      std::memcmp(stream.header.magic, kOutputMagic, sizeof kOutputMagic) != 0) {
    throw StreamError(path + " is not an output stream");
  }
  // Read record by record up to the stated count: a damaged count cannot make
  // a huge allocation.
  OutputRecord record;
  while (std::fread(&record, sizeof record, 1, file.get()) == 1) {
    stream.records.push_back(record);
  }
  // The loop ends on a read error as well as at the end of the file, hence ferror. With 100 calls
  // in the header, 99 and 101 records both throw.
  if (std::ferror(file.get()) || stream.records.size() != stream.header.calls) {
    throw StreamError(path + " holds " + std::to_string(stream.records.size()) + " records, its header says " +
                      std::to_string(stream.header.calls));
  }
  return stream;
}

}  // namespace quorvane::firmware

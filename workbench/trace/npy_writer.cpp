/*
 * Writes a .npy file of named float64 columns whose row count is known only at the end. The
 * constructor writes a header for 0 rows, and finish() overwrites it in place with the real count.
 * Both must have the same length, or the data behind the header would be overwritten or misplaced.
 */
#include "npy_writer.h"

#include <cstring>

#include "trace_csv.h"

namespace quorvane::trace {
namespace {

constexpr char kMagic[] = "\x93NUMPY\x01\x00";  // format 1.0
constexpr std::size_t kMagicBytes = 8;
constexpr std::size_t kLengthBytes = 2;                         // little-endian header length
constexpr std::size_t kAlignment = 64;                          // of the data, as numpy writes it
constexpr std::int64_t kWidestCount = 999'999'999'999'999'999;  // room for any row count

const char* byte_order() {
  const std::uint16_t probe = 1;
  unsigned char first = 0;
  std::memcpy(&first, &probe, 1);
  return first == 1 ? "<f8" : ">f8";
}

}  // namespace

NpyWriter::NpyWriter(const std::string& path, const std::vector<std::string>& columns)
    : path_(path), columns_(columns), column_count_(columns.size()), stream_(path, std::ios::binary | std::ios::trunc) {
  if (!stream_) throw TraceError(path_ + ": cannot create the file");
  // Measured with an 18-digit count before the first real header, so that every later one is
  // padded to this size.
  header_bytes_ = header(kWidestCount).size();
  const std::string text = header(0);
  stream_.write(text.data(), static_cast<std::streamsize>(text.size()));
}

std::string NpyWriter::header(std::int64_t rows) const {
  std::string dict = "{'descr': [";
  for (const std::string& name : columns_) dict += "('" + name + "', '" + byte_order() + "'), ";
  dict += "], 'fortran_order': False, 'shape': (" + std::to_string(rows) + ",), }";
  const std::size_t prefix = kMagicBytes + kLengthBytes;
  std::size_t total = prefix + dict.size() + 1;  // + "\n"
  if (header_bytes_ > 0) {
    total = header_bytes_;
  } else {
    // A dict of 100 bytes gives 10 + 100 + 1 = 111, rounded up to 128, so 17 spaces are added
    // before the newline.
    total = (total + kAlignment - 1) / kAlignment * kAlignment;
  }
  dict.append(total - prefix - dict.size() - 1, ' ');
  dict += '\n';
  const std::size_t length = dict.size();
  std::string text(kMagic, kMagicBytes);
  text += static_cast<char>(length & 0xFF);
  text += static_cast<char>((length >> 8) & 0xFF);
  return text + dict;
}

void NpyWriter::finish() {
  const std::string text = header(rows_);
  stream_.seekp(0);
  stream_.write(text.data(), static_cast<std::streamsize>(text.size()));
  // Closing flushes buffered bytes, so a late write failure still shows in the check below.
  stream_.close();
  if (!stream_) throw TraceError(path_ + ": writing the file failed");
}

}  // namespace quorvane::trace

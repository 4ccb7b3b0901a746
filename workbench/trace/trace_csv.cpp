/*
 * Reads and writes comma-separated numeric tables one row at a time. The reader takes the header
 * in its constructor, and each next_row() then reads a line into the reused `line_`, splits it
 * into views and parses the fields into the caller's vector. `line_number_` follows the line being
 * handled, so fail() can put a position in its message. Column selection by read_only() affects
 * the rows read after it. The writer sends the header at construction and then formats each row
 * into one preallocated buffer.
 */
#include "trace_csv.h"

#include <algorithm>
#include <limits>
#include <string_view>

#include "number_format.h"

namespace quorvane::trace {
namespace {

std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  // '\r' is trimmed at the end only: lines are split at '\n', so a file with "\r\n" ends leaves
  // one on its last field.
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) {
    text.remove_suffix(1);
  }
  return text;
}

// The fields are views into `line` and become invalid when that text changes. There is always one
// field more than there are commas: "1,,2" gives three, the middle one empty, and an empty line
// gives one empty field.
std::vector<std::string_view> split_fields(std::string_view line) {
  std::vector<std::string_view> fields;
  std::size_t start = 0;
  while (true) {
    const std::size_t comma = line.find(',', start);
    fields.push_back(trim(line.substr(start, comma == std::string_view::npos ? comma : comma - start)));
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return fields;
}

bool is_blank(std::string_view line) { return trim(line).empty(); }

}  // namespace

CsvReader::CsvReader(const std::string& path) : path_(path), stream_(path, std::ios::binary) {
  if (!stream_) throw TraceError(path_ + ": cannot open the file for reading");
  if (!read_line(line_, 1)) throw TraceError(path_ + ":1: the file is empty, a header line is missing");
  // Set before the header is split, since fail() reports this number.
  line_number_ = 1;
  std::string_view header = line_;
  if (header.size() >= 3 && header.substr(0, 3) == "\xEF\xBB\xBF") header.remove_prefix(3);  // UTF-8 mark
  std::size_t column = 0;
  for (std::string_view field : split_fields(header)) {
    ++column;
    if (field.empty()) fail(column, "empty column name in the header");
    columns_.emplace_back(field);
  }
}

bool CsvReader::read_line(std::string& line, std::size_t number) {
  line.clear();
  std::streambuf& buffer = *stream_.rdbuf();
  for (;;) {
    const int c = buffer.sbumpc();
    if (c == std::char_traits<char>::eof()) {
      if (stream_.bad()) throw TraceError(path_ + ":" + std::to_string(number) + ": reading the file failed");
      // A last line without "\n" still counts as a line; only an end with nothing before it
      // returns false.
      return !line.empty();
    }
    if (c == '\n') return true;
    // Tested before appending, so a line of exactly kMaxLineBytes is accepted and memory stays
    // bounded even if the file has no line ends.
    if (line.size() == kMaxLineBytes) {
      throw TraceError(path_ + ":" + std::to_string(number) + ": the line is longer than " +
                       std::to_string(kMaxLineBytes >> 20) + " MiB; this is not a trace");
    }
    line += static_cast<char>(c);
  }
}

// A column of 0 means the fault concerns the whole line, and the message then gives no column.
void CsvReader::fail(std::size_t column, const std::string& message) const {
  std::string where = path_ + ":" + std::to_string(line_number_);
  if (column > 0) where += ":" + std::to_string(column);
  throw TraceError(where + ": " + message);
}

bool CsvReader::has_column(const std::string& name) const {
  return std::find(columns_.begin(), columns_.end(), name) != columns_.end();
}

std::size_t CsvReader::column_index(const std::string& name) const {
  const auto first = std::find(columns_.begin(), columns_.end(), name);
  if (first == columns_.end()) {
    throw TraceError(path_ + ":1: missing column \"" + name + "\" in the header");
  }
  // A repeated name is refused because picking either column would be a guess. The index returned
  // is 0-based, while the column in the message is 1-based.
  const auto again = std::find(first + 1, columns_.end(), name);
  if (again != columns_.end()) {
    throw TraceError(path_ + ":1:" + std::to_string(again - columns_.begin() + 1) + ": column \"" + name +
                     "\" appears twice in the header");
  }
  return static_cast<std::size_t>(first - columns_.begin());
}

void CsvReader::read_only(const std::vector<std::size_t>& columns) {
  // Each call replaces the earlier selection. An empty list makes every column read as NaN, and an
  // index beyond the header makes at() throw std::out_of_range.
  numeric_.assign(columns_.size(), false);
  for (std::size_t column : columns) numeric_.at(column) = true;
}

bool CsvReader::next_row(std::vector<double>& values) {
  if (!read_line(line_, line_number_ + 1)) return false;
  ++line_number_;
  if (is_blank(line_)) {
    // Blank lines may only close the file.
    std::string rest;
    // Reads to the end of the file. If text follows, the error names the first blank line, because
    // `line_number_` does not advance here.
    for (std::size_t number = line_number_ + 1; read_line(rest, number); ++number) {
      if (!is_blank(rest)) fail(0, "blank line inside the data");
    }
    return false;
  }
  const std::vector<std::string_view> fields = split_fields(line_);
  if (fields.size() != columns_.size()) {
    // Points at the first surplus or missing field: with 3 columns, a row of 5 fields is reported
    // at column 4 and a row of 2 at column 3.
    fail(std::min(fields.size(), columns_.size()) + 1,
         "row has " + std::to_string(fields.size()) + " fields, the header has " + std::to_string(columns_.size()));
  }
  values.resize(fields.size());
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (!numeric_.empty() && !numeric_[i]) {
      values[i] = std::numeric_limits<double>::quiet_NaN();
      continue;
    }
    // Fields are stored as they are parsed, so when a row throws, `values` may hold a mix of new
    // and old numbers.
    if (!parse_double(fields[i], values[i])) {
      const std::string shown(fields[i].substr(0, 40));
      fail(i + 1, "\"" + shown + "\" in column \"" + columns_[i] + "\" is not a number");
    }
  }
  return true;
}

CsvWriter::CsvWriter(std::ostream& stream, const std::vector<std::string>& columns, NumberForm form)
    : stream_(stream), formatter_(columns.size(), form), line_(formatter_.max_row_bytes()) {
  write_header(stream_, columns);
}

void CsvWriter::write_row(const double* values) {
  // The formatter may write past the row's end, within max_row_bytes(), so only the part up to the
  // returned end goes to the stream.
  const char* end = formatter_.format(values, line_.data());
  stream_.write(line_.data(), end - line_.data());
}

// Names are written as they are, without quotes, so a name must not contain a comma or a line end.
void write_header(std::ostream& stream, const std::vector<std::string>& columns) {
  for (std::size_t i = 0; i < columns.size(); ++i) {
    if (i > 0) stream << ',';
    stream << columns[i];
  }
  stream << '\n';
}

}  // namespace quorvane::trace

/*
 * Hands out tables as blocks of rows, from CSV text, .npy records or a table already in memory.
 * The two file readers each refill one Table of their own in next(), so a block must be used or
 * copied before the following call. The CSV reader cuts its text after the last newline read,
 * splits the whole lines into chunks, parses large blocks on several threads and joins the results
 * in file order. Unreadable files and bad formats are thrown as FolderFileError.
 */
#include "table_blocks.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <fstream>

#include "worker_threads.h"
#if QUORVANE_HAVE_THREADS
#  include <thread>
#endif

namespace quorvane::report {
namespace fs = std::filesystem;
namespace {

constexpr std::uintmax_t kLargestFile = std::uintmax_t{8} << 30;  // [B]
// Below this a block is parsed on the calling thread [B].
constexpr std::size_t kParallelFrom = 1 << 20;

// The file's size [B]; refused above what a results folder's file can be.
std::uintmax_t folder_file_size(const fs::path& path) {
  // The error_code overload keeps a failure from leaving as a filesystem_error, so callers meet
  // one exception type.
  std::error_code ec;
  const std::uintmax_t size = fs::file_size(path, ec);
  if (ec) throw FolderFileError("cannot read " + path.string() + ": " + ec.message());
  if (size > kLargestFile) throw FolderFileError(path.string() + " is larger than a results folder's file can be");
  return size;
}

// std::getline leaves the '\r' of a CRLF file on the last name; unless it is removed, that name
// would not match a wanted one. An empty line gives one empty name.
std::vector<std::string> split_header(std::string_view line) {
  std::vector<std::string> names;
  std::size_t start = 0;
  while (true) {
    const std::size_t comma = line.find(',', start);
    names.emplace_back(line.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  for (std::string& name : names) {
    if (!name.empty() && name.back() == '\r') name.pop_back();
  }
  return names;
}

// rows() applies the same rule by length and first byte; the two must agree, or the count differs
// from the rows parsed.
bool blank_line(const char* begin, const char* end) { return end == begin || (end == begin + 1 && *begin == '\r'); }

// One thread's share of a block. Each thread writes just its own chunk, and a bad field is kept as
// text because an exception leaving a std::thread would end the program.
struct Chunk {
  std::size_t begin = 0, end = 0;  // byte range of the block's text, whole lines
  std::vector<std::vector<double>> columns;
  std::size_t lines = 0;  // lines read, blank ones included (up to the bad one)
  std::string error;      // empty when the chunk parsed
};

// `kept[c]`: field c is read into a column (in order); the others are passed
// over to their separator, their count still checked.
void parse_chunk(const std::string& text, const std::vector<bool>& kept, Chunk& chunk) {
  const std::size_t width = kept.size();
  chunk.columns.assign(static_cast<std::size_t>(std::count(kept.begin(), kept.end(), true)), {});
  const char* p = text.data() + chunk.begin;
  const char* const end = text.data() + chunk.end;
  for (; p < end; ++chunk.lines) {
    const char* const line_end = std::find(p, end, '\n');
    if (blank_line(p, line_end)) {  // at the end of a file
      p = line_end + 1;
      continue;
    }
    for (std::size_t c = 0, column = 0; c < width; ++c) {
      double value = 0;
      const char* next = nullptr;
      std::errc ec{};
      if (kept[c]) {
        // from_chars ignores the locale and reads "nan" and "inf", but skips no leading space and
        // takes no plus sign, so " 1" and an empty field are errors.
        const auto parsed = std::from_chars(p, line_end, value);
        next = parsed.ptr;
        ec = parsed.ec;
      } else {
        // A field passed over is not parsed, so text in an unwanted column is no error. In the
        // last field the step back leaves next on the '\r', which the check below accepts as the
        // line's end.
        next = std::find(p, line_end, ',');
        if (c + 1 == width && next == line_end && next > p && next[-1] == '\r') --next;
      }
      const char expected = c + 1 < width ? ',' : '\n';
      // An inner field must stop at a comma, the last one at the line's end or a '\r'. With three
      // columns, "1,2" fails at its second field, where the line ends too early, and "1,2,3,4" at
      // its third, where a comma follows.
      const bool ends_right =
          next < line_end ? *next == expected || (expected == '\n' && *next == '\r') : expected == '\n';
      if (ec != std::errc() || !ends_right) {
        chunk.error = c + 1 < width ? "a field that is not a number, or too few fields"
                                    : "a field that is not a number, or too many fields";
        // Returning here skips the loop's ++chunk.lines, so lines counts those before the bad one;
        // parse_block adds one to name it.
        return;
      }
      if (kept[c]) chunk.columns[column++].push_back(value);
      p = next + 1;
    }
    p = line_end + 1;
  }
}

class CsvBlocks final : public TableBlocks {
 public:
  CsvBlocks(const fs::path& path, const std::vector<std::string>* wanted, std::size_t block_bytes)
      : path_(path), block_bytes_(std::max<std::size_t>(block_bytes, 1)) {
    const std::uintmax_t size = folder_file_size(path);
    file_ = path.filename().string();
    in_.open(path, std::ios::binary);
    std::string header;
    if (!in_) throw FolderFileError("cannot read " + path.string());
    std::getline(in_, header);
    if (in_.bad()) throw FolderFileError("cannot read " + path.string());
    // A header must end in a newline: getline reaching the end of the file sets eof, and the file
    // is refused. A header line with nothing after it is accepted and gives no rows.
    if (!in_ || in_.eof()) throw FolderFileError(path.string() + " has no header line");
    const std::vector<std::string> columns = split_header(header);
    kept_.assign(columns.size(), true);
    for (std::size_t c = 0; c < columns.size(); ++c) {
      // The file's order rules, not that of wanted, and a wanted name the file lacks is left out
      // without an error.
      if (wanted != nullptr) kept_[c] = std::find(wanted->begin(), wanted->end(), columns[c]) != wanted->end();
      if (kept_[c]) names_.push_back(columns[c]);
    }
    body_ = in_.tellg();
    // Room for a block after the line carried over (a small file's size alone).
    text_.reserve(static_cast<std::size_t>(std::min<std::uintmax_t>(block_bytes_, size)) + (std::size_t{1} << 16));
    block_.names = names_;
    block_.file = file_;
  }

  const Table* next() override {
    if (ended_) return nullptr;
    text_.erase(0, parsed_);  // the line begun after the last block's: in place, the buffer kept
    // Whole lines: up to the last newline read; a line longer than a block is read on to its end.
    while (true) {
      // With blocks of 6 bytes, "1,2\n3,4\n5" is read as "1,2\n3,", of which 4 bytes are parsed
      // and "3," is carried over. The next read makes it "3,4\n5", again 4 bytes parsed; the last
      // finds no more and parses "5".
      const std::size_t old = text_.size();
      text_.resize(old + block_bytes_);
      in_.read(text_.data() + old, static_cast<std::streamsize>(block_bytes_));
      const auto got = static_cast<std::size_t>(in_.gcount());
      text_.resize(old + got);
      if (in_.bad()) throw FolderFileError("cannot read " + path_.string());
      const std::size_t newline = got == 0 ? std::string::npos : text_.rfind('\n');
      if (newline != std::string::npos && newline >= old) {
        parsed_ = newline + 1;
        break;
      }
      // A short read that does hold a newline has already left the loop above; the rest after it
      // is then taken by the following call.
      if (got < block_bytes_) {  // the file's end: the rest is its last line
        parsed_ = text_.size();
        ended_ = true;
        break;
      }
    }
    // Nothing is left, as after a file that ends in a newline. A block of blank lines alone is
    // still returned, with no rows, so callers must take null and not an empty block as the end.
    if (parsed_ == 0) return nullptr;
    parse_block();
    return &block_;
  }

  // Counts through a stream of its own, so the place next() has reached is not disturbed. Fields
  // are not checked here.
  std::size_t rows() override {
    std::ifstream in(path_, std::ios::binary);
    std::string header;
    if (!in || !std::getline(in, header)) throw FolderFileError("cannot read " + path_.string());
    std::vector<char> buffer(std::size_t{1} << 20);
    std::size_t count = 0, pending = 0;  // a line's length so far
    char first = 0;
    const auto end_line = [&] {
      if (!(pending == 0 || (pending == 1 && first == '\r'))) ++count;
      pending = 0;
    };
    while (in) {
      in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
      const char* p = buffer.data();
      const char* const end = p + in.gcount();
      while (p < end) {
        const auto* newline = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
        const char* const stop = newline != nullptr ? newline : end;
        // A line may span several buffers: pending carries its length over and first its opening
        // byte, which is all the blank test needs.
        if (pending == 0 && stop > p) first = *p;
        pending += static_cast<std::size_t>(stop - p);
        if (newline == nullptr) break;
        end_line();
        p = newline + 1;
      }
    }
    if (in.bad()) throw FolderFileError("cannot read " + path_.string());
    // Counts a last line that has no newline; after a closing newline pending is 0 and nothing is
    // added.
    end_line();
    return count;
  }

  // The flags must be cleared before seeking, since a stream that has failed at the file's end
  // would refuse the seek. Line numbers start again after the header.
  void restart() override {
    in_.clear();
    in_.seekg(body_);
    text_.clear();
    parsed_ = 0;
    ended_ = false;
    lines_before_ = 1;
  }

 private:
  void parse_block() {
    const std::size_t size = parsed_;
#if QUORVANE_HAVE_THREADS
    const std::size_t threads =
        size < kParallelFrom ? 1 : std::clamp<std::size_t>(trace::usable_cores(), 1, 8);  // the cores it may use
#else
    const std::size_t threads = 1;  // a build without threads parses on the calling thread
#endif
    std::vector<Chunk> chunks(threads);
    std::size_t begin = 0;
    for (std::size_t i = 0; i < threads; ++i) {
      // The cuts are even in bytes, then moved past the next newline so no line is split. For 100
      // bytes and 4 threads the first cut is at 25; with a newline at 30 the chunk is [0, 31) and
      // the next begins at 31.
      std::size_t end = i + 1 == threads ? size : size * (i + 1) / threads;
      if (end < size) {
        // A long line can carry begin beyond this chunk's even cut, so the search starts at the
        // later of the two. When no newline follows, this chunk takes the rest and those after it
        // are empty.
        const std::size_t newline = text_.find('\n', std::max(end, begin));
        end = newline == std::string::npos || newline >= size ? size : newline + 1;
      }
      chunks[i].begin = begin;
      chunks[i].end = std::max(begin, end);
      begin = chunks[i].end;
    }
#if QUORVANE_HAVE_THREADS
    if (threads > 1) {
      std::vector<std::thread> workers;
      // The threads share text_ and kept_, which nothing changes until all are joined.
      for (Chunk& chunk : chunks) workers.emplace_back([this, &chunk] { parse_chunk(text_, kept_, chunk); });
      for (std::thread& worker : workers) worker.join();
    } else {
      parse_chunk(text_, kept_, chunks[0]);
    }
#else
    parse_chunk(text_, kept_, chunks[0]);
#endif
    std::size_t line = lines_before_;
    for (const Chunk& chunk : chunks) {
      if (!chunk.error.empty()) {
        throw FolderFileError(path_.string() + ":" + std::to_string(line + chunk.lines + 1) + ": " + chunk.error);
      }
      line += chunk.lines;
    }
    lines_before_ = line;
    for (std::size_t c = 0; c < names_.size(); ++c) {
      // Columns are made on the first block and cleared after that, so their memory is reused from
      // block to block.
      std::vector<double>& column = block_.columns.size() > c ? block_.columns[c] : block_.columns.emplace_back();
      column.clear();
      for (Chunk& chunk : chunks) column.insert(column.end(), chunk.columns[c].begin(), chunk.columns[c].end());
    }
  }

  fs::path path_;
  std::size_t block_bytes_;
  std::ifstream in_;
  std::vector<bool> kept_;
  std::streampos body_;           // where the rows begin
  std::string text_;              // the block's whole lines, then the start of the line after them
  std::size_t parsed_ = 0;        // the block's lines' length [B]
  std::size_t lines_before_ = 1;  // the file's lines before the block's, the header's included
  bool ended_ = false;
  Table block_;
};

class NpyBlocks final : public TableBlocks {
 public:
  NpyBlocks(const fs::path& path, const std::vector<std::string>* wanted, std::size_t block_rows)
      : shown_(path.string()), block_rows_(std::max<std::size_t>(block_rows, 1)) {
    const std::uintmax_t size = folder_file_size(path);
    in_.open(path, std::ios::binary);
    // Twelve bytes hold the magic, the version and the longer form of the header length; a smaller
    // file is read as far as it goes.
    std::string bytes(static_cast<std::size_t>(std::min<std::uintmax_t>(size, 12)), '\0');
    in_.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!in_) throw FolderFileError("cannot read " + shown_);
    if (bytes.size() < 10 || bytes.compare(0, 6, "\x93NUMPY") != 0) {
      throw FolderFileError(shown_ + " is not a .npy file");
    }
    const auto major = static_cast<unsigned char>(bytes[6]);
    std::size_t header_length = 0, header_start = 0;
    if (major == 1) {
      // The length is little-endian and built byte by byte, so the host's order does not matter:
      // bytes 118, 0 give 118. Version 1 has two such bytes, versions 2 and 3 four.
      header_length = static_cast<unsigned char>(bytes[8]) | (std::size_t{static_cast<unsigned char>(bytes[9])} << 8);
      header_start = 10;
    } else if ((major == 2 || major == 3) && bytes.size() >= 12) {
      for (int b = 3; b >= 0; --b) header_length = (header_length << 8) | static_cast<unsigned char>(bytes[8 + b]);
      header_start = 12;
    } else {
      throw FolderFileError(shown_ + " has a .npy version this tool does not read");
    }
    // Checked before the header's buffer is made, so a length beyond the file's size allocates
    // nothing.
    if (header_start + header_length > size) throw FolderFileError(shown_ + " ends inside its header");
    std::string header(header_length, '\0');
    in_.seekg(static_cast<std::streamoff>(header_start));
    in_.read(header.data(), static_cast<std::streamsize>(header_length));
    if (!in_) throw FolderFileError("cannot read " + shown_);
    if (header.find("'fortran_order': False") == std::string::npos) {
      throw FolderFileError(shown_ + " is not in C order");
    }
    // The fields: [('t', '<f8'), ('vref', '<f8'), ...], every one a little-endian float64.
    std::vector<std::string> fields;
    const std::size_t descr = header.find("'descr':");
    const std::size_t list_end = header.find(']', descr);
    if (descr == std::string::npos || list_end == std::string::npos) {
      throw FolderFileError(shown_ + " names no fields");
    }
    std::size_t at = header.find('(', descr);
    while (at != std::string::npos && at < list_end) {
      // The four quotes after each '(' bound the name and the type: ('t', '<f8') gives t and <f8.
      // The '(' of the shape lies past list_end, which ends the loop.
      const std::size_t name_begin = header.find('\'', at) + 1;
      const std::size_t name_end = header.find('\'', name_begin);
      const std::size_t type_begin = header.find('\'', name_end + 1) + 1;
      const std::size_t type_end = header.find('\'', type_begin);
      if (name_end == std::string::npos || type_end == std::string::npos || type_end > list_end) {
        throw FolderFileError(shown_ + " has a field list this tool does not read");
      }
      if (header.compare(type_begin, type_end - type_begin, "<f8") != 0) {
        throw FolderFileError(shown_ + " has a field that is not a little-endian float64");
      }
      fields.push_back(header.substr(name_begin, name_end - name_begin));
      at = header.find('(', type_end);
    }
    if (fields.empty()) throw FolderFileError(shown_ + " names no fields");
    data_ = header_start + header_length;
    record_ = fields.size() * sizeof(double);
    // The row count comes from the file's size, not from the header's shape, and the division
    // leaves out an incomplete last record: 100 data bytes at 16 a record make 6 rows.
    rows_ = static_cast<std::size_t>((size - data_) / record_);
    for (std::size_t c = 0; c < fields.size(); ++c) {
      if (wanted != nullptr && std::find(wanted->begin(), wanted->end(), fields[c]) == wanted->end()) continue;
      read_fields_.push_back(c);
      names_.push_back(fields[c]);
    }
    file_ = path.filename().string();
    block_.names = names_;
    block_.file = file_;
    block_.columns.assign(names_.size(), {});
    restart();
  }

  const Table* next() override {
    if (next_row_ >= rows_) return nullptr;
    const std::size_t count = std::min(block_rows_, rows_ - next_row_);
    bytes_.resize(count * record_);
    // Whole records are read, unwanted fields included; the loops below pick out the wanted ones.
    in_.read(bytes_.data(), static_cast<std::streamsize>(bytes_.size()));
    if (!in_) throw FolderFileError("cannot read " + shown_);
    for (std::vector<double>& column : block_.columns) column.resize(count);
    for (std::size_t f = 0; f < read_fields_.size(); ++f) {
      // Starts at the field's place in the first record and steps a record at a time: the third of
      // four fields begins at byte 16 and moves on by 32. memcpy is used because the bytes need
      // not be aligned for a double.
      const char* field = bytes_.data() + read_fields_[f] * sizeof(double);
      double* column = block_.columns[f].data();
      for (std::size_t r = 0; r < count; ++r, field += record_) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
        std::memcpy(&column[r], field, sizeof(double));  // the file's order
#else
        std::uint64_t bits = 0;
        // On other hosts the value is put together from the highest byte, the file's last, down to
        // the lowest.
        for (int b = 7; b >= 0; --b) bits = (bits << 8) | static_cast<unsigned char>(field[b]);
        std::memcpy(&column[r], &bits, sizeof(double));
#endif
      }
    }
    next_row_ += count;
    return &block_;
  }

  std::size_t rows() override { return rows_; }

  void restart() override {
    in_.clear();
    in_.seekg(static_cast<std::streamoff>(data_));
    next_row_ = 0;
  }

 private:
  std::string shown_;
  std::size_t block_rows_;
  std::ifstream in_;
  std::size_t data_ = 0, record_ = 0, rows_ = 0, next_row_ = 0;
  std::vector<std::size_t> read_fields_;  // the fields read, by place in a record
  std::string bytes_;
  Table block_;
};

// Gives the caller's own table, not a copy, as its single block; restart() lets it be given again.
// A table without rows gives null at once, so no empty block appears.
class TableView final : public TableBlocks {
 public:
  explicit TableView(const Table& table) : table_(table) {
    names_ = table.names;
    file_ = table.file;
  }
  const Table* next() override {
    if (given_ || table_.rows() == 0) return nullptr;
    given_ = true;
    return &table_;
  }
  std::size_t rows() override { return table_.rows(); }
  void restart() override { given_ = false; }

 private:
  const Table& table_;
  bool given_ = false;
};

}  // namespace

std::unique_ptr<TableBlocks> csv_blocks(const fs::path& path, const std::vector<std::string>* wanted,
                                        std::size_t block_bytes) {
  return std::make_unique<CsvBlocks>(path, wanted, block_bytes);
}

std::unique_ptr<TableBlocks> npy_blocks(const fs::path& path, const std::vector<std::string>* wanted,
                                        std::size_t block_rows) {
  return std::make_unique<NpyBlocks>(path, wanted, block_rows);
}

std::unique_ptr<TableBlocks> table_blocks(const Table& table) { return std::make_unique<TableView>(table); }

// Reads on from wherever the reader stands, without a restart, so blocks already taken are not in
// the result. The rows are copied because the reader may reuse its block.
Table read_all_blocks(TableBlocks& blocks) {
  Table table;
  table.names = blocks.names();
  table.file = blocks.file();
  table.columns.assign(table.names.size(), {});
  while (const Table* block = blocks.next()) {
    for (std::size_t c = 0; c < table.columns.size(); ++c) {
      if (table.columns[c].empty()) {
        table.columns[c] = block->columns[c];
      } else {
        table.columns[c].insert(table.columns[c].end(), block->columns[c].begin(), block->columns[c].end());
      }
    }
  }
  return table;
}

}  // namespace quorvane::report

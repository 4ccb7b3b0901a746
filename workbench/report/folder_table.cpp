#include "folder_table.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>

#include "worker_threads.h"
#if QUORVANE_HAVE_THREADS
#  include <thread>
#endif

namespace quorvane::report {
namespace fs = std::filesystem;
namespace {

// Below this a file is parsed on the calling thread [B].
constexpr std::size_t kParallelFrom = 1 << 20;

struct Chunk {
  std::size_t begin = 0, end = 0;  // byte range, whole lines
  std::vector<std::vector<double>> columns;
  std::string error;  // empty when the chunk parsed
  std::size_t error_at = 0;
};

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

// `kept[c]`: field c is read into a column (in order); the others are passed
// over to their separator, their count still checked.
void parse_chunk(const std::string& text, const std::vector<bool>& kept, Chunk& chunk) {
  const std::size_t width = kept.size();
  chunk.columns.assign(static_cast<std::size_t>(std::count(kept.begin(), kept.end(), true)), {});
  const char* p = text.data() + chunk.begin;
  const char* const end = text.data() + chunk.end;
  while (p < end) {
    const char* const line_end = std::find(p, end, '\n');
    if (line_end == p || (line_end == p + 1 && *p == '\r')) {  // a blank line, at the end of a file
      p = line_end + 1;
      continue;
    }
    for (std::size_t c = 0, column = 0; c < width; ++c) {
      double value = 0;
      const char* next = nullptr;
      std::errc ec{};
      if (kept[c]) {
        const auto parsed = std::from_chars(p, line_end, value);
        next = parsed.ptr;
        ec = parsed.ec;
      } else {
        next = std::find(p, line_end, ',');
        if (c + 1 == width && next == line_end && next > p && next[-1] == '\r') --next;
      }
      const char expected = c + 1 < width ? ',' : '\n';
      const bool ends_right =
          next < line_end ? *next == expected || (expected == '\n' && *next == '\r') : expected == '\n';
      if (ec != std::errc() || !ends_right) {
        chunk.error = c + 1 < width ? "a field that is not a number, or too few fields"
                                    : "a field that is not a number, or too many fields";
        chunk.error_at = static_cast<std::size_t>(p - text.data());
        return;
      }
      if (kept[c]) chunk.columns[column++].push_back(value);
      p = next + 1;
    }
    p = line_end + 1;
  }
}

}  // namespace

bool Table::has(const std::string& name) const { return std::find(names.begin(), names.end(), name) != names.end(); }

const std::vector<double>& Table::column(const std::string& name) const {
  const auto it = std::find(names.begin(), names.end(), name);
  if (it == names.end()) throw FolderFileError(file + " has no column " + name);
  return columns[static_cast<std::size_t>(it - names.begin())];
}

std::string read_whole_file(const fs::path& path, std::uintmax_t limit) {
  std::error_code ec;
  const std::uintmax_t size = fs::file_size(path, ec);
  if (ec) throw FolderFileError("cannot read " + path.string() + ": " + ec.message());
  if (size > limit) throw FolderFileError(path.string() + " is larger than a results folder's file can be");
  std::ifstream in(path, std::ios::binary);
  std::string text(static_cast<std::size_t>(size), '\0');
  in.read(text.data(), static_cast<std::streamsize>(size));
  if (!in || in.gcount() != static_cast<std::streamsize>(size)) throw FolderFileError("cannot read " + path.string());
  return text;
}

Table read_csv_table(const fs::path& path, const std::vector<std::string>* wanted) {
  constexpr std::uintmax_t kLimit = std::uintmax_t{8} << 30;
  std::string text = read_whole_file(path, kLimit);
  Table table;
  table.file = path.filename().string();
  const std::size_t header_end = text.find('\n');
  if (header_end == std::string::npos) throw FolderFileError(path.string() + " has no header line");
  const std::vector<std::string> header = split_header(std::string_view(text).substr(0, header_end));
  std::vector<bool> kept(header.size(), true);
  for (std::size_t c = 0; c < header.size(); ++c) {
    if (wanted != nullptr) kept[c] = std::find(wanted->begin(), wanted->end(), header[c]) != wanted->end();
    if (kept[c]) table.names.push_back(header[c]);
  }
  const std::size_t width = table.names.size();

  const std::size_t body = header_end + 1;
#if QUORVANE_HAVE_THREADS
  const std::size_t threads =
      text.size() - body < kParallelFrom
          ? 1
          : std::clamp<std::size_t>(trace::usable_cores(), 1, 8);  // the cores this process may use
#else
  const std::size_t threads = 1;  // a build without threads parses on the calling thread
#endif
  std::vector<Chunk> chunks(threads);
  std::size_t begin = body;
  for (std::size_t i = 0; i < threads; ++i) {
    std::size_t end = i + 1 == threads ? text.size() : body + (text.size() - body) * (i + 1) / threads;
    if (end < text.size()) {
      const std::size_t newline = text.find('\n', std::max(end, begin));
      end = newline == std::string::npos ? text.size() : newline + 1;
    }
    chunks[i].begin = begin;
    chunks[i].end = std::max(begin, end);
    begin = chunks[i].end;
  }
#if QUORVANE_HAVE_THREADS
  if (threads > 1) {
    std::vector<std::thread> workers;
    for (Chunk& chunk : chunks) workers.emplace_back([&text, &kept, &chunk] { parse_chunk(text, kept, chunk); });
    for (std::thread& worker : workers) worker.join();
  } else {
    parse_chunk(text, kept, chunks[0]);
  }
#else
  parse_chunk(text, kept, chunks[0]);
#endif
  for (const Chunk& chunk : chunks) {
    if (!chunk.error.empty()) {
      const auto line = 1 + std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(chunk.error_at), '\n');
      throw FolderFileError(path.string() + ":" + std::to_string(line) + ": " + chunk.error);
    }
  }
  std::string().swap(text);  // parsed: its memory given back before the columns are joined
  table.columns.assign(width, {});
  for (std::size_t c = 0; c < width; ++c) {
    std::size_t total = 0;
    for (const Chunk& chunk : chunks) total += chunk.columns[c].size();
    table.columns[c] = std::move(chunks[0].columns[c]);
    table.columns[c].reserve(total);
    for (std::size_t i = 1; i < chunks.size(); ++i) {
      std::vector<double>& part = chunks[i].columns[c];
      table.columns[c].insert(table.columns[c].end(), part.begin(), part.end());
      std::vector<double>().swap(part);
    }
  }
  return table;
}

Table read_npy_table(const fs::path& path, const std::vector<std::string>* wanted) {
  constexpr std::uintmax_t kLimit = std::uintmax_t{8} << 30;
  const std::string shown = path.string();
  std::error_code ec;
  const std::uintmax_t size = fs::file_size(path, ec);
  if (ec) throw FolderFileError("cannot read " + shown + ": " + ec.message());
  if (size > kLimit) throw FolderFileError(shown + " is larger than a results folder's file can be");
  // The header first, then the records a block at a time: the file is never held whole.
  std::ifstream in(path, std::ios::binary);
  std::string bytes(static_cast<std::size_t>(std::min<std::uintmax_t>(size, 12)), '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!in) throw FolderFileError("cannot read " + shown);
  if (bytes.size() < 10 || bytes.compare(0, 6, "\x93NUMPY") != 0) throw FolderFileError(shown + " is not a .npy file");
  const auto major = static_cast<unsigned char>(bytes[6]);
  std::size_t header_length = 0, header_start = 0;
  if (major == 1) {
    header_length = static_cast<unsigned char>(bytes[8]) | (std::size_t{static_cast<unsigned char>(bytes[9])} << 8);
    header_start = 10;
  } else if ((major == 2 || major == 3) && bytes.size() >= 12) {
    for (int b = 3; b >= 0; --b) header_length = (header_length << 8) | static_cast<unsigned char>(bytes[8 + b]);
    header_start = 12;
  } else {
    throw FolderFileError(shown + " has a .npy version this tool does not read");
  }
  if (header_start + header_length > size) throw FolderFileError(shown + " ends inside its header");
  std::string header(header_length, '\0');
  in.seekg(static_cast<std::streamoff>(header_start));
  in.read(header.data(), static_cast<std::streamsize>(header_length));
  if (!in) throw FolderFileError("cannot read " + shown);
  if (header.find("'fortran_order': False") == std::string::npos) {
    throw FolderFileError(shown + " is not in C order");
  }
  Table table;
  table.file = path.filename().string();
  // The fields: [('t', '<f8'), ('vref', '<f8'), ...], every one a little-endian float64.
  const std::size_t descr = header.find("'descr':");
  const std::size_t list_end = header.find(']', descr);
  if (descr == std::string::npos || list_end == std::string::npos) throw FolderFileError(shown + " names no fields");
  std::size_t at = header.find('(', descr);
  while (at != std::string::npos && at < list_end) {
    const std::size_t name_begin = header.find('\'', at) + 1;
    const std::size_t name_end = header.find('\'', name_begin);
    const std::size_t type_begin = header.find('\'', name_end + 1) + 1;
    const std::size_t type_end = header.find('\'', type_begin);
    if (name_end == std::string::npos || type_end == std::string::npos || type_end > list_end) {
      throw FolderFileError(shown + " has a field list this tool does not read");
    }
    if (header.compare(type_begin, type_end - type_begin, "<f8") != 0) {
      throw FolderFileError(shown + " has a field that is not a little-endian float64");
    }
    table.names.push_back(header.substr(name_begin, name_end - name_begin));
    at = header.find('(', type_end);
  }
  if (table.names.empty()) throw FolderFileError(shown + " names no fields");
  const std::size_t width = table.names.size();
  const std::size_t data = header_start + header_length;
  const std::size_t record = width * sizeof(double);
  const std::size_t rows = static_cast<std::size_t>((size - data) / record);
  std::vector<std::size_t> fields;  // the fields read, by place in a record
  std::vector<std::string> names;
  for (std::size_t c = 0; c < width; ++c) {
    if (wanted != nullptr && std::find(wanted->begin(), wanted->end(), table.names[c]) == wanted->end()) continue;
    fields.push_back(c);
    names.push_back(table.names[c]);
  }
  table.names = std::move(names);
  table.columns.assign(fields.size(), std::vector<double>(rows));
  constexpr std::size_t kBlockRows = 8192;
  std::string block(std::min(rows, kBlockRows) * record, '\0');
  in.seekg(static_cast<std::streamoff>(data));
  for (std::size_t first = 0; first < rows; first += kBlockRows) {
    const std::size_t count = std::min(kBlockRows, rows - first);
    in.read(block.data(), static_cast<std::streamsize>(count * record));
    if (!in) throw FolderFileError("cannot read " + shown);
    for (std::size_t r = 0; r < count; ++r) {
      for (std::size_t f = 0; f < fields.size(); ++f) {
        std::uint64_t bits = 0;
        for (int b = 7; b >= 0; --b) {
          bits = (bits << 8) | static_cast<unsigned char>(block[r * record + fields[f] * sizeof(double) + b]);
        }
        std::memcpy(&table.columns[f][first + r], &bits, sizeof(double));
      }
    }
  }
  return table;
}

}  // namespace quorvane::report

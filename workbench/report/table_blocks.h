// A table's columns a block of rows at a time: the results folder's CSV and
// .npy files read in bounded memory whatever their length, and a table
// already in memory through the same interface.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "folder_table.h"

namespace quorvane::report {

class TableBlocks {
 public:
  virtual ~TableBlocks() = default;
  // The columns read (those wanted, in the file's order) and the file's name, as a Table's.
  const std::vector<std::string>& names() const { return names_; }
  const std::string& file() const { return file_; }
  // The next block of rows, valid until the next call; null past the last row.
  virtual const Table* next() = 0;
  // Every row's count (for a CSV file a pass of its own over the file).
  virtual std::size_t rows() = 0;
  // Back to the first row.
  virtual void restart() = 0;

 protected:
  std::vector<std::string> names_;
  std::string file_;
};

constexpr std::size_t kCsvBlockBytes = std::size_t{16} << 20;  // text parsed at a time [B]
constexpr std::size_t kNpyBlockRows = 8192;                    // records read at a time

// The CSV files the tool writes: a header line, then numbers ("nan" and "inf"
// included); a bad field is an error naming the file and line. A block is
// parsed on several threads. `wanted` (null: all): the columns read; the
// others are only counted on each line.
std::unique_ptr<TableBlocks> csv_blocks(const std::filesystem::path& path, const std::vector<std::string>* wanted,
                                        std::size_t block_bytes = kCsvBlockBytes);
// A NumPy structured array of little-endian float64 fields, one row per record.
std::unique_ptr<TableBlocks> npy_blocks(const std::filesystem::path& path, const std::vector<std::string>* wanted,
                                        std::size_t block_rows = kNpyBlockRows);
// `table` as one block; it must outlive the reader.
std::unique_ptr<TableBlocks> table_blocks(const Table& table);

// Every block's rows joined.
Table read_all_blocks(TableBlocks& blocks);

}  // namespace quorvane::report

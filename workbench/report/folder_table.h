// A results folder's table files read back into named numeric columns: the
// CSV files the tool writes (a header line, then numbers) and waveforms.npy.
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace quorvane::report {

class FolderFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct Table {
  std::vector<std::string> names;
  std::vector<std::vector<double>> columns;  // one per name, all of one length

  std::size_t rows() const { return columns.empty() ? 0 : columns.front().size(); }
  bool has(const std::string& name) const;
  // The column called `name`; throws FolderFileError naming `file` when it is absent.
  const std::vector<double>& column(const std::string& name) const;
  std::string file;
};

// Every field must be a number ("nan" and "inf" included); a bad field is an error naming file and line.
// Large files are parsed on several threads. `wanted` (null: all): the columns read, in the file's order;
// the others are only counted on each line, not read as numbers.
Table read_csv_table(const std::filesystem::path& path, const std::vector<std::string>* wanted = nullptr);

// A NumPy structured array of little-endian float64 fields, one row per record;
// `wanted` (null: all) as read_csv_table's.
Table read_npy_table(const std::filesystem::path& path, const std::vector<std::string>* wanted = nullptr);

// A whole file, refused above `limit` bytes [B].
std::string read_whole_file(const std::filesystem::path& path, std::uintmax_t limit);

}  // namespace quorvane::report

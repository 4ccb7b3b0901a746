/*
 * Loads files whole or as tables of named columns, and finds a column by its name. Both table
 * readers open a block source and gather its blocks into one Table.
 */
#include "folder_table.h"

#include <algorithm>
#include <fstream>

#include "table_blocks.h"

namespace quorvane::report {
namespace fs = std::filesystem;

bool Table::has(const std::string& name) const { return std::find(names.begin(), names.end(), name) != names.end(); }

const std::vector<double>& Table::column(const std::string& name) const {
  const auto it = std::find(names.begin(), names.end(), name);
  if (it == names.end()) throw FolderFileError(file + " has no column " + name);
  // names and columns run in parallel, so the name's position picks the column; of duplicate names
  // the first wins. The reference is valid only while the table keeps that column.
  return columns[static_cast<std::size_t>(it - names.begin())];
}

std::string read_whole_file(const fs::path& path, std::uintmax_t limit) {
  std::error_code ec;
  const std::uintmax_t size = fs::file_size(path, ec);
  if (ec) throw FolderFileError("cannot read " + path.string() + ": " + ec.message());
  // Tested before the buffer is allocated, so an oversized file costs no memory.
  if (size > limit) throw FolderFileError(path.string() + " is larger than a results folder's file can be");
  std::ifstream in(path, std::ios::binary);
  std::string text(static_cast<std::size_t>(size), '\0');
  in.read(text.data(), static_cast<std::streamsize>(size));
  // A file that shrank after its size was taken fails here instead of leaving zero bytes at the
  // end.
  if (!in || in.gcount() != static_cast<std::streamsize>(size)) throw FolderFileError("cannot read " + path.string());
  return text;
}

Table read_csv_table(const fs::path& path, const std::vector<std::string>* wanted) {
  return read_all_blocks(*csv_blocks(path, wanted));
}

Table read_npy_table(const fs::path& path, const std::vector<std::string>* wanted) {
  return read_all_blocks(*npy_blocks(path, wanted));
}

}  // namespace quorvane::report

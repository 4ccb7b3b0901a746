// A sweep's SQLite store opened read-only for its page: the columns of `runs`
// and the rows a query gives, NULL as NaN (numbers) or null (text).
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

struct sqlite3;

namespace quorvane::report {

struct StoreColumn {
  std::string name;
  bool text = false;  // declared TEXT
};

class StoreReader {
 public:
  explicit StoreReader(const std::filesystem::path& path);
  ~StoreReader();
  StoreReader(const StoreReader&) = delete;
  StoreReader& operator=(const StoreReader&) = delete;

  const std::vector<StoreColumn>& columns() const { return columns_; }
  bool has(const std::string& column) const;
  std::string fact(const std::string& key) const;  // "" when absent
  std::int64_t count() const;
  // Runs `sql` (no outside text in it but column names checked against columns()) and gives each
  // row's cells as text (`is_null` set for NULL) to `visit`.
  void query(const std::string& sql,
             const std::function<void(const std::vector<std::string>&, const std::vector<bool>&)>& visit) const;
  static std::string quoted(const std::string& column);  // "name" with inner quotes doubled

 private:
  sqlite3* db_ = nullptr;
  std::string path_;
  std::vector<StoreColumn> columns_;
};

}  // namespace quorvane::report

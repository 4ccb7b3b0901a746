/*
 * Reads a sweep's SQLite store without writing to it. The constructor opens the file and loads the
 * column names of the runs table, which has() then answers from memory. query() is the general
 * path: it runs one statement and hands each row to a callback as text plus null flags.
 */
#include "store_reader.h"

#include <sqlite3.h>

#include <algorithm>

#include "folder_table.h"

namespace quorvane::report {

StoreReader::StoreReader(const std::filesystem::path& path) : path_(path.string()) {
  if (sqlite3_open_v2(path_.c_str(), &db_, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    // SQLite may return a handle even when opening fails; the message belongs to that handle and
    // must be copied before it is closed.
    const std::string why = db_ ? sqlite3_errmsg(db_) : "out of memory";
    sqlite3_close(db_);
    db_ = nullptr;
    throw FolderFileError("cannot open the store " + path_ + ": " + why);
  }
  // Waits up to 5000 ms for a lock held by another connection before a read fails as busy.
  sqlite3_busy_timeout(db_, 5000);
  // In table_info, cell 1 is the column's name and cell 2 its declared type. An absent table
  // yields no rows rather than an error, hence the check for emptiness afterwards.
  query("PRAGMA table_info(runs)", [this](const std::vector<std::string>& cells, const std::vector<bool>&) {
    columns_.push_back({cells.at(1), cells.at(2) == "TEXT"});
  });
  if (columns_.empty()) throw FolderFileError(path_ + " holds no table of runs");
}

StoreReader::~StoreReader() { sqlite3_close(db_); }

// Compares names exactly, including case, although SQLite itself ignores ASCII case in column
// names.
bool StoreReader::has(const std::string& column) const {
  return std::any_of(columns_.begin(), columns_.end(), [&](const StoreColumn& c) { return c.name == column; });
}

// Makes a name usable as an SQL identifier by doubling inner quotes: a"b becomes "a""b".
std::string StoreReader::quoted(const std::string& column) {
  std::string out = "\"";
  for (const char c : column) out += c == '"' ? std::string("\"\"") : std::string(1, c);
  return out + "\"";
}

void StoreReader::query(
    const std::string& sql,
    const std::function<void(const std::vector<std::string>&, const std::vector<bool>&)>& visit) const {
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
    throw FolderFileError("cannot read the store " + path_ + ": " + sqlite3_errmsg(db_));
  }
  const int width = sqlite3_column_count(statement);
  // Both vectors are reused for every row, so a visitor must copy whatever it keeps.
  std::vector<std::string> cells(static_cast<std::size_t>(width));
  std::vector<bool> nulls(static_cast<std::size_t>(width));
  int step = 0;
  while ((step = sqlite3_step(statement)) == SQLITE_ROW) {
    for (int c = 0; c < width; ++c) {
      const auto i = static_cast<std::size_t>(c);
      // NULL and an empty string both give an empty cell; only this flag tells them apart.
      nulls[i] = sqlite3_column_type(statement, c) == SQLITE_NULL;
      if (sqlite3_column_type(statement, c) == SQLITE_FLOAT) {
        char text[40];
        // 17 significant digits let the double survive the trip through text unchanged.
        std::snprintf(text, sizeof text, "%.17g", sqlite3_column_double(statement, c));
        cells[i] = text;
      } else {
        const unsigned char* text = sqlite3_column_text(statement, c);
        cells[i] = text ? reinterpret_cast<const char*>(text) : "";
      }
    }
    visit(cells, nulls);
  }
  // The message is copied before the statement is finalized, as later SQLite calls may replace it.
  const std::string error = step == SQLITE_DONE ? "" : sqlite3_errmsg(db_);
  sqlite3_finalize(statement);
  if (!error.empty()) throw FolderFileError("cannot read the store " + path_ + ": " + error);
}

// Returns an empty string when the sweep table cannot be queried, the key is absent or its value
// is NULL; unlike query(), it does not throw for these.
std::string StoreReader::fact(const std::string& key) const {
  std::string value;
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db_, "SELECT value FROM sweep WHERE key = ?", -1, &statement, nullptr) != SQLITE_OK) {
    return value;
  }
  sqlite3_bind_text(statement, 1, key.c_str(), -1, SQLITE_TRANSIENT);
  if (sqlite3_step(statement) == SQLITE_ROW && sqlite3_column_text(statement, 0)) {
    value = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
  }
  sqlite3_finalize(statement);
  return value;
}

std::int64_t StoreReader::count() const {
  std::int64_t n = 0;
  query("SELECT COUNT(*) FROM runs",
        [&n](const std::vector<std::string>& cells, const std::vector<bool>&) { n = std::stoll(cells.at(0)); });
  return n;
}

}  // namespace quorvane::report

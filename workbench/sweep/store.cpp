/*
 * Keeps a sweep's runs in a SQLite file with two tables: sweep, which holds the plan text and the
 * shard name, and runs, with one row per run index. Opening a Store creates or checks both tables
 * in one transaction, and a file made for another plan, shard or column layout is refused with a
 * StoreError. Rows go in by batches, done() tells a resume which indexes to leave out, and
 * merge_from copies a shard's rows in. The free functions at the end open the file read only on a
 * connection of their own, so they need no Store.
 */
#include "store.h"

#include <sqlite3.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <nlohmann/json.hpp>

namespace quorvane::sweep {
namespace {

const char* type_name(ColumnType type) {
  switch (type) {
    case ColumnType::integer:
      return "INTEGER";
    case ColumnType::real:
      return "REAL";
    case ColumnType::text:
      return "TEXT";
  }
  return "TEXT";
}

// Column names cannot be bound as parameters, so they go into the SQL text quoted, with an inner
// quote doubled: a"b becomes "a""b".
std::string quoted(const std::string& name) {
  std::string q = "\"";
  for (char c : name) q += c == '"' ? std::string("\"\"") : std::string(1, c);
  return q + "\"";
}

// A prepared statement, finalised however the scope ends.
class Statement {
 public:
  Statement(sqlite3* db, const std::string& sql) {
    // A failed prepare leaves stmt_ null, so nothing leaks although the destructor does not run
    // after a throwing constructor.
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt_, nullptr) != SQLITE_OK) {
      throw StoreError(std::string("SQLite: ") + sqlite3_errmsg(db));
    }
  }
  ~Statement() { sqlite3_finalize(stmt_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  sqlite3_stmt* get() const { return stmt_; }

 private:
  sqlite3_stmt* stmt_ = nullptr;
};

// True when the store (or, before it exists, its folder) cannot be written:
// a read-only mount, or no write permission.
bool read_only(const std::string& path) {
  std::error_code ec;
  const std::filesystem::path file(path);
  // A store that does not exist yet would be created in its folder, so the folder is tested.
  // absolute() gives a bare file name a parent.
  const std::filesystem::path target =
      std::filesystem::exists(file, ec) ? file : std::filesystem::absolute(file, ec).parent_path();
  return access(target.c_str(), W_OK) != 0 && (errno == EROFS || errno == EACCES || errno == EPERM);
}

sqlite3* open_database(const std::string& path, int flags) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, flags, nullptr) != SQLITE_OK) {
    // SQLite usually hands back a connection even when opening fails; the message lives in it, so
    // it is copied before the close.
    const std::string why = db != nullptr ? sqlite3_errmsg(db) : "out of memory";
    sqlite3_close(db);
    if (read_only(path)) throw StoreError("cannot open the sweep store " + path + ": it is read-only (" + why + ")");
    throw StoreError("cannot open the sweep store " + path + ": " + why);
  }
  sqlite3_busy_timeout(db, 30'000);
  return db;
}

std::string read_fact(sqlite3* db, const std::string& key) {
  Statement s(db, "SELECT value FROM sweep WHERE key = ?");
  sqlite3_bind_text(s.get(), 1, key.c_str(), -1, SQLITE_TRANSIENT);
  // A missing key reads as empty text, which the Store constructor takes as the sign of a new
  // store.
  if (sqlite3_step(s.get()) != SQLITE_ROW) return "";
  const auto* text = sqlite3_column_text(s.get(), 0);
  return text != nullptr ? reinterpret_cast<const char*>(text) : "";
}

constexpr const char* kStartAfresh = "give another --output folder, or move the old one away to start afresh";

// What differs between the plan of a store's runs and this one: a file it
// names, digests the store never recorded, or the plan itself.
std::string plan_difference(const std::string& path, const std::string& stored_text, const std::string& plan_text) {
  nlohmann::json stored = nlohmann::json::parse(stored_text, nullptr, false);
  nlohmann::json plan = nlohmann::json::parse(plan_text, nullptr, false);
  const std::string another = "the sweep store " + path +
                              " holds the results of another plan: the plan has changed since those runs. " +
                              "Give another --output folder, or move the old one away to start afresh";
  if (!stored.is_object() || !plan.is_object()) return another;
  const nlohmann::json stored_files = stored.value("files", nlohmann::json::object());
  const nlohmann::json plan_files = plan.value("files", nlohmann::json::object());
  // Noted before the erase below. The digests are taken out of both plans so that a difference in
  // the plan itself is reported first, and changed files after.
  const bool recorded = stored.contains("files");
  stored.erase("files");
  plan.erase("files");
  if (stored != plan) return another;
  if (!recorded) {
    std::string names;
    for (const auto& file : plan_files.items()) names += (names.empty() ? "" : ", ") + file.key();
    return "the sweep store " + path + " holds runs from a quorvane that did not record the SHA-256 of the files " +
           "its plan names (" + names + "): whether they used these files is unknown; " + kStartAfresh;
  }
  for (const auto& file : plan_files.items()) {
    const std::string then = stored_files.value(file.key(), std::string("none"));
    if (then != file.value().get<std::string>()) {
      return "the file " + file.key() + " has changed since the runs in the sweep store " + path +
             " were done (SHA-256 " + then + " then, " + file.value().get<std::string>() +
             " now): put it back as it was, or " + kStartAfresh;
    }
  }
  // Reached when the digests of this plan's files all match, for instance when the texts differ
  // just in spacing or the stored plan lists a further file.
  return another;
}

[[noreturn]] void throw_another_plan(const std::string& path, const std::string& stored, const std::string& plan) {
  throw StoreError(plan_difference(path, stored, plan));
}

// The names of the columns of the table `runs`, in order.
std::vector<std::string> stored_columns(sqlite3* db) {
  Statement s(db, "SELECT name FROM pragma_table_info('runs') ORDER BY cid");
  std::vector<std::string> names;
  while (sqlite3_step(s.get()) == SQLITE_ROW) {
    const auto* text = sqlite3_column_text(s.get(), 0);
    names.emplace_back(text != nullptr ? reinterpret_cast<const char*>(text) : "");
  }
  return names;
}

}  // namespace

Store::Store(const std::string& path, const std::vector<Column>& columns, const std::string& plan_text,
             const std::string& shard)
    : path_(path), columns_(columns) {
  db_ = open_database(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
  try {
    // SQLite opens a write-protected file for reading only, without a word.
    if (sqlite3_db_readonly(db_, "main") == 1) throw StoreError("the sweep store " + path + " is read-only");
    // WAL with synchronous commits: a committed run survives a kill and a power loss.
    exec("PRAGMA journal_mode=WAL");
    exec("PRAGMA synchronous=FULL");
    // One transaction: a reader finds the store whole or not made yet, never half made.
    exec("BEGIN IMMEDIATE");
    exec("CREATE TABLE IF NOT EXISTS sweep (key TEXT PRIMARY KEY, value TEXT NOT NULL)");
    std::string create = "CREATE TABLE IF NOT EXISTS runs (";
    for (std::size_t i = 0; i < columns.size(); ++i) {
      create += (i == 0 ? "" : ", ") + quoted(columns[i].name) + " " + type_name(columns[i].type);
      // The first column, the run index, is the key on which insert replaces rows and merge_from
      // skips them.
      if (i == 0) create += " PRIMARY KEY";
    }
    exec(create + ")");
    // The write lock is already held, so of two processes that open a new file together, the
    // second waits and then finds the first one's plan.
    const std::string stored = fact("plan");
    if (stored.empty()) {
      set_fact("plan", plan_text);
      set_fact("shard", shard);
    } else if (stored != plan_text) {
      throw_another_plan(path, stored, plan_text);
    } else if (fact("shard") != shard) {
      throw StoreError("the sweep store " + path + " belongs to shard '" + fact("shard") + "', not '" + shard + "'");
    }
    // A store of an earlier quorvane lacks the columns added since at the end:
    // they are added, NULL in its runs. Any other difference is refused.
    const std::vector<std::string> have = stored_columns(db_);
    // The stored columns must be a leading part of the expected ones. With a, b stored and a, b, c
    // expected, c is added; with a, c stored the store is refused.
    bool earlier = have.size() <= columns.size();
    for (std::size_t i = 0; earlier && i < have.size(); ++i) earlier = have[i] == columns[i].name;
    if (!earlier) {
      throw StoreError("the sweep store " + path +
                       " was written by another version of quorvane (its columns differ): " + kStartAfresh);
    }
    for (std::size_t i = have.size(); i < columns.size(); ++i) {
      exec("ALTER TABLE runs ADD COLUMN " + quoted(columns[i].name) + " " + type_name(columns[i].type));
    }
    exec("COMMIT");
  } catch (...) {
    // The destructor does not run when the constructor throws, so the connection is closed here. A
    // failing ROLLBACK, as when no transaction was open yet, is ignored.
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(db_);
    throw;
  }
}

Store::~Store() { sqlite3_close(db_); }

void Store::fail(const std::string& what) const {
  throw StoreError("sweep store " + path_ + ": " + what + ": " + sqlite3_errmsg(db_));
}

void Store::exec(const std::string& sql) const {
  char* error = nullptr;
  if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
    const std::string why = error != nullptr ? error : "unknown error";
    sqlite3_free(error);
    throw StoreError("sweep store " + path_ + ": " + why);
  }
}

std::string Store::fact(const std::string& key) const { return read_fact(db_, key); }

void Store::set_fact(const std::string& key, const std::string& value) {
  Statement s(db_, "INSERT OR REPLACE INTO sweep (key, value) VALUES (?, ?)");
  sqlite3_bind_text(s.get(), 1, key.c_str(), -1, SQLITE_TRANSIENT);
  sqlite3_bind_text(s.get(), 2, value.c_str(), -1, SQLITE_TRANSIENT);
  if (sqlite3_step(s.get()) != SQLITE_DONE) fail("cannot record " + key);
}

// IS NOT also matches a NULL status, where != would give NULL and leave the run out.
void Store::for_each_index(const std::function<void(std::int64_t)>& visit) const {
  // An interrupted run (its worker killed from outside) is stored but not done: a resume runs it again.
  Statement s(db_, "SELECT " + quoted(columns_.front().name) + " FROM runs WHERE status IS NOT 'interrupted'");
  while (sqlite3_step(s.get()) == SQLITE_ROW) visit(sqlite3_column_int64(s.get(), 0));
}

std::set<std::int64_t> Store::done() const {
  std::set<std::int64_t> indexes;
  for_each_index([&](std::int64_t i) { indexes.insert(i); });
  return indexes;
}

void Store::insert(const std::vector<Row>& rows) {
  if (rows.empty()) return;
  // No column names are listed, so a row's cells must stand in table order. OR REPLACE lets the
  // result of a rerun take the place of the interrupted row with the same index.
  std::string sql = "INSERT OR REPLACE INTO runs VALUES (";
  for (std::size_t i = 0; i < columns_.size(); ++i) sql += i == 0 ? "?" : ", ?";
  sql += ")";
  exec("BEGIN IMMEDIATE");
  // One transaction per batch: a row of the wrong size or a failed step undoes the rows before it
  // too.
  try {
    Statement s(db_, sql);
    for (const Row& row : rows) {
      if (row.size() != columns_.size()) throw StoreError("a run's row does not match the store's columns");
      // A statement that has been stepped must be reset before SQLite accepts new bindings. The
      // reset keeps the old bindings, which is why a NULL cell is bound too.
      sqlite3_reset(s.get());
      for (std::size_t i = 0; i < row.size(); ++i) {
        const int at = static_cast<int>(i) + 1;
        const Cell& cell = row[i];
        if (const auto* n = std::get_if<std::int64_t>(&cell)) {
          sqlite3_bind_int64(s.get(), at, *n);
        } else if (const auto* d = std::get_if<double>(&cell)) {
          sqlite3_bind_double(s.get(), at, *d);
        } else if (const auto* t = std::get_if<std::string>(&cell)) {
          sqlite3_bind_text(s.get(), at, t->c_str(), static_cast<int>(t->size()), SQLITE_TRANSIENT);
        } else {
          sqlite3_bind_null(s.get(), at);
        }
      }
      if (sqlite3_step(s.get()) != SQLITE_DONE) fail("cannot store a run");
    }
    exec("COMMIT");
  } catch (...) {
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    throw;
  }
}

void Store::for_each_row(const std::function<void(const Row&)>& visit) const {
  Statement s(db_, "SELECT * FROM runs ORDER BY 1");
  // One buffer serves all the rows, so a visitor that keeps a row must copy it, as rows() does.
  Row row(columns_.size());
  while (sqlite3_step(s.get()) == SQLITE_ROW) {
    for (int i = 0; i < static_cast<int>(columns_.size()); ++i) {
      Cell& cell = row[static_cast<std::size_t>(i)];
      switch (i < sqlite3_column_count(s.get()) ? sqlite3_column_type(s.get(), i) : SQLITE_NULL) {
        case SQLITE_INTEGER:
          cell = static_cast<std::int64_t>(sqlite3_column_int64(s.get(), i));
          break;
        case SQLITE_FLOAT:
          cell = sqlite3_column_double(s.get(), i);
          break;
        case SQLITE_TEXT:
          cell = std::string(reinterpret_cast<const char*>(sqlite3_column_text(s.get(), i)));
          break;
        default:
          cell = std::monostate{};
          break;
      }
    }
    visit(row);
  }
}

std::vector<Row> Store::rows() const {
  std::vector<Row> rows;
  for_each_row([&](const Row& row) { rows.push_back(row); });
  return rows;
}

std::vector<double> Store::ordered_values(const std::string& column, std::int64_t offset, std::int64_t count,
                                          bool descending) const {
  // Infinities are not finite values; NaN is stored as NULL.
  const std::string c = quoted(column);
  // typeof drops NULL and text; 9e999 is too large for a double and reads as infinity, so the
  // comparison keeps finite values of either sign. The values 1, 2, 3 and 5, descending with
  // offset 1 and count 2, give 3 and 2.
  Statement s(db_, "SELECT " + c + " FROM runs WHERE typeof(" + c + ") = 'real' AND abs(" + c + ") < 9e999 ORDER BY " +
                       c + (descending ? " DESC" : "") + " LIMIT ? OFFSET ?");
  // LIMIT comes first in the SQL, so count is parameter 1 although offset is the earlier argument.
  sqlite3_bind_int64(s.get(), 1, count);
  sqlite3_bind_int64(s.get(), 2, offset);
  std::vector<double> values;
  while (sqlite3_step(s.get()) == SQLITE_ROW) values.push_back(sqlite3_column_double(s.get(), 0));
  return values;
}

std::int64_t Store::merge_from(const std::string& other_path) {
  // The plans are compared before anything is attached or written, and a missing shard file throws
  // here.
  const std::string other_plan = stored_plan_text(other_path);
  if (other_plan != fact("plan")) {
    throw StoreError("the shard store " + other_path + " holds the results of another plan than " + path_ + ": " +
                     plan_difference(other_path, other_plan, fact("plan")));
  }
  // ATTACH must run outside a transaction, so it comes before BEGIN. The path is bound as a value
  // and needs no quoting.
  Statement attach(db_, "ATTACH DATABASE ? AS shard");
  sqlite3_bind_text(attach.get(), 1, other_path.c_str(), -1, SQLITE_TRANSIENT);
  if (sqlite3_step(attach.get()) != SQLITE_DONE) fail("cannot open " + other_path);
  std::int64_t added = 0;
  try {
    exec("BEGIN IMMEDIATE");
    // A row whose index is here already is skipped, so merging the same shard again adds 0. SELECT
    // * pairs columns by position: a shard table with a different number of them fails, and the
    // merge is rolled back.
    exec("INSERT OR IGNORE INTO main.runs SELECT * FROM shard.runs");
    added = sqlite3_changes(db_);
    exec("COMMIT");
  } catch (...) {
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    // The rollback comes first because SQLite does not detach a database that a transaction is
    // using.
    sqlite3_exec(db_, "DETACH DATABASE shard", nullptr, nullptr, nullptr);
    throw;
  }
  exec("DETACH DATABASE shard");
  return added;
}

namespace {

// Runs `read` on the store at `path`, opened read only.
template <typename Read>
auto read_store(const std::string& path, Read read) {
  if (!std::filesystem::is_regular_file(path)) throw StoreError("no sweep store at " + path);
  sqlite3* db = open_database(path, SQLITE_OPEN_READONLY);
  try {
    // The result must own its data, as the connection closes before it is returned.
    auto result = read(db);
    sqlite3_close(db);
    return result;
  } catch (...) {
    sqlite3_close(db);
    // Reading a store in WAL mode writes beside it (its -shm index): a read-only one can fail here.
    if (read_only(path)) throw StoreError("cannot read the sweep store " + path + ": it is read-only");
    throw StoreError(path + " is not a sweep store");
  }
}

}  // namespace

std::string stored_plan_text(const std::string& path) {
  return read_store(path, [](sqlite3* db) { return read_fact(db, "plan"); });
}

// Applies the constructor's plan check without creating a store: a path with no file passes. The
// texts must match exactly; the JSON comparison just words the error.
void refuse_another_plan(const std::string& path, const std::string& plan_text) {
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) return;
  const std::string stored = stored_plan_text(path);
  if (stored != plan_text) throw_another_plan(path, stored, plan_text);
}

StoreCounts count_runs(const std::string& path) {
  return read_store(path, [](sqlite3* db) {
    // sum over no rows is NULL, which coalesce turns into 0. The statuses pass, pass, fail, error
    // and interrupted give 4 runs, 2 of them not passed.
    Statement s(db,
                "SELECT coalesce(sum(status IS NOT 'interrupted'), 0), "
                "coalesce(sum(status != 'pass' AND status IS NOT 'interrupted'), 0) FROM runs");
    StoreCounts counts;
    if (sqlite3_step(s.get()) == SQLITE_ROW) {
      counts.runs = sqlite3_column_int64(s.get(), 0);
      counts.not_passed = sqlite3_column_int64(s.get(), 1);
    }
    return counts;
  });
}

}  // namespace quorvane::sweep

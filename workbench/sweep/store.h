// The SQLite store of a sweep: one table `runs` (one row per finished run,
// keyed by its index) and a table `sweep` of key/value facts, among them the
// plan's canonical text. Written in WAL mode with synchronous commits, one
// transaction per batch of finished runs: a killed sweep loses at most the
// runs that had not been handed in.
#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

struct sqlite3;

namespace quorvane::sweep {

class StoreError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum class ColumnType { integer, real, text };
struct Column {
  std::string name;
  ColumnType type;
};
// NULL, an integer, a double (NaN is stored as NULL by SQLite) or text.
using Cell = std::variant<std::monostate, std::int64_t, double, std::string>;
using Row = std::vector<Cell>;  // in the order of the columns; the first is the run index

class Store {
 public:
  // Opens `path`, or creates it with `columns`. An existing store made for
  // another plan (its canonical text differs) is refused, naming the file.
  Store(const std::string& path, const std::vector<Column>& columns, const std::string& plan_text,
        const std::string& shard);
  ~Store();
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;

  std::set<std::int64_t> done() const;  // indexes of the stored runs, but those 'interrupted'
  void for_each_index(const std::function<void(std::int64_t)>& visit) const;  // the same, one at a time
  void insert(const std::vector<Row>& rows);  // one transaction; an index already stored is replaced
  std::vector<Row> rows() const;              // every run, by index
  // Every run, by index, one row at a time: memory for one row whatever the store holds.
  void for_each_row(const std::function<void(const Row&)>& visit) const;
  // The finite values of a REAL column in ascending (or descending) order,
  // `count` of them from position `offset`; SQLite keeps offset + count of them at a time.
  std::vector<double> ordered_values(const std::string& column, std::int64_t offset, std::int64_t count,
                                     bool descending = false) const;
  std::string fact(const std::string& key) const;  // from the table `sweep` ("" when absent)
  void set_fact(const std::string& key, const std::string& value);
  // Adds the runs of another store of the same plan that this one lacks; returns how many.
  std::int64_t merge_from(const std::string& other_path);
  const std::string& path() const { return path_; }

 private:
  void exec(const std::string& sql) const;
  [[noreturn]] void fail(const std::string& what) const;
  std::string path_;
  std::vector<Column> columns_;
  sqlite3* db_ = nullptr;
};

struct StoreCounts {
  std::int64_t runs = 0;        // done: stored, but not 'interrupted'
  std::int64_t not_passed = 0;  // failed or could not be done
};
// The runs in the store at `path`, read only.
StoreCounts count_runs(const std::string& path);

// The plan text stored in the store at `path`, without creating or changing it.
std::string stored_plan_text(const std::string& path);

// Throws StoreError when the store at `path` holds the runs of a plan other
// than `plan_text`; a store not there yet holds none.
void refuse_another_plan(const std::string& path, const std::string& plan_text);

}  // namespace quorvane::sweep

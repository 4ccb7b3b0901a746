#include "waveform_rows.h"

#include <algorithm>
#include <cmath>

#include "base64_arrays.h"

namespace quorvane::report {
namespace {

// The page's rows made as the folder's rows stream by, in memory bounded by max_rows whatever their number:
// each decimated row replaced by its extremes' pair, and past max_rows the rows before the last half of the
// budget reduced to min/max pairs. Two counts come first (the rows, and the rows the extremes make of them),
// since where the pairs begin and end depends on them.
class PageRowsBuilder {
 public:
  PageRowsBuilder(TableBlocks& rows, TableBlocks* extremes, const std::vector<std::string>& wanted, double dt,
                  std::size_t max_rows)
      : rows_(rows), extremes_(extremes), dt_(dt) {
    for (const std::string& name : wanted) {
      const auto at = std::find(rows.names().begin(), rows.names().end(), name);
      if (at == rows.names().end()) continue;
      out_.names.push_back(name);
      from_.push_back(static_cast<std::size_t>(at - rows.names().begin()));
    }
    if (out_.names.empty() || out_.names.front() != "t") throw FolderFileError(rows.file() + " has no column t");
    out_.columns.assign(out_.names.size(), {});
    out_.rows_in_folder = rows.rows();
    if (extremes != nullptr) find_extremes_columns();
    std::size_t held = out_.rows_in_folder;
    if (extremes != nullptr && extremes_rows_ <= held) {
      held += count_pair_rows() - extremes_rows_;  // each decimated row one or two
    }
    thinned_ = held > max_rows;
    if (thinned_) {
      cut_ = held - max_rows / 2;  // the last half of the budget at full rate
      pairs_ = max_rows / 4;
      if (pairs_ > 0) start_pair(0);
    }
    const std::size_t page_rows = thinned_ ? 2 * pairs_ + (held - cut_) : held;
    for (std::vector<double>& column : out_.columns) column.reserve(page_rows);
  }

  WaveformRows build() {
    if (extremes_ != nullptr && extremes_rows_ > out_.rows_in_folder) {
      while (rows_.next() != nullptr) {
      }  // a bad field in the rows named first, as the rows' own fault
      throw FolderFileError(mismatch() + ": it has more rows");
    }
    const std::size_t width = out_.names.size();
    std::vector<double> row(width), pending(width);
    bool have_pending = false;
    std::size_t r = 0, first_full_rate = 0;
    double previous_t = 0.0;
    while (const Table* block = rows_.next()) {
      for (std::size_t i = 0; i < block->rows(); ++i, ++r) {
        for (std::size_t c = 0; c < width; ++c) row[c] = block->columns[from_[c]][i];
        if (r > 0 && !(row[0] - previous_t < 1.5 * dt_)) first_full_rate = r;  // a decimation step before it
        previous_t = row[0];
        if (have_pending) put(r - 1, pending, &row[0]);
        pending.swap(row);
        have_pending = true;
      }
    }
    if (have_pending) put(r - 1, pending, nullptr);
    if (r != out_.rows_in_folder) throw FolderFileError(rows_.file() + " changed while it was read");
    if (r < 2 || !(dt_ > 0)) first_full_rate = 0;
    out_.full_rate_from = first_full_rate;
    if (extremes_ != nullptr) {
      out_.full_rate_from =
          extremes_pair_rows_ + (first_full_rate > extremes_rows_ ? first_full_rate - extremes_rows_ : 0);
      out_.extremes_before = extremes_rows_ > 0;
    }
    if (thinned_) {
      out_.pairs_before = pairs_;
      out_.full_rate_from = 2 * pairs_ + (out_.full_rate_from > cut_ ? out_.full_rate_from - cut_ : 0);
    }
    return std::move(out_);
  }

 private:
  void find_extremes_columns() {
    const std::vector<std::string>& names = extremes_->names();
    const auto place = [&](const std::string& name) -> std::ptrdiff_t {
      const auto at = std::find(names.begin(), names.end(), name);
      return at == names.end() ? -1 : at - names.begin();
    };
    const std::ptrdiff_t first = place("t_first"), last = place("t_last");
    if (first < 0) throw FolderFileError(extremes_->file() + " has no column t_first");
    if (last < 0) throw FolderFileError(extremes_->file() + " has no column t_last");
    first_ = static_cast<std::size_t>(first);
    last_ = static_cast<std::size_t>(last);
    low_.assign(out_.names.size(), -1);
    high_.assign(out_.names.size(), -1);
    for (std::size_t c = 1; c < out_.names.size(); ++c) {
      const std::ptrdiff_t low = place(out_.names[c] + "_min"), high = place(out_.names[c] + "_max");
      if (low >= 0 && high >= 0) low_[c] = low, high_[c] = high;
    }
    extremes_rows_ = extremes_->rows();
  }

  std::string mismatch() const { return extremes_->file() + " does not match the rows of " + rows_.file(); }

  // The rows the decimated rows become: two where an interval spans several steps, else one.
  std::size_t count_pair_rows() {
    std::size_t count = 0;
    while (const Table* block = extremes_->next()) {
      for (std::size_t i = 0; i < block->rows(); ++i)
        count += block->columns[last_][i] > block->columns[first_][i] ? 2 : 1;
    }
    extremes_->restart();
    extremes_pair_rows_ = count;
    return count;
  }

  // The folder's row r, `next_t` the next row's time (null for the last row).
  void put(std::size_t r, const std::vector<double>& row, const double* next_t) {
    if (extremes_ == nullptr || r >= extremes_rows_) {
      emit(row[0], row.data(), nullptr);
      return;
    }
    if (extreme_at_ >= (extreme_block_ != nullptr ? extreme_block_->rows() : 0)) {
      extreme_block_ = extremes_->next();
      extreme_at_ = 0;
      if (extreme_block_ == nullptr) throw FolderFileError(extremes_->file() + " changed while it was read");
    }
    const auto& x = extreme_block_->columns;
    const std::size_t i = extreme_at_++;
    const double first = x[first_][i], last = x[last_][i];
    const bool next_after = next_t != nullptr ? *next_t > last : true;
    if (!(first <= row[0] && row[0] <= last && next_after)) {
      throw FolderFileError(mismatch() + ": its row " + std::to_string(r + 1) +
                            " does not cover the row at t = " + std::to_string(row[0]) + " s alone");
    }
    // The least value at the interval's first step, the largest at its last; a column without extremes its own.
    emit(first, row.data(), &low_, i);
    if (last > first) emit(last, row.data(), &high_, i);
  }

  void emit(double t, const double* row, const std::vector<std::ptrdiff_t>* extreme, std::size_t i = 0) {
    const std::size_t width = out_.names.size();
    const auto value = [&](std::size_t c) {
      return extreme != nullptr && (*extreme)[c] >= 0
                 ? extreme_block_->columns[static_cast<std::size_t>((*extreme)[c])][i]
                 : row[c];
    };
    if (!thinned_ || index_ >= cut_) {
      out_.columns[0].push_back(t);
      for (std::size_t c = 1; c < width; ++c) out_.columns[c].push_back(value(c));
    } else if (pair_ < pairs_) {
      if (index_ == pair_from_) pair_t_first_ = t;
      pair_t_last_ = t;
      for (std::size_t c = 1; c < width; ++c) {
        const double v = value(c);
        if (std::isnan(v)) continue;
        pair_finite_[c] = true;
        pair_low_[c] = std::min(pair_low_[c], v);
        pair_high_[c] = std::max(pair_high_[c], v);
      }
      if (index_ + 1 == pair_to_) {
        out_.columns[0].push_back(pair_t_first_);
        out_.columns[0].push_back(pair_t_last_);
        for (std::size_t c = 1; c < width; ++c) {
          out_.columns[c].push_back(pair_finite_[c] ? pair_low_[c] : NAN);
          out_.columns[c].push_back(pair_finite_[c] ? pair_high_[c] : NAN);
        }
        start_pair(pair_ + 1);
      }
    }
    ++index_;
  }

  // Pair p over rows [cut p / pairs, cut (p + 1) / pairs) of those before the cut.
  void start_pair(std::size_t p) {
    pair_ = p;
    pair_from_ = cut_ * p / pairs_;
    pair_to_ = std::max(pair_from_ + 1, cut_ * (p + 1) / pairs_);
    pair_low_.assign(out_.names.size(), HUGE_VAL);
    pair_high_.assign(out_.names.size(), -HUGE_VAL);
    pair_finite_.assign(out_.names.size(), false);
  }

  TableBlocks& rows_;
  TableBlocks* extremes_;
  double dt_;
  WaveformRows out_;
  std::vector<std::size_t> from_;  // each drawn column's place in the rows' blocks
  // The extremes: the places of t_first, t_last and each drawn column's least and largest (-1: none).
  std::size_t first_ = 0, last_ = 0;
  std::vector<std::ptrdiff_t> low_, high_;
  std::size_t extremes_rows_ = 0, extremes_pair_rows_ = 0;
  const Table* extreme_block_ = nullptr;
  std::size_t extreme_at_ = 0;
  // Past max_rows: rows [0, cut_) as pairs_ min/max pairs.
  bool thinned_ = false;
  std::size_t cut_ = 0, pairs_ = 0, index_ = 0;  // index_: the page row being made, before any thinning
  std::size_t pair_ = 0, pair_from_ = 0, pair_to_ = 0;
  double pair_t_first_ = 0.0, pair_t_last_ = 0.0;
  std::vector<double> pair_low_, pair_high_;
  std::vector<bool> pair_finite_;
};

}  // namespace

std::vector<std::string> extremes_columns(const std::vector<std::string>& drawn) {
  std::vector<std::string> columns = {"t_first", "t_last"};
  for (const std::string& name : drawn) {
    if (name == "t") continue;  // the times are t_first and t_last
    columns.push_back(name + "_min");
    columns.push_back(name + "_max");
  }
  return columns;
}

WaveformRows page_rows(TableBlocks& rows, TableBlocks* extremes, const std::vector<std::string>& wanted, double dt,
                       std::size_t max_rows) {
  return PageRowsBuilder(rows, extremes, wanted, dt, max_rows).build();
}

WaveformRows page_rows(const Table& table, const std::vector<std::string>& wanted, double dt, std::size_t max_rows) {
  return page_rows(*table_blocks(table), nullptr, wanted, dt, max_rows);
}

WaveformRows page_rows(const Table& table, const Table& extremes, const std::vector<std::string>& wanted, double dt,
                       std::size_t max_rows) {
  const std::unique_ptr<TableBlocks> extreme_blocks = table_blocks(extremes);
  return page_rows(*table_blocks(table), extreme_blocks.get(), wanted, dt, max_rows);
}

nlohmann::json rows_json(const WaveformRows& rows, const nlohmann::json& columns_meaning) {
  nlohmann::json out = {{"names", rows.names},
                        {"full_rate_from", rows.full_rate_from},
                        {"rows_in_folder", rows.rows_in_folder},
                        {"pairs_before", rows.pairs_before},
                        {"decimated_as", rows.extremes_before ? "extremes" : "means"}};
  nlohmann::json units = nlohmann::json::object();
  if (columns_meaning.contains("columns") && columns_meaning["columns"].is_array()) {
    for (const auto& column : columns_meaning["columns"]) {
      if (!column.is_object() || !column.contains("name") || !column["name"].is_string()) continue;
      const nlohmann::json& unit = column.contains("unit") ? column["unit"] : nlohmann::json();
      units[column["name"].get<std::string>()] = unit.is_string() ? unit.get<std::string>() : std::string();
    }
  }
  out["units"] = units;
  nlohmann::json arrays = nlohmann::json::object();
  for (std::size_t c = 0; c < rows.names.size(); ++c) {
    arrays[rows.names[c]] = c == 0 ? float64_array(rows.columns[c]) : float32_array(rows.columns[c]);
  }
  out["arrays"] = arrays;
  return out;
}

}  // namespace quorvane::report

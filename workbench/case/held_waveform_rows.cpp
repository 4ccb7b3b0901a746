/*
 * Picks the kept columns out of row-by-row blocks and appends them to a table held column by
 * column, until a block would pass the row limit.
 */
#include "held_waveform_rows.h"

#include <algorithm>

namespace quorvane::workbench {

HeldWaveformRows::HeldWaveformRows(const std::vector<std::string>& row_columns, const std::vector<std::string>& kept,
                                   const std::string& file, std::size_t max_rows)
    : width_(row_columns.size()), max_rows_(max_rows) {
  table_.file = file;
  for (const std::string& name : kept) {
    const auto at = std::find(row_columns.begin(), row_columns.end(), name);
    // A kept name the rows lack is left out of both names and from_, so one index serves names,
    // from_ and columns.
    if (at == row_columns.end()) continue;
    table_.names.push_back(name);
    from_.push_back(static_cast<std::size_t>(at - row_columns.begin()));
  }
  table_.columns.resize(table_.names.size());
}

void HeldWaveformRows::read_rows(const double* values, std::size_t rows) {
  if (overflowed_) return;
  // With a limit of 10 and 8 rows held, 2 more still fit, but 3 more drop everything held, not
  // just the surplus.
  if (table_.rows() + rows > max_rows_) {
    overflowed_ = true;
    table_.columns.assign(table_.names.size(), {});  // its memory given back
    return;
  }
  for (std::size_t c = 0; c < from_.size(); ++c) {
    std::vector<double>& column = table_.columns[c];
    const double* value = values + from_[c];
    for (std::size_t r = 0; r < rows; ++r, value += width_) column.push_back(*value);
  }
}

}  // namespace quorvane::workbench

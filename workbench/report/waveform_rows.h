// The waveform rows a run's page holds: the columns it draws, the index where
// the full-rate rows begin, and a bound on their number, so a long full-rate
// record still gives a page of bounded size. Where the folder has
// waveform_extremes.npy, the rows before the full-rate ones are each decimated
// row's every-step least and largest value rather than its interval means.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "folder_table.h"
#include "table_blocks.h"

namespace quorvane::report {

// Rows a page holds at most: 150,000 of 36 bytes each (t as Float64, the rest Float32) is 7.2 MB as base64.
constexpr std::size_t kMaxPageRows = 150000;

struct WaveformRows {
  std::vector<std::string> names;
  std::vector<std::vector<double>> columns;  // the first is t [s]
  std::size_t full_rate_from = 0;            // the first row at every step
  std::size_t rows_in_folder = 0;
  std::size_t pairs_before = 0;  // rows before the full-rate ones given as min/max pairs (0: as recorded)
  bool extremes_before = false;  // the rows before the full-rate ones are the extremes' pairs
};

// The drawn columns of `table` (those of `wanted` that it has), `dt` the run's step [s].
WaveformRows page_rows(const Table& table, const std::vector<std::string>& wanted, double dt,
                       std::size_t max_rows = kMaxPageRows);
// The same with `extremes` (waveform_extremes.npy: a row of t_first, t_last and <column>_min, <column>_max
// per decimated row of `table`, in its order): each decimated row becomes two, the least value at its first
// step's time and the largest at its last. Throws FolderFileError if the files' rows do not match.
WaveformRows page_rows(const Table& table, const Table& extremes, const std::vector<std::string>& wanted, double dt,
                       std::size_t max_rows = kMaxPageRows);

// The same from the folder's files a block at a time, in memory bounded by max_rows: `rows` the waveform
// rows' blocks (at least `wanted`'s columns), `extremes` (null: none) waveform_extremes.npy's (at least
// extremes_columns(wanted)); each is read twice where the counts need it.
WaveformRows page_rows(TableBlocks& rows, TableBlocks* extremes, const std::vector<std::string>& wanted, double dt,
                       std::size_t max_rows = kMaxPageRows);
// The columns of waveform_extremes.npy that a page drawing `drawn` reads.
std::vector<std::string> extremes_columns(const std::vector<std::string>& drawn);

// {"t": f64, "vo": f32, ..., "names", "units", "full_rate_from", "decimated_as", ...} for the page's data.
nlohmann::json rows_json(const WaveformRows& rows, const nlohmann::json& columns_meaning);

}  // namespace quorvane::report

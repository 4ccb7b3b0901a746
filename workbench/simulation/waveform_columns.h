// What each column of waveforms.csv holds: its unit and meaning, in one table
// (written beside the waveforms as columns.json).
#pragma once

#include <string>

namespace quorvane::simulation {

struct ColumnMeaning {
  const char* name;
  const char* unit;
  const char* meaning;
};

// One entry per column of waveforms.csv (grid_sample_names()), in its order.
extern const ColumnMeaning kWaveformColumns[];
extern const int kWaveformColumnCount;

// columns.json: {"file": "waveforms.csv", "columns": [{"name", "unit", "meaning"}, ...], "decimated_rows",
// "decimated_extremes" (waveform_extremes.npy's columns and meaning)}.
// `file`: the file that holds the rows (waveforms.csv or waveforms.npy).
std::string waveform_columns_json(const std::string& file = "waveforms.csv");

}  // namespace quorvane::simulation

// A grid sample as one row of numbers: the columns of waveforms.csv, and the
// signals a run checks for non-finite values.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "closed_loop.h"

namespace quorvane::simulation {

// t, the workbench's signals, then the controller's outputs.
constexpr int kGridSampleColumns = 7 + QUORVANE_PU_OUTPUTS;
constexpr int kLoadCurrentColumn = 4;  // i_load: NaN when the engine does not sense it

std::vector<std::string> grid_sample_names();
std::array<double, kGridSampleColumns> grid_sample_row(const GridSample& sample);
// The same columns of a block of points: one array per column, in that order.
std::array<const double*, kGridSampleColumns> grid_sample_columns(const SampleColumns& block);

}  // namespace quorvane::simulation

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
// The same row for point i of a block.
std::array<double, kGridSampleColumns> grid_sample_row(const SampleColumns& block, std::size_t i);

}  // namespace quorvane::simulation

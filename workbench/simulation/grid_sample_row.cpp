/*
 * Lays a grid point out as a flat row, the workbench's signals first and the controller's outputs
 * after them. The names and the values are listed separately and must keep the same order.
 */
#include "grid_sample_row.h"

#include "controller_columns.h"

namespace quorvane::simulation {

namespace {
// Must equal the count of names listed in grid_sample_names() and of values that open the row.
constexpr std::size_t kFirstOutput = 7;  // after the workbench's own columns
}  // namespace

std::vector<std::string> grid_sample_names() {
  return trace::with_output_names({"t", "vref", "vo", "il", "i_load", "vbridge", "vdc"});
}

std::array<double, kGridSampleColumns> grid_sample_row(const GridSample& s) {
  return grid_sample_row(columns_of(s), 0);
}

std::array<double, kGridSampleColumns> grid_sample_row(const SampleColumns& b, std::size_t i) {
  std::array<double, kGridSampleColumns> row = {b.t[i],      b.vref[i],    b.vo[i], b.il[i],
                                                b.i_load[i], b.vbridge[i], b.vdc[i]};
  const double* out = b.outputs(i);
  for (std::size_t j = 0; j < QUORVANE_PU_OUTPUTS; ++j) row[kFirstOutput + j] = out[j];
  return row;
}

}  // namespace quorvane::simulation

#include "grid_sample_row.h"

#include "controller_columns.h"

namespace quorvane::simulation {

namespace {
constexpr std::size_t kFirstOutput = 7;  // after the workbench's own columns
}  // namespace

std::vector<std::string> grid_sample_names() {
  return trace::with_output_names({"t", "vref", "vo", "il", "i_load", "vbridge", "vdc"});
}

std::array<double, kGridSampleColumns> grid_sample_row(const GridSample& s) {
  std::array<double, kGridSampleColumns> row = {s.t, s.vref, s.plant.vo, s.plant.il, s.plant.i_load, s.vbridge, s.vdc};
  for (std::size_t i = 0; i < QUORVANE_PU_OUTPUTS; ++i) row[kFirstOutput + i] = s.out[i];
  return row;
}

std::array<const double*, kGridSampleColumns> grid_sample_columns(const SampleColumns& b) {
  std::array<const double*, kGridSampleColumns> columns = {b.t, b.vref, b.vo, b.il, b.i_load, b.vbridge, b.vdc};
  for (std::size_t i = 0; i < QUORVANE_PU_OUTPUTS; ++i) columns[kFirstOutput + i] = b.out[i];
  return columns;
}

}  // namespace quorvane::simulation

#include "plot_data.h"

#include <filesystem>

#include "grid_sample_row.h"

namespace quorvane::simulation {
namespace {

std::string in(const std::string& folder, const char* name) { return (std::filesystem::path(folder) / name).string(); }

// The window is the trailing run of rows one step apart, as in waveforms.csv:
// the full-rate rows, and the decimated row just before them if it is
// adjacent. With fewer than two full-rate rows every row is in it.
std::int64_t first_of_window(std::int64_t steps, std::int64_t full_rate_from, std::int64_t decimation) {
  if (decimation <= 1 || steps - full_rate_from < 2) return 0;
  if (full_rate_from >= 1 && (full_rate_from - 1) % decimation == 0) return full_rate_from - 1;
  return full_rate_from;
}

}  // namespace

WaveformPlotData::WaveformPlotData(const std::string& folder, std::int64_t steps, std::int64_t full_rate_from,
                                   std::int64_t decimation)
    : window_(in(folder, kPlotWindowFile), grid_sample_names()),
      overview_(in(folder, kPlotOverviewFile), {"t", "vref", "vo"}),
      window_first_(first_of_window(steps, full_rate_from, decimation)) {
  const std::int64_t d = decimation > 0 ? decimation : 1;
  const std::int64_t rows = (full_rate_from > 0 ? (full_rate_from - 1) / d + 1 : 0) + (steps - full_rate_from);
  stride_ = rows > kMaxOverviewRows ? (rows + kMaxOverviewRows - 1) / kMaxOverviewRows : 1;
}

void WaveformPlotData::finish() {
  window_.finish();
  overview_.finish();
}

}  // namespace quorvane::simulation

#include "plot_data.h"

#include <algorithm>
#include <filesystem>

#include "grid_sample_row.h"

namespace quorvane::simulation {
namespace {

std::string in(const std::string& folder, const char* name) { return (std::filesystem::path(folder) / name).string(); }

constexpr int kVrefColumn = 1;  // of grid_sample_row
constexpr int kVoColumn = 2;

// The window is the trailing run of rows one step apart, as in waveforms.csv:
// the full-rate rows, and the decimated row just before them if it is
// adjacent. With fewer than two full-rate rows every row is in it. Its first
// row's place among the rows: `decimated` rows come before the full-rate ones.
std::int64_t first_row_of_window(std::int64_t steps, std::int64_t full_rate_from, std::int64_t decimation,
                                 std::int64_t decimated) {
  if (decimation <= 1 || steps - full_rate_from < 2 || full_rate_from <= 0) return 0;
  if ((full_rate_from - 1) % decimation == 0) return decimated - 1;
  return decimated;
}

}  // namespace

WaveformPlotData::WaveformPlotData(const std::string& folder, std::int64_t steps, std::int64_t full_rate_from,
                                   std::int64_t decimation, const std::optional<PlotZoom>& zoom)
    : window_(in(folder, kPlotWindowFile), grid_sample_names()),
      overview_(in(folder, kPlotOverviewFile), {"t", "vref", "vo"}),
      zoom_(zoom),
      columns_(kGridSampleColumns) {
  const std::int64_t d = decimation > 0 ? decimation : 1;
  const std::int64_t decimated = full_rate_from > 0 ? (full_rate_from - 1) / d + 1 : 0;
  const std::int64_t rows = decimated + (steps - full_rate_from);
  full_window_first_row_ = first_row_of_window(steps, full_rate_from, d, decimated);
  window_first_row_ = std::max(full_window_first_row_, rows - kMaxPlotWindowRows);
  if (zoom_) zoom_file_.emplace(in(folder, kPlotZoomFile), grid_sample_names());
  stride_ = rows > kMaxOverviewRows ? (rows + kMaxOverviewRows - 1) / kMaxOverviewRows : 1;
}

void WaveformPlotData::read_rows(const double* values, std::size_t rows) {
  const auto count = static_cast<std::int64_t>(rows);
  // The window's rows are the block's from window_first_row_ on, in one write.
  const std::int64_t in_window_from = std::clamp<std::int64_t>(window_first_row_ - rows_, 0, count);
  if (in_window_from < count) {
    window_.write_rows(values + static_cast<std::size_t>(in_window_from) * columns_,
                       static_cast<std::size_t>(count - in_window_from));
  }
  if (zoom_file_) {
    for (std::int64_t i = std::clamp<std::int64_t>(full_window_first_row_ - rows_, 0, count); i < count; ++i) {
      const double* row = values + static_cast<std::size_t>(i) * columns_;
      if (row[0] >= zoom_->from && row[0] <= zoom_->to) zoom_file_->write_row(row);
    }
  }
  for (std::int64_t i = 0; i < count; ++i) {
    if (--until_overview_ == 0) {
      const double* row = values + static_cast<std::size_t>(i) * columns_;
      const double point[] = {row[0], row[kVrefColumn], row[kVoColumn]};
      overview_.write_row(point);
      until_overview_ = stride_;
    }
  }
  rows_ += count;
}

void WaveformPlotData::finish() {
  window_.finish();
  overview_.finish();
  if (zoom_file_) zoom_file_->finish();
}

}  // namespace quorvane::simulation

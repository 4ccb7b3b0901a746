/*
 * Connects the two recorders of a run to their output files and to the data behind the plots.
 * Samples enter through the recorders; the waveform recorder passes its rows to a fan-out that
 * serves the plots and later readers, while the envelope recorder feeds its plot file directly.
 * Finish the rows first and the plot data second, because finishing the recorders can still
 * produce rows.
 */
#include "waveform_files.h"

#include <filesystem>

namespace quorvane::simulation {

WaveformFiles::WaveformFiles(std::ostream& waveforms, std::ostream& envelope, const RecordingLayout& layout,
                             const MetricsRecorder* metrics, const std::string& plot_folder)
    : waveform_(waveforms, layout.full_rate_from, layout.decimation),
      envelope_(envelope, layout.envelope_points, metrics) {
  // Connected even without a plot folder, so that a reader given to also_into later still gets the
  // rows. The recorder keeps a pointer to this member, which is one reason the class cannot be
  // copied.
  waveform_.also_into(&waveform_readers_);
  add_other_files(layout, plot_folder);
}

WaveformFiles::WaveformFiles(const std::string& waveforms_npy, std::ostream& envelope, const RecordingLayout& layout,
                             const MetricsRecorder* metrics, const std::string& plot_folder)
    : waveform_(waveforms_npy, layout.full_rate_from, layout.decimation),
      envelope_(envelope, layout.envelope_points, metrics) {
  waveform_.also_into(&waveform_readers_);
  add_other_files(layout, plot_folder);
}

void WaveformFiles::add_other_files(const RecordingLayout& layout, const std::string& plot_folder) {
  // Stands before the return below because the extremes file does not depend on a plot folder.
  if (!layout.extremes_npy.empty()) waveform_.also_extremes_into(layout.extremes_npy);
  if (plot_folder.empty()) return;
  waveform_plot_.emplace(plot_folder, layout.steps, layout.full_rate_from, layout.decimation, layout.zoom);
  envelope_plot_.emplace((std::filesystem::path(plot_folder) / kPlotEnvelopeFile).string(),
                         EnvelopeRecorder::column_names());
  // Added during construction, so the plot data comes ahead of any reader that also_into adds.
  waveform_readers_.add(&*waveform_plot_);
  envelope_.also_into(&*envelope_plot_);
}

void WaveformFiles::finish_rows() {
  waveform_.finish();
  envelope_.finish();
}

void WaveformFiles::finish_plot_data() {
  // Without a plot folder both optionals are empty and this does nothing.
  if (waveform_plot_) waveform_plot_->finish();
  if (envelope_plot_) envelope_plot_->finish();
}

}  // namespace quorvane::simulation

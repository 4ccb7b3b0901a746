/*
 * Writes the waveform rows of a run as they arrive, to either CSV or .npy. Each block is split at
 * the first full-rate grid point: the part before it goes through the interval means, and through
 * the extremes if asked for, and the part after it is written point by point. All waveform rows
 * leave through write_row, which also counts them, and finish writes the last open interval before
 * it completes the files.
 */
#include "waveform_recorder.h"

#include "grid_sample_row.h"

namespace quorvane::simulation {

// A decimation of 0 or less becomes 1. The means and extremes are built from the member
// decimation_, which is declared ahead of them and so already holds the corrected value.
WaveformRecorder::WaveformRecorder(std::ostream& stream, std::int64_t full_rate_from, std::int64_t decimation)
    : full_rate_from_(full_rate_from),
      decimation_(decimation > 0 ? decimation : 1),
      means_(decimation_, full_rate_from),
      extremes_(decimation_, full_rate_from) {
  csv_.emplace(stream, grid_sample_names(), trace::NumberForm::decimal);
}

WaveformRecorder::WaveformRecorder(const std::string& npy_path, std::int64_t full_rate_from, std::int64_t decimation)
    : full_rate_from_(full_rate_from),
      decimation_(decimation > 0 ? decimation : 1),
      means_(decimation_, full_rate_from),
      extremes_(decimation_, full_rate_from) {
  npy_.emplace(npy_path, grid_sample_names());
}

// A .npy recorder holds a single reader, so a second call replaces the first; several readers need
// a fan-out.
void WaveformRecorder::also_into(trace::RowReader* reader) {
  if (csv_) {
    csv_->also_into(reader);
  } else {
    npy_reader_ = reader;
  }
}

void WaveformRecorder::also_extremes_into(const std::string& npy_path) {
  extremes_file_.emplace(npy_path, IntervalExtremes::column_names());
}

void WaveformRecorder::write_row(const double* values) {
  if (csv_) {
    csv_->write_row(values);
  } else {
    npy_->write_row(values);
    // Called directly on the thread that delivers the samples, one row at a time, so a slow reader
    // slows the run.
    if (npy_reader_ != nullptr) npy_reader_->read_rows(values, 1);
  }
  ++rows_;
}

void WaveformRecorder::on_block(const SampleColumns& b) {
  const auto write_row = [&](const IntervalMeans::Row& row) { this->write_row(row.data()); };
  // Before full_rate_from a row per decimation interval, of its means; from there on every point.
  const std::size_t full_rate = b.index_of(full_rate_from_);
  // For a block of points 100 to 199 with full_rate_from 150, the split is at index 50: entries 0
  // to 49 are averaged here and 50 to 99 are written one by one below. Averaging goes first so
  // that the rows stay in time order.
  means_.add_points(b, 0, full_rate, write_row);
  // Fed the same points as the means, with the same decimation, so that the two files' rows match
  // one for one.
  if (extremes_file_) {
    extremes_.add(b, 0, full_rate, [&](const IntervalExtremes::Row& row) { extremes_file_->write_row(row.data()); });
  }
  for (std::size_t i = full_rate; i < b.count; ++i) write_row(grid_sample_row(b, i));
}

void WaveformRecorder::finish() {
  // Must come before the writers are finished, since it can still write a row for the interval
  // that was open when the samples stopped.
  means_.flush([&](const IntervalMeans::Row& row) { write_row(row.data()); });
  if (csv_) csv_->finish();
  if (npy_) npy_->finish();
  if (extremes_file_) {
    extremes_.flush([&](const IntervalExtremes::Row& row) { extremes_file_->write_row(row.data()); });
    extremes_file_->finish();
  }
}

}  // namespace quorvane::simulation

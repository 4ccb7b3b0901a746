/*
 * Cuts the stream of points into stretches of length_ points and reduces each to one row of peaks
 * and RMS values. on_block folds points into running peaks and sums of squares that outlive the
 * call, so a half cycle may span several blocks and a block several half cycles. write() turns
 * them into a row and clears them. finish() belongs after the last block.
 */
#include "envelope_recorder.h"

#include <algorithm>
#include <cmath>

#include "column_reductions.h"

namespace quorvane::simulation {

// A length of 0 or less becomes 1: with 0, on_block would never advance past a point.
EnvelopeRecorder::EnvelopeRecorder(std::ostream& stream, std::int64_t steps_per_half_cycle,
                                   const MetricsRecorder* metrics)
    : writer_(stream, column_names(), trace::NumberForm::decimal),
      length_(steps_per_half_cycle > 0 ? steps_per_half_cycle : 1),
      metrics_(metrics) {}

std::vector<std::string> EnvelopeRecorder::column_names() {
  return {"t_start",     "vref_peak",      "vo_peak",  "error_peak", "il_peak",
          "i_load_peak", "tracking_error", "vref_rms", "vo_rms"};
}

void EnvelopeRecorder::on_block(const SampleColumns& b) {
  const double* tracking = metrics_ != nullptr ? metrics_->tracking_errors() : nullptr;
  std::size_t i = 0;
  while (i < b.count) {
    if (count_ == 0) start_ = b.t[i];
    // The stretch stops at the block's end or the half cycle's, whichever comes first: with
    // length_ 100, count_ 90 and 256 points left, it takes 10.
    const std::size_t to =
        i + static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(b.count - i), length_ - count_));
    const double* vref = b.vref;
    const double* vo = b.vo;
    vref_ = raise_peak_of_abs(vref_, vref, i, to);
    vo_ = raise_peak_of_abs(vo_, vo, i, to);
    error_ = raise_peak_over(error_, i, to, [vref, vo](std::size_t j) { return std::fabs(vref[j] - vo[j]); });
    double vref_squares = vref_squares_, vo_squares = vo_squares_;  // one chain, point after point
    for (std::size_t j = i; j < to; ++j) {
      vref_squares += vref[j] * vref[j];
      vo_squares += vo[j] * vo[j];
    }
    vref_squares_ = vref_squares;
    vo_squares_ = vo_squares;
    il_ = raise_peak_of_abs(il_, b.il, i, to);
    i_load_ = raise_peak_of_abs(i_load_, b.i_load, i, to);
    // -1 (none yet) or an amplitude, never -0.
    if (tracking != nullptr)
      tracking_ = raise_peak_over(tracking_, i, to, [tracking](std::size_t j) { return tracking[j]; });
    count_ += static_cast<std::int64_t>(to - i);
    i = to;
    // Writing at once keeps count_ below length_ at the top of the loop, so each pass takes at
    // least one point.
    if (count_ == length_) write();
  }
}

void EnvelopeRecorder::finish() {
  if (count_ > 0) write();
}

void EnvelopeRecorder::write() {
  // No regulated-harmonics error yet (before the event and its first cycle): NaN.
  const double points = static_cast<double>(count_);
  // The order must match column_names(). Dividing by count_ rather than length_ keeps the RMS of a
  // partial half cycle right.
  const double row[] = {start_,
                        vref_,
                        vo_,
                        error_,
                        il_,
                        i_load_,
                        tracking_ >= 0.0 ? tracking_ : std::nan(""),
                        std::sqrt(vref_squares_ / points),
                        std::sqrt(vo_squares_ / points)};
  writer_.write_row(row);
  if (plot_data_ != nullptr) plot_data_->write_row(row);
  count_ = 0;
  vref_ = vo_ = error_ = il_ = i_load_ = 0.0;
  vref_squares_ = vo_squares_ = 0.0;
  tracking_ = -1.0;
}

}  // namespace quorvane::simulation

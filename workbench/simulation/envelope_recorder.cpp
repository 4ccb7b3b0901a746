#include "envelope_recorder.h"

#include <cmath>

#include "running_peak.h"

namespace quorvane::simulation {

EnvelopeRecorder::EnvelopeRecorder(std::ostream& stream, std::int64_t steps_per_half_cycle,
                                   const MetricsRecorder* metrics)
    : writer_(stream, column_names(), trace::NumberForm::decimal),
      length_(steps_per_half_cycle > 0 ? steps_per_half_cycle : 1),
      metrics_(metrics) {}

std::vector<std::string> EnvelopeRecorder::column_names() {
  return {"t_start", "vref_peak", "vo_peak", "error_peak", "il_peak", "i_load_peak", "tracking_error"};
}

void EnvelopeRecorder::on_sample(const GridSample& s) {
  if (count_ == 0) start_ = s.t;
  raise_peak(vref_, std::fabs(s.vref));
  raise_peak(vo_, std::fabs(s.plant.vo));
  raise_peak(error_, std::fabs(s.vref - s.plant.vo));
  raise_peak(il_, std::fabs(s.plant.il));
  raise_peak(i_load_, std::fabs(s.plant.i_load));
  if (metrics_ != nullptr) raise_peak(tracking_, metrics_->tracking_error());
  if (++count_ == length_) write();
}

void EnvelopeRecorder::finish() {
  if (count_ > 0) write();
}

void EnvelopeRecorder::write() {
  // No regulated-harmonics error yet (before the event and its first cycle): NaN.
  const double row[] = {start_, vref_, vo_, error_, il_, i_load_, tracking_ >= 0.0 ? tracking_ : std::nan("")};
  writer_.write_row(row);
  if (plot_data_ != nullptr) plot_data_->write_row(row);
  count_ = 0;
  vref_ = vo_ = error_ = il_ = i_load_ = 0.0;
  tracking_ = -1.0;
}

}  // namespace quorvane::simulation

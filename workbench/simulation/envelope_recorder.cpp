#include "envelope_recorder.h"

#include <cmath>

namespace quorvane::simulation {

EnvelopeRecorder::EnvelopeRecorder(std::ostream& stream, std::int64_t steps_per_half_cycle,
                                   const MetricsRecorder* metrics)
    : writer_(stream, {"t_start", "vref_peak", "vo_peak", "error_peak", "il_peak", "i_load_peak", "tracking_error"},
              trace::NumberForm::decimal),
      length_(steps_per_half_cycle > 0 ? steps_per_half_cycle : 1),
      metrics_(metrics) {}

void EnvelopeRecorder::on_sample(const GridSample& s) {
  if (count_ == 0) start_ = s.t;
  vref_ = std::fmax(vref_, std::fabs(s.vref));
  vo_ = std::fmax(vo_, std::fabs(s.plant.vo));
  error_ = std::fmax(error_, std::fabs(s.vref - s.plant.vo));
  il_ = std::fmax(il_, std::fabs(s.plant.il));
  i_load_ = std::fmax(i_load_, std::fabs(s.plant.i_load));
  if (metrics_ != nullptr) tracking_ = std::fmax(tracking_, metrics_->tracking_error());
  if (++count_ == length_) write();
}

void EnvelopeRecorder::finish() {
  if (count_ > 0) write();
}

void EnvelopeRecorder::write() {
  // No regulated-harmonics error yet (before the event and its first cycle): NaN.
  const double row[] = {start_, vref_, vo_, error_, il_, i_load_, tracking_ >= 0.0 ? tracking_ : std::nan("")};
  writer_.write_row(row);
  count_ = 0;
  vref_ = vo_ = error_ = il_ = i_load_ = 0.0;
  tracking_ = -1.0;
}

}  // namespace quorvane::simulation

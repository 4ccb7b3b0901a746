#include "waveform_recorder.h"

namespace quorvane::simulation {

WaveformRecorder::WaveformRecorder(std::ostream& stream, std::int64_t full_rate_from, std::int64_t decimation)
    : writer_(stream, {"t", "vref", "vo", "il", "i_load", "vbridge", "vdc", "pwm1", "pwm2", "uk", "rd",
                       "umi_1k", "ek", "muestra", "contador", "calculo_u"},
              trace::NumberForm::decimal),
      full_rate_from_(full_rate_from),
      decimation_(decimation > 0 ? decimation : 1) {}

void WaveformRecorder::on_sample(const GridSample& s) {
  if (s.k < full_rate_from_ && s.k % decimation_ != 0) return;
  const double row[] = {s.t,      s.vref,   s.plant.vo, s.plant.il, s.plant.i_load, s.vbridge,
                        s.vdc,    s.out[0], s.out[1],   s.out[2],   s.out[3],       s.out[4],
                        s.out[5], s.out[6], s.out[7],   s.out[8]};
  writer_.write_row(row);
  ++rows_;
}

}  // namespace quorvane::simulation

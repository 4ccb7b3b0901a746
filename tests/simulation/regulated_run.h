// The figures of the default resistive run (0.5 s, window 0.3 .. 0.5 s), as
// the verdict tests start from them.
#pragma once

#include "run_metrics.h"

namespace quorvane::simulation {

inline RunMetrics regulated_run() {
  RunMetrics m;
  m.window_start = 0.3;
  m.window_end = 0.5;
  m.window_cycles = 10;
  m.bin_width = 5.0;  // [Hz]
  m.reference_amplitude = 311.0;
  m.fundamental_amplitude = 310.48;
  m.fundamental_phase = 0.02;
  m.thd40 = m.thd50 = 1.46;
  m.rms_error = 6.06;
  m.peak_il = m.peak_il_window = 11.3;
  m.peak_m = m.peak_m_window = 0.79;
  m.settling_band = 6.22;
  m.settling_time = 0.032;
  m.final_tracking_error = 2.3;
  m.peak_vo = 331.0;
  m.peak_vo_first_cycle = 330.0;
  m.peak_vo_last_cycle = 318.5;
  return m;
}

}  // namespace quorvane::simulation

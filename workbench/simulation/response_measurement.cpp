#include "response_measurement.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "angles.h"
#include "guarded_call.h"

namespace quorvane::simulation {

std::complex<double> measure_response(simuser_fn* entry, double frequency, const ResponseSettings& s) {
  const auto settle_steps = static_cast<std::int64_t>(std::llround(s.settle / s.dt));
  const auto window_steps = static_cast<std::int64_t>(std::llround(s.window / s.dt));
  double in[QUORVANE_PU_INPUTS] = {};
  in[QUORVANE_PU_IN_FR] = 50.0;
  in[QUORVANE_PU_IN_FSW] = s.fsw;
  in[QUORVANE_PU_IN_VDC] = s.vdc;
  double out[QUORVANE_PU_OUTPUTS] = {};
  // rd and uk are staircases that change on the same calls (the computation
  // calls) and hold for one carrier period: the DFT of either per call is
  // the DFT of its values on the computation calls times the same hold
  // factor, which cancels in the ratio. So only the computation calls count.
  std::complex<double> rd_sum = 0.0, uk_sum = 0.0;
  bool computation_due = false;
  for (std::int64_t k = 0; k < settle_steps + window_steps; ++k) {
    const double t = static_cast<double>(k) * s.dt;  // [s]
    const double angle = kTwoPi * frequency * t;     // [rad]
    in[QUORVANE_PU_IN_VREF] = s.amplitude * std::sin(angle);
    loader::guarded_call(entry, t, s.dt, in, out);
    if (computation_due && k >= settle_steps) {
      const std::complex<double> turn = std::polar(1.0, -angle);
      rd_sum += out[QUORVANE_PU_OUT_RD] * turn;
      uk_sum += out[QUORVANE_PU_OUT_UK] * turn;
    }
    computation_due = out[QUORVANE_PU_OUT_CALCULO_U] == 1.0;  // a sampling call: the next one computes
  }
  return uk_sum / rd_sum;
}

std::vector<double> sweep_frequencies(double from, double to, int points) {
  std::vector<double> frequencies;
  for (int i = 0; i < points; ++i) {
    const double fraction = points > 1 ? static_cast<double>(i) / (points - 1) : 0.0;
    frequencies.push_back(std::round(from * std::pow(to / from, fraction)));
  }
  for (int h = 1; h <= 11; h += 2) {
    for (const double offset : {-10.0, -3.0, -1.0, 1.0, 3.0, 10.0}) {
      const double f = 50.0 * h + offset;
      if (f >= from && f <= to) frequencies.push_back(f);
    }
  }
  std::sort(frequencies.begin(), frequencies.end());
  frequencies.erase(std::unique(frequencies.begin(), frequencies.end()), frequencies.end());
  frequencies.erase(std::remove_if(frequencies.begin(), frequencies.end(),
                                   [](double f) {
                                     const double h = f / 50.0;
                                     return f < 1.0 || (h == std::round(h) && static_cast<int>(h) % 2 == 1 && h <= 11);
                                   }),
                    frequencies.end());
  return frequencies;
}

}  // namespace quorvane::simulation

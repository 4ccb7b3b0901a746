// The largest component of the tracking error vref - vo over the analysis
// window: the frequency a run that does not settle oscillates at.
#pragma once

#include <cstddef>

namespace quorvane::simulation {

struct ErrorComponent {
  double frequency = 0.0;  // [Hz]
  double amplitude = 0.0;  // [V peak]
};

// Over `n` points of step `dt` [s] (a whole number of fundamental cycles): the
// error averaged over each carrier period (`carrier_period` [s], which removes
// the switching ripple), then its DFT at every multiple of the window's bin
// width up to half the carrier rate, DC left out.
ErrorComponent largest_error_component(const double* vref, const double* vo, std::size_t n, double dt,
                                       double carrier_period);

}  // namespace quorvane::simulation

// Figures of frequency responses as the results give them.
#pragma once

#include <cmath>
#include <complex>
#include <nlohmann/json.hpp>

#include "angles.h"

namespace quorvane::workbench {

inline double gain_db(std::complex<double> value) { return 20.0 * std::log10(std::abs(value)); }
inline double phase_deg(std::complex<double> value) { return std::arg(value) * 180.0 / kPi; }

// A figure, or null where it is not finite (JSON has no infinity or NaN).
inline nlohmann::json json_figure(double value) {
  return std::isfinite(value) ? nlohmann::json(value) : nlohmann::json(nullptr);
}

}  // namespace quorvane::workbench

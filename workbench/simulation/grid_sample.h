// What the closed loop hands its sinks: one grid point (GridSample), or a run
// of consecutive points column by column (SampleColumns), which a sink can
// sweep with plain loops over contiguous arrays.
#pragma once

#include <cstddef>
#include <cstdint>

#include "power_stage.h"
#include "quorvane_pu.h"

namespace quorvane::simulation {

// Everything known at one grid point after the call.
struct GridSample {
  std::int64_t k = 0;
  double t = 0.0;            // [s]
  double vref = 0.0;         // [V]
  double vdc = 0.0;          // [V]
  plant::PlantValues plant;  // at t, before the new gates act
  double vbridge = 0.0;      // applied from t to t + dt [V]
  double out[QUORVANE_PU_OUTPUTS] = {};
};

// Grid points first_k .. first_k + count - 1 (index i: grid point first_k +
// i): one array per signal, and the controller's outputs a row per point.
struct SampleColumns {
  std::int64_t first_k = 0;
  std::size_t count = 0;
  const double* t = nullptr;
  const double* vref = nullptr;
  const double* vdc = nullptr;
  const double* vo = nullptr;
  const double* il = nullptr;
  const double* i_load = nullptr;
  const double* il_step_integral = nullptr;
  const double* vbridge = nullptr;
  const double* out = nullptr;  // QUORVANE_PU_OUTPUTS values per point, point after point

  const double* outputs(std::size_t i) const { return out + i * QUORVANE_PU_OUTPUTS; }

  GridSample sample(std::size_t i) const;
  // The index of grid point k, clamped to 0 .. count: the points from there on are at or after k.
  std::size_t index_of(std::int64_t k) const {
    if (k <= first_k) return 0;
    const auto offset = static_cast<std::uint64_t>(k - first_k);  // k > first_k: no overflow of the difference
    return offset < count ? static_cast<std::size_t>(offset) : count;
  }
};

// One grid point as a run of one (the arrays point into `sample`, which must outlive the view).
SampleColumns columns_of(const GridSample& sample);

// Where the closed loop gathers the points it hands on: the workbench's
// signals column by column, each column a cache line longer than it needs, so
// that one point's values fall in different sets of the first-level cache (at
// a power-of-two stride they would share a few sets and evict each other);
// the outputs as the controller returns them, a row per point, in a few wide
// stores rather than one store per output.
struct SampleBlock {
  static constexpr std::size_t kCapacity = 256;  // [grid points]
  static constexpr std::size_t kStride = kCapacity + 8;
  enum Column : int { kT, kVref, kVdc, kVo, kIl, kILoad, kIlStepIntegral, kVbridge };
  static constexpr int kColumns = kVbridge + 1;

  SampleColumns columns(std::int64_t first_k, std::size_t count) const;

  alignas(64) double values[kColumns][kStride];
  alignas(64) double out[kCapacity * QUORVANE_PU_OUTPUTS];
};

}  // namespace quorvane::simulation

/*
 * Converts between a grid point held by value and views that point at columns. The views copy no
 * signal values, so they are good only while the sample or block behind them lives and stays
 * unchanged.
 */
#include "grid_sample.h"

namespace quorvane::simulation {

// The caller keeps i below count; it is not checked here.
GridSample SampleColumns::sample(std::size_t i) const {
  GridSample s;
  s.k = first_k + static_cast<std::int64_t>(i);
  s.t = t[i];
  s.vref = vref[i];
  s.vdc = vdc[i];
  s.plant = {vo[i], il[i], i_load[i], il_step_integral[i]};
  s.vbridge = vbridge[i];
  for (int j = 0; j < QUORVANE_PU_OUTPUTS; ++j) s.out[j] = outputs(i)[j];
  return s;
}

SampleColumns columns_of(const GridSample& s) {
  SampleColumns c;
  c.first_k = s.k;
  c.count = 1;
  c.t = &s.t;
  c.vref = &s.vref;
  c.vdc = &s.vdc;
  c.vo = &s.plant.vo;
  c.il = &s.plant.il;
  c.i_load = &s.plant.i_load;
  c.il_step_integral = &s.plant.il_step_integral;
  c.vbridge = &s.vbridge;
  c.out = s.out;
  return c;
}

// The block stores neither its position nor its fill, so the caller passes both; count must not
// exceed kCapacity.
SampleColumns SampleBlock::columns(std::int64_t first_k, std::size_t count) const {
  SampleColumns c;
  c.first_k = first_k;
  c.count = count;
  c.t = values[kT];
  c.vref = values[kVref];
  c.vdc = values[kVdc];
  c.vo = values[kVo];
  c.il = values[kIl];
  c.i_load = values[kILoad];
  c.il_step_integral = values[kIlStepIntegral];
  c.vbridge = values[kVbridge];
  c.out = out;
  return c;
}

}  // namespace quorvane::simulation

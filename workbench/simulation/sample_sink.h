// What the closed loop hands its points to: a recorder, a metric, a progress
// bar. A sink takes one grid point at a time, or a block of them column by
// column when it can sweep them faster so.
#pragma once

#include <cstddef>

#include "grid_sample.h"

namespace quorvane::simulation {

class SampleSink {
 public:
  virtual ~SampleSink() = default;
  virtual void on_sample(const GridSample& sample) = 0;
  // Consecutive grid points; a sink that overrides this gives the same
  // results as when it is given them one at a time.
  virtual void on_block(const SampleColumns& block) {
    for (std::size_t i = 0; i < block.count; ++i) on_sample(block.sample(i));
  }
};

}  // namespace quorvane::simulation

// The peaks of |il| and |vo| over the whole run and when they fall: what the
// inductor's and the capacitor's and switches' ratings are held against, and
// whether a peak is the non-linear load's inrush rather than the controller's.
#pragma once

#include <cstdint>
#include <optional>

#include "closed_loop.h"

namespace quorvane::simulation {

struct PeakAt {
  double value = 0.0;  // |signal| [A or V]
  double time = 0.0;   // [s]
};

struct RatingFigures {
  PeakAt il, vo;                 // whole run
  std::optional<double> il_max;  // [A] the inductor's saturation or current limit (--il-max)
  std::optional<double> vo_max;  // [V] the capacitor's and switches' voltage rating (--vo-max)
  // The peak of il is the inrush of a diode-capacitor load charging from 0 V:
  // at start-up (or after a step to it), within its first fundamental cycle.
  bool il_peak_is_inrush = false;
  double inrush_from = 0.0;  // [s] start-up (0) or the step
};

class PeakTimesRecorder : public SampleSink {
 public:
  explicit PeakTimesRecorder(double dt) : dt_(dt) {}
  void on_sample(const GridSample& sample) override { on_block(columns_of(sample)); }
  void on_block(const SampleColumns& block) override;
  const PeakAt& il() const { return il_; }
  const PeakAt& vo() const { return vo_; }

 private:
  double dt_;
  PeakAt il_, vo_;
};

}  // namespace quorvane::simulation

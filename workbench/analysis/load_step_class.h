// A load step's output-voltage deviation held against the dynamic
// performance curves of IEC 62040-3 (dynamic_performance_curves.h), and the
// figures a designer reads off it: largest deviation and overshoot. (Its
// recovery is the run's settling measure from the step: the deviation itself
// holds a few per cent of PWM quantisation noise at any time.)
#pragma once

#include <vector>

#include "dynamic_performance_curves.h"

namespace quorvane::analysis {

// The deviation after a step: point i covers (i * period, (i + 1) * period]
// after the step and is held against the curves at its end, where they are tightest.
struct DeviationSeries {
  double period_s = 1e-4;
  std::vector<double> percent;  // deviation, % of the rated peak (+: above the steady waveform)
};

struct CurveCheck {
  int dynamic_class = 0;
  bool holds = true;
  double first_breach_s = 0.0;  // time after the step of the first point outside (when !holds)
  double breach_percent = 0.0;  // the deviation there
};

struct LoadStepFigures {
  double record_s = 0.0;               // how long after the step the record reaches
  double max_deviation_percent = 0.0;  // the signed point of largest magnitude
  double max_deviation_at_s = 0.0;
  // Largest excursion on the other side, after the largest deviation [%, >= 0].
  double overshoot_percent = 0.0;
  std::vector<CurveCheck> curves;  // classes 1, 2, 3
  int best_class = 0;              // lowest class whose curve holds; 0: none (or not judged)
  // A class is graded only over the record, and only when the record covers
  // the curves' transient part (class_record_needed()); the curves run on to curves_span_s.
  bool class_judged = false;
  double curves_span_s = 0.0;  // [s] the curves' last breakpoint
};

// How long after the step a record must reach for its class to be judged [s]:
// the curves' last breakpoint but one (100 ms), after which each holds its
// steady band only. A shorter record would grade the step on its first moments.
double class_record_needed();

// Upper and lower bound [%] of a curve at time t [s] after the step.
CurveSegment curve_at(const DynamicPerformanceCurve& curve, double t);

LoadStepFigures judge_load_step(const DeviationSeries& record);

}  // namespace quorvane::analysis

#include "load_step_class.h"

#include <cmath>

namespace quorvane::analysis {

CurveSegment curve_at(const DynamicPerformanceCurve& curve, double t) {
  // A time on a breakpoint, to rounding ((i + 1) * 0.1 ms), belongs to the segment it ends.
  for (int i = 0; i < curve.segment_count; ++i) {
    if (t <= curve.segments[i].until_s * (1.0 + 1e-9)) return curve.segments[i];
  }
  return curve.segments[curve.segment_count - 1];
}

double class_record_needed() {
  double needed = 0.0;
  for (const DynamicPerformanceCurve& curve : kDynamicPerformanceCurves) {
    needed = std::fmax(needed, curve.segments[curve.segment_count - 2].until_s);
  }
  return needed;
}

LoadStepFigures judge_load_step(const DeviationSeries& record) {
  LoadStepFigures f;
  const std::vector<double>& d = record.percent;
  const auto end_of = [&](std::size_t i) { return static_cast<double>(i + 1) * record.period_s; };  // [s]
  f.record_s = static_cast<double>(d.size()) * record.period_s;

  std::size_t largest = 0;
  for (std::size_t i = 0; i < d.size(); ++i) {
    // A NaN point is the largest deviation: nothing can be said of the step.
    if (std::isnan(d[i]) || std::fabs(d[i]) > std::fabs(d[largest])) {
      largest = i;
      if (std::isnan(d[i])) break;
    }
  }
  if (!d.empty()) {
    f.max_deviation_percent = d[largest];
    f.max_deviation_at_s = end_of(largest);
    const double side = d[largest] < 0.0 ? -1.0 : 1.0;
    for (std::size_t i = largest + 1; i < d.size(); ++i)
      f.overshoot_percent = std::fmax(f.overshoot_percent, -side * d[i]);
  }

  for (const DynamicPerformanceCurve& curve : kDynamicPerformanceCurves) {
    CurveCheck check{curve.dynamic_class, !d.empty(), 0.0, 0.0};
    for (std::size_t i = 0; i < d.size() && check.holds; ++i) {
      const CurveSegment bound = curve_at(curve, end_of(i));
      if (!(d[i] <= bound.upper_percent && d[i] >= bound.lower_percent)) {
        check.holds = false;
        check.first_breach_s = end_of(i);
        check.breach_percent = d[i];
      }
    }
    f.curves.push_back(check);
    if (check.holds && f.best_class == 0) f.best_class = curve.dynamic_class;
    f.curves_span_s = std::fmax(f.curves_span_s, curve.segments[curve.segment_count - 1].until_s);
  }
  // Half a period's rounding: a record of 1000 periods of 0.1 ms covers 100 ms.
  f.class_judged = f.record_s >= class_record_needed() - 0.5 * record.period_s;
  if (!f.class_judged) f.best_class = 0;
  return f;
}

}  // namespace quorvane::analysis

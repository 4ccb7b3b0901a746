// The dynamic output performance curves of IEC 62040-3 (UPS performance
// classification, classes 1, 2 and 3): the band the output voltage's
// deviation from its steady waveform must stay in after a load step, against
// the time since the step.
//
// Source: IEC 62040-3:2011 (edition 2.0), Figures 2 (class 1), 3 (class 2)
// and 4 (class 3). The points below were transcribed from memory of those
// figures, NOT checked against a copy of the standard: check them against
// the published figures before relying on a classification. They are data
// here, in one place, so that a correction is an edit of this table only.
#pragma once

namespace quorvane::analysis {

// From `until_s` back to the previous segment's end, the deviation must lie
// in [lower_percent, upper_percent] (% of the rated peak); the last segment
// holds on beyond its end.
struct CurveSegment {
  double until_s;
  double upper_percent;
  double lower_percent;
};

struct DynamicPerformanceCurve {
  int dynamic_class;
  const char* figure;
  int segment_count;
  CurveSegment segments[4];
};

// Classes 1 and 2 differ only in the first millisecond (class 2 allows the
// output to drop to zero); class 3 allows it for 10 ms (a transfer).
inline constexpr DynamicPerformanceCurve kDynamicPerformanceCurves[] = {
    {1, "IEC 62040-3:2011 Figure 2", 3, {{0.005, 30.0, -30.0}, {0.1, 20.0, -20.0}, {1.0, 10.0, -10.0}}},
    {2,
     "IEC 62040-3:2011 Figure 3",
     4,
     {{0.001, 30.0, -100.0}, {0.005, 30.0, -30.0}, {0.1, 20.0, -20.0}, {1.0, 10.0, -10.0}}},
    {3, "IEC 62040-3:2011 Figure 4", 3, {{0.01, 30.0, -100.0}, {0.1, 20.0, -20.0}, {1.0, 10.0, -10.0}}},
};

}  // namespace quorvane::analysis

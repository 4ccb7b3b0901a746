// The voltage loop measured through the controller library in the closed
// loop of `simulate`: a small sine injected at one frequency, read by a DFT
// over whole periods once the start is past. The library's entry must be in
// its load state (one fresh image per measurement).
#pragma once

#include <complex>
#include <vector>

#include "closed_loop.h"
#include "power_stage.h"
#include "quorvane_pu.h"

namespace quorvane::analysis {

enum class LoopQuantity {
  loop_gain,            // d added to the measurement the controller reads: L = -vo / (vo + d), sampled
  reference_to_output,  // d added to the reference (as -d on the measurement, read a step ahead): vo / d
  output_impedance,     // a current into the output node (its voltage added by superposition): vo / i [ohm]
};

struct LoopMeasurementSettings {
  double dt = 1e-6;                     // host step [s]
  simulation::ControllerInputs inputs;  // the operating point: the rated reference by default
  double amplitude = 32.0;              // injected: [V], or [A] for the impedance
  double settle = 0.3;                  // skipped at the start [s]
  double window = 1.0;                  // DFT window [s]: whole periods of every whole-hertz tone
};

// The default injection: two compare counts of bridge voltage (32 V at
// 400 V and 10 kHz) into the measurement or on the reference (the counts'
// truncation makes a smaller one read high), and a current giving as much
// across the filter and load alone [ohm], 20 A at most.
double default_amplitude(LoopQuantity quantity, double open_loop_impedance, double count_voltage);

// The quantity at `frequency` [Hz] (a whole number of periods in the window).
// The stage's load must be linear (superposition of the injected current).
std::complex<double> measure_loop(simuser_fn* entry, plant::PowerStageEngine& engine,
                                  const plant::PowerStageParameters& stage, LoopQuantity quantity, double frequency,
                                  const LoopMeasurementSettings& settings);

}  // namespace quorvane::analysis

namespace quorvane::analysis {

// The measured sweep [Hz]: `points` log spaced from `from` to `to`, rounded
// to whole hertz (whole periods in a whole-second window), moved 3 Hz or more
// off every multiple of 50 Hz (where the operating point's own harmonics sit),
// and all within from .. to (none when the range holds no such tone).
std::vector<double> loop_frequencies(double from, double to, int points);

}  // namespace quorvane::analysis

namespace quorvane::analysis {

// A closed-loop run's answer to "is this stage stable with this controller".
struct ClosedLoopGrowth {
  double early_rms_error = 0.0;  // vo - vref over the run's third fifth [V rms]
  double late_rms_error = 0.0;   // over its last fifth [V rms]
  double late_peak = 0.0;        // |vo| over its last fifth [V]
  // Unstable: non-finite, or the error grew by half (plus 1 V), or |vo| above
  // 1.5 times the reference peak (a saturated oscillation no longer grows).
  bool stable = false;
};

ClosedLoopGrowth closed_loop_growth(simuser_fn* entry, plant::PowerStageEngine& engine,
                                    const plant::PowerStageParameters& stage,
                                    const simulation::ControllerInputs& inputs, double dt, double duration);

}  // namespace quorvane::analysis

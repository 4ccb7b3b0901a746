/*
 * Runs the controller library in closed loop with the power stage engine and reduces each run to a
 * few numbers. measure_loop wraps the loop in an Injection, which adds a sine to what the
 * controller reads and sums two DFT terms after the settling time; their quotient is the answer.
 * closed_loop_growth hangs a GrowthSink on the loop instead and compares the tracking error of two
 * parts of the run. Either object holds the sums of one run only, so its result is read after
 * engine.run returns.
 */
#include "loop_measurement.h"

#include <cmath>
#include <cstdint>
#include <stdexcept>

#include "angles.h"
#include "circuit_model.h"
#include "linear_step.h"
#include "load_kinds.h"
#include "running_peak.h"

namespace quorvane::analysis {
namespace {

// Stands between the engine and the closed loop: alters the measurement the
// controller reads and sums the DFT of the signals either side, from what the
// controller returned on this very call (the loop's sinks see points later).
class Injection : public plant::GridController {
 public:
  Injection(simuser_fn* entry, const plant::PowerStageParameters& stage, LoopQuantity quantity, double frequency,
            const LoopMeasurementSettings& s, std::int64_t first_counted)
      : loop_(entry, s.dt, s.inputs),
        quantity_(quantity),
        omega_(kTwoPi * frequency),
        amplitude_(s.amplitude),
        dt_(s.dt),
        first_counted_(first_counted) {
    if (quantity == LoopQuantity::output_impedance) {
      // The injected current's own voltage: the same filter and load with the bridge at 0 V.
      plant::LinearCircuit circuit = plant::make_circuit(stage, stage.load);
      // Clearing the inputs leaves the injected current as the only drive. It charges the
      // capacitor, hence 1 / C on state 1, the output voltage that on_grid_point adds to the
      // engine's own.
      for (double& b : circuit.b) b = 0.0;
      circuit.b[1] = 1.0 / stage.C;
      current_step_ = plant::discretise(circuit, s.dt);
    }
  }

  // Only the controller's reading is altered: the command goes back to the engine unchanged, and
  // the engine's plant never carries the injected current itself.
  plant::BridgeCommand on_grid_point(std::int64_t k, double t, const plant::PlantValues& values) override {
    const double angle = omega_ * t;  // [rad]
    plant::PlantValues read = values;
    const double injected = amplitude_ * std::sin(angle);
    double vo = values.vo;
    switch (quantity_) {
      case LoopQuantity::loop_gain:
        read.vo = values.vo + injected;
        break;
      case LoopQuantity::reference_to_output:
        // The reference is read on the computation call, a step after the sample.
        read.vo = values.vo - amplitude_ * std::sin(omega_ * (t + dt_));
        break;
      case LoopQuantity::output_impedance:
        // Read before apply_step moves the state on to the next point, so this is the response to
        // the current of earlier steps; at the first call it is 0 V.
        vo = values.vo + current_state_[1];
        read.vo = vo;
        // Held over the step at its mid-point value.
        plant::apply_step(current_step_, current_state_, amplitude_ * std::sin(omega_ * (t + 0.5 * dt_)));
        break;
    }
    // Must come before outputs() is read below, so that the sampling flag belongs to this call and
    // not to the one before.
    const plant::BridgeCommand command = loop_.on_grid_point(k, t, read);
    // The loop as the controller sees it: on the sampling calls only.
    const bool counted = k >= first_counted_ &&
                         (quantity_ != LoopQuantity::loop_gain || loop_.outputs()[QUORVANE_PU_OUT_MUESTRA] == 1.0);
    if (counted) {
      // The DFT's rotation, only on the points it counts.
      const std::complex<double> turn = std::polar(1.0, -angle);
      output_ += vo * turn;
      // For the loop gain the divisor is the disturbed reading, vo + d; for the other two it is
      // the injected sine itself, taken at t.
      reference_ += (quantity_ == LoopQuantity::loop_gain ? read.vo : injected) * turn;
    }
    return command;
  }
  void on_run_end() override { loop_.on_run_end(); }

  std::complex<double> result() const {
    // Both sums run over the same points, so their common DFT scale cancels and neither needs
    // dividing by the count.
    return quantity_ == LoopQuantity::loop_gain ? -output_ / reference_ : output_ / reference_;
  }

 private:
  simulation::ClosedLoop loop_;
  LoopQuantity quantity_;
  double omega_;      // [rad/s]
  double amplitude_;  // [V] or [A]
  double dt_;         // [s]
  std::int64_t first_counted_;
  plant::DiscreteStep current_step_;
  double current_state_[plant::kMaxStates] = {};
  std::complex<double> output_ = 0.0, reference_ = 0.0;
};

}  // namespace

double default_amplitude(LoopQuantity quantity, double open_loop_impedance, double count_voltage) {
  const double voltage = 2.0 * count_voltage;  // [V]
  // With a count of 16 V the voltage is 32 V: 4 ohm gives 8 A, while 1 ohm would give 32 A and is
  // held at 20 A.
  if (quantity == LoopQuantity::output_impedance) return std::fmin(20.0, voltage / open_loop_impedance);
  return voltage;
}

std::complex<double> measure_loop(simuser_fn* entry, plant::PowerStageEngine& engine,
                                  const plant::PowerStageParameters& stage, LoopQuantity quantity, double frequency,
                                  const LoopMeasurementSettings& settings) {
  // Written as a negated condition so that a NaN amplitude is refused too.
  if (!(settings.amplitude > 0.0 && std::isfinite(settings.amplitude))) {
    throw std::invalid_argument("the injected amplitude must be a positive number");
  }
  if (!plant::is_linear(stage.load.kind) || std::isfinite(stage.load_step_time)) {
    throw std::invalid_argument("the loop is measured with one linear load (" +
                                plant::load_kind_list(plant::LoadSet::linear, " or ") + "), no load step");
  }
  // Rounded, not truncated, since a quotient such as 0.3 / 1e-6 may fall just below the whole
  // number. The settling steps also serve as the index of the first counted point.
  const auto settle_steps = static_cast<std::int64_t>(std::llround(settings.settle / settings.dt));
  const auto window_steps = static_cast<std::int64_t>(std::llround(settings.window / settings.dt));
  Injection injection(entry, stage, quantity, frequency, settings, settle_steps);
  engine.run(stage, settle_steps + window_steps, settings.dt, injection);
  return injection.result();
}

}  // namespace quorvane::analysis

namespace quorvane::analysis {

std::vector<double> loop_frequencies(double from, double to, int points) {
  std::vector<double> frequencies;
  for (int i = 0; i < points; ++i) {
    // A single point takes `from` itself, which also avoids dividing by zero.
    const double fraction = points > 1 ? static_cast<double>(i) / (points - 1) : 0.0;
    double f = std::round(from * std::pow(to / from, fraction));
    const double nearest = 50.0 * std::round(f / 50.0);
    // From 10 to 1000 Hz in 3 points the raw tones are 10, 100 and 1000. 100 moves up to 103; 1000
    // would become 1003, above the range, so it moves down to 997. Zero counts as a multiple here:
    // 2 Hz becomes 3 Hz. Tones that round or move onto an earlier one are dropped below, so the
    // list can be shorter than `points`.
    if (std::fabs(f - nearest) < 3.0) f = nearest + 3.0 <= to ? nearest + 3.0 : nearest - 3.0;
    // Only inside the range: a tone moved off a multiple of 50 Hz, or rounded, may leave it.
    if (f >= 1.0 && f >= from && f <= to && (frequencies.empty() || f > frequencies.back())) frequencies.push_back(f);
  }
  return frequencies;
}

}  // namespace quorvane::analysis

namespace quorvane::analysis {
namespace {

class GrowthSink : public simulation::SampleSink {
 public:
  // For 1000 steps the windows are points 400 to 599 and 800 onward; the fifth between them enters
  // neither sum.
  GrowthSink(std::int64_t steps) : early_from_(2 * steps / 5), early_to_(3 * steps / 5), late_from_(4 * steps / 5) {}
  void on_sample(const simulation::GridSample& s) override {
    const double error = s.plant.vo - s.vref;
    // Checked at every point, also those outside both windows.
    if (!std::isfinite(error)) finite_ = false;
    if (s.k >= early_from_ && s.k < early_to_) {
      early_ += error * error;
      ++early_count_;
    } else if (s.k >= late_from_) {
      late_ += error * error;
      ++late_count_;
      simulation::raise_peak(peak_, std::fabs(s.plant.vo));
    }
  }
  ClosedLoopGrowth result(double reference_peak) const {
    ClosedLoopGrowth g;
    g.early_rms_error = std::sqrt(early_ / static_cast<double>(early_count_));
    g.late_rms_error = std::sqrt(late_ / static_cast<double>(late_count_));
    g.late_peak = peak_;
    // An early error of 2 V allows a late one of up to 4 V; the added 1 V keeps a tiny early error
    // from making harmless ripple look like growth. A NaN fails the comparisons and so counts as
    // unstable.
    g.stable = finite_ && g.late_rms_error <= 1.5 * g.early_rms_error + 1.0 && g.late_peak <= 1.5 * reference_peak;
    return g;
  }

 private:
  std::int64_t early_from_, early_to_, late_from_;
  double early_ = 0.0, late_ = 0.0, peak_ = 0.0;
  std::int64_t early_count_ = 0, late_count_ = 0;
  bool finite_ = true;
};

}  // namespace

ClosedLoopGrowth closed_loop_growth(simuser_fn* entry, plant::PowerStageEngine& engine,
                                    const plant::PowerStageParameters& stage,
                                    const simulation::ControllerInputs& inputs, double dt, double duration) {
  const auto steps = static_cast<std::int64_t>(std::llround(duration / dt));
  // With 5 steps the bounds are 2, 3 and 4, one point in each window. With 3 the early window
  // would be empty and its mean 0 / 0.
  if (steps < 5) throw std::invalid_argument("a closed-loop check needs a run of 5 steps or more");
  GrowthSink sink(steps);
  simulation::ClosedLoop loop(entry, dt, inputs, {&sink});
  engine.run(stage, steps, dt, loop);
  // The floor of a tenth of the DC voltage keeps the peak limit above zero when the reference is
  // zero: at 400 V it is 40 V, so |vo| may reach 60 V.
  return sink.result(std::fmax(inputs.reference_peak, 0.1 * inputs.vdc));
}

}  // namespace quorvane::analysis

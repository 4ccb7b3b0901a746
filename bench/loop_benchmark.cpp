// The loop `quorvane simulate` runs, per grid point, against its floor, in one
// run: one simulated second at 1 us. Floor: simuser through its pointer plus
// the engine's own state update (the precomputed 2x2 step, inline). Then the
// bare closed loop (ClosedLoop and BuiltinEngine, no sinks) and the tool's
// loop (the metrics, waveform and envelope recorders, the CSV rows formatted
// into a stream that discards them), for the resistive and the non-linear load.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <ostream>
#include <streambuf>

#include "builtin_engine.h"
#include "circuit_model.h"
#include "closed_loop.h"
#include "controller_library.h"
#include "envelope_recorder.h"
#include "linear_step.h"
#include "ratio_reporter.h"
#include "run_metrics.h"
#include "waveform_recorder.h"

namespace {

using namespace quorvane;

constexpr double kDt = 1e-6;  // [s]
constexpr std::int64_t kSteps = 1'000'000;
constexpr std::int64_t kStepsPerCycle = 20'000;  // 50 Hz

simuser_fn* library_entry() {
  static loader::ControllerLibrary library(QUORVANE_PU_LIBRARY_PATH);
  return library.entry();
}

// Counts the bytes and keeps none: the formatting is measured, not the disk.
class DiscardingBuffer : public std::streambuf {
 protected:
  std::streamsize xsputn(const char*, std::streamsize count) override { return count; }
  int overflow(int c) override { return c; }
};

void BM_Floor(benchmark::State& state) {
  simuser_fn* entry = library_entry();
  const plant::PowerStageParameters stage;
  const plant::DiscreteStep step =
      plant::discretise(plant::make_circuit(stage, stage.load, plant::BridgeMode::off), kDt);
  const simulation::ControllerInputs inputs;
  simulation::GridSine reference(inputs.reference_peak, inputs.fr, 0.0, kDt);
  for (auto _ : state) {
    double x[plant::kMaxStates] = {};
    double in[QUORVANE_PU_INPUTS] = {}, out[QUORVANE_PU_OUTPUTS] = {};
    in[QUORVANE_PU_IN_FR] = inputs.fr;
    in[QUORVANE_PU_IN_FSW] = inputs.fsw;
    in[QUORVANE_PU_IN_VDC] = inputs.vdc;
    for (std::int64_t k = 0; k < kSteps; ++k) {
      in[QUORVANE_PU_IN_VREF] = reference.at(k);
      in[QUORVANE_PU_IN_VO] = x[1];
      in[QUORVANE_PU_IN_IL] = x[0];
      entry(static_cast<double>(k) * kDt, kDt, in, out);
      const double vb = (static_cast<double>(out[QUORVANE_PU_OUT_PWM1] == 1.0) -
                         static_cast<double>(out[QUORVANE_PU_OUT_PWM2] == 1.0)) *
                        inputs.vdc;
      plant::apply_step<2>(step, x, vb);
    }
    benchmark::DoNotOptimize(x);
  }
  state.SetItemsProcessed(state.iterations() * kSteps);
}

void BM_BareLoop(benchmark::State& state) {
  simulation::ClosedLoop loop(library_entry(), kDt, simulation::ControllerInputs{});
  plant::PowerStageParameters stage;
  plant::BuiltinEngine engine;
  for (auto _ : state) engine.run(stage, kSteps, kDt, loop);
  state.SetItemsProcessed(state.iterations() * kSteps);
}

// The recorders as the tool sets them up (2 full-rate cycles, decimation 50,
// half-cycle envelope), over one run per iteration.
void tool_loop(benchmark::State& state, plant::LoadKind load) {
  plant::PowerStageParameters stage;
  stage.load.kind = load;
  plant::BuiltinEngine engine;
  simulation::MetricsSettings settings;
  settings.steps = kSteps;
  settings.dt = kDt;
  for (auto _ : state) {
    DiscardingBuffer discarded;
    std::ostream waveforms(&discarded), envelope(&discarded);
    simulation::MetricsRecorder metrics(settings, 1e-4);
    simulation::WaveformRecorder waveform_recorder(waveforms, kSteps - 2 * kStepsPerCycle, 50);
    simulation::EnvelopeRecorder envelope_recorder(envelope, kStepsPerCycle / 2, &metrics);
    simulation::ClosedLoop loop(library_entry(), kDt, simulation::ControllerInputs{},
                                {&metrics, &waveform_recorder, &envelope_recorder});
    engine.run(stage, kSteps, kDt, loop);
    waveform_recorder.finish();
    envelope_recorder.finish();
    benchmark::DoNotOptimize(waveform_recorder.rows());
  }
  state.SetItemsProcessed(state.iterations() * kSteps);
}

void BM_ToolLoopResistive(benchmark::State& state) { tool_loop(state, plant::LoadKind::resistive); }
void BM_ToolLoopNonlinear(benchmark::State& state) { tool_loop(state, plant::LoadKind::nonlinear); }

BENCHMARK(BM_Floor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ToolLoopResistive)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ToolLoopNonlinear)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return quorvane::bench::run_with_ratios(
      argc, argv, "one simulated second at 1 us [ms]; ns per step = ms",
      {{"bare closed loop / floor", "BM_BareLoop", "BM_Floor", 0.0},
       {"tool's loop, resistive / floor", "BM_ToolLoopResistive", "BM_Floor", 2.0},
       {"tool's loop, non-linear / resistive", "BM_ToolLoopNonlinear", "BM_ToolLoopResistive", 2.0}});
}

// The loop `quorvane simulate` runs, per grid point, against its floor and the
// bare closed loop, in one run, for runs of 0.3 s (a sweep's) and 1 s at 1 us.
// Floor: simuser through its pointer plus the engine's own state update (the
// precomputed 2x2 step, inline). Then the bare closed loop (ClosedLoop and
// BuiltinEngine, no sinks) and the tool's run: every sink `quorvane simulate`
// sets up by default (the metrics, current and peak recorders, and
// WaveformFiles: the waveform and envelope rows and the plots' .npy data; the
// CSV rows formatted into a stream that discards them) and then the analysis
// of the metrics and currents, for the resistive and the non-linear load; and
// the set-up alone and each sink alone (1 s, no analysis). The sinks get the
// points in blocks (SampleBlock), as in the tool: a sink alone includes the
// filling of the blocks, which the sinks share.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <ostream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "builtin_engine.h"
#include "circuit_model.h"
#include "closed_loop.h"
#include "controller_library.h"
#include "current_metrics_recorder.h"
#include "linear_step.h"
#include "discarding_buffer.h"
#include "ratio_reporter.h"
#include "run_metrics.h"
#include "peak_times_recorder.h"
#include "waveform_files.h"

namespace {

using namespace quorvane;

constexpr double kDt = 1e-6;                     // [s]
constexpr std::int64_t kSteps = 1'000'000;       // 1 s
constexpr std::int64_t kSweepSteps = 300'000;    // 0.3 s, a sweep's run
constexpr std::int64_t kStepsPerCycle = 20'000;  // 50 Hz

// Time per grid point beside each benchmark's time per run.
void count_steps(benchmark::State& state, std::int64_t steps) {
  state.SetItemsProcessed(state.iterations() * steps);
  state.counters["per_step"] = benchmark::Counter(static_cast<double>(state.iterations() * steps),
                                                  benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

simuser_fn* library_entry() {
  static loader::ControllerLibrary library(QUORVANE_PU_LIBRARY_PATH);
  return library.entry();
}

using bench::DiscardingBuffer;

void floor_loop(benchmark::State& state, std::int64_t steps) {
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
    for (std::int64_t k = 0; k < steps; ++k) {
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
  count_steps(state, steps);
}

void bare_loop(benchmark::State& state, std::int64_t steps) {
  simulation::ClosedLoop loop(library_entry(), kDt, simulation::ControllerInputs{});
  plant::PowerStageParameters stage;
  plant::BuiltinEngine engine;
  for (auto _ : state) engine.run(stage, steps, kDt, loop);
  count_steps(state, steps);
}

// A new folder of this process for the plots' files, removed at exit: never
// one that was already there.
class ScratchFolder {
 public:
  ScratchFolder() {
    std::random_device seed;
    for (;;) {
      path_ = std::filesystem::temp_directory_path() / ("quorvane-loop-benchmark-" + std::to_string(seed()));
      if (std::filesystem::create_directory(path_)) return;  // throws if the temporary folder is unusable
    }
  }
  ~ScratchFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  std::string path() const { return path_.string(); }
  // What a run wrote into it: the next run creates its files, as the tool does
  // in a new results folder, rather than truncating 6 MB of the last run's.
  void empty_out() const {
    for (const auto& entry : std::filesystem::directory_iterator(path_)) std::filesystem::remove_all(entry.path());
  }

 private:
  std::filesystem::path path_;
};

// Which of the tool's sinks the loop calls (all but the plot data are set up and finished either way).
enum Sink : unsigned {
  kMetrics = 1,
  kWaveform = 2,  // waveforms.csv rows and waveform_extremes.npy
  kEnvelope = 4,
  kCurrents = 8,
  kPlotData = 16,  // the plots' .npy rows, beside the two CSV files
  kPeaks = 64,
  kAllSinks = 31 | kPeaks,
  kEmpty = 32,      // a sink that does nothing: the filling of the blocks alone
  kAnalysis = 128,  // the metrics' and currents' results, after the loop
};

class EmptySink : public simulation::SampleSink {
 public:
  void on_sample(const simulation::GridSample& s) override { benchmark::DoNotOptimize(&s); }
  void on_block(const simulation::SampleColumns& b) override { benchmark::DoNotOptimize(b.vo); }
};

// The sinks as `quorvane simulate` sets them up for the default run (2
// full-rate cycles, decimation 50, half-cycle envelope, plots, no bar, no load
// step), in its order, over one run per iteration: the metrics, the currents
// and the peaks, then the recording run_closed_loop makes (WaveformFiles); and
// then, if asked, the analysis of the run's metrics and currents.
void tool_loop(benchmark::State& state, plant::LoadKind load, std::int64_t steps, unsigned called) {
  plant::PowerStageParameters stage;
  stage.load.kind = load;
  plant::BuiltinEngine engine;
  const simulation::ControllerInputs inputs;
  simulation::MetricsSettings settings;
  settings.steps = steps;
  settings.dt = kDt;
  const std::int64_t carrier_steps = 100;  // 10 kHz at 1 us
  const std::int64_t window_samples = simulation::analysis_window_samples(settings);
  const ScratchFolder folder;
  // The decimated rows' extremes go into the folder, as the tool's into its results folder.
  const simulation::RecordingLayout layout{steps,        steps - 2 * kStepsPerCycle,
                                           50,           kStepsPerCycle / 2,
                                           std::nullopt, folder.path() + "/" + simulation::kWaveformExtremesFile};
  const auto run_once = [&] {
    DiscardingBuffer discarded;
    std::ostream waveforms(&discarded), envelope(&discarded);
    simulation::MetricsRecorder metrics(settings, 1.0 / inputs.fsw);
    simulation::CurrentMetricsRecorder currents(steps - window_samples, carrier_steps, kDt);
    simulation::PeakTimesRecorder peaks(kDt);
    simulation::WaveformFiles recording(waveforms, envelope, layout, &metrics,
                                        (called & kPlotData) != 0 ? folder.path() : std::string());
    const std::vector<simulation::SampleSink*> recorders = recording.sinks();  // waveform rows, envelope
    EmptySink empty;
    std::vector<simulation::SampleSink*> sinks;
    for (const auto& [bit, sink] : {std::pair<unsigned, simulation::SampleSink*>{kMetrics, &metrics},
                                    {kCurrents, &currents},
                                    {kPeaks, &peaks},
                                    {kWaveform, recorders[0]},
                                    {kEnvelope, recorders[1]},
                                    {kEmpty, &empty}}) {
      if ((called & bit) != 0) sinks.push_back(sink);
    }
    simulation::ClosedLoop loop(library_entry(), kDt, inputs, sinks);
    engine.run(stage, steps, kDt, loop);
    recording.finish_rows();
    recording.finish_plot_data();
    benchmark::DoNotOptimize(recording.waveform_rows());
    if ((called & kAnalysis) != 0) {
      const simulation::RunMetrics result = metrics.result();
      benchmark::DoNotOptimize(result.thd50);
      benchmark::DoNotOptimize(currents.result());
    }
  };
  for (auto _ : state) {
    run_once();
    state.PauseTiming();
    folder.empty_out();
    state.ResumeTiming();
  }
  count_steps(state, steps);
}

constexpr unsigned kToolRun = kAllSinks | kAnalysis;
void BM_Floor(benchmark::State& state) { floor_loop(state, kSteps); }
void BM_Floor_03s(benchmark::State& state) { floor_loop(state, kSweepSteps); }
void BM_BareLoop(benchmark::State& state) { bare_loop(state, kSteps); }
void BM_BareLoop_03s(benchmark::State& state) { bare_loop(state, kSweepSteps); }
void BM_ToolLoopResistive(benchmark::State& state) { tool_loop(state, plant::LoadKind::resistive, kSteps, kToolRun); }
void BM_ToolLoopResistive_03s(benchmark::State& state) {
  tool_loop(state, plant::LoadKind::resistive, kSweepSteps, kToolRun);
}
void BM_ToolLoopNonlinear(benchmark::State& state) { tool_loop(state, plant::LoadKind::nonlinear, kSteps, kToolRun); }
void BM_ToolLoopNonlinear_03s(benchmark::State& state) {
  tool_loop(state, plant::LoadKind::nonlinear, kSweepSteps, kToolRun);
}
// The loop alone, without the analysis after it (1 s).
void BM_ToolLoopNoAnalysis(benchmark::State& state) { tool_loop(state, plant::LoadKind::resistive, kSteps, kAllSinks); }
// Where the tool's loop spends its time: the set-up and finish alone (0), then
// each sink alone, resistive load, 1 s, no analysis (the metrics with it as
// 129); less BM_ToolLoopCalling/0, a sink's share (with the blocks' filling,
// shared by all of them in the full loop).
void BM_ToolLoopCalling(benchmark::State& state) {
  tool_loop(state, plant::LoadKind::resistive, kSteps, static_cast<unsigned>(state.range(0)));
}

BENCHMARK(BM_Floor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Floor_03s)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareLoop_03s)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ToolLoopResistive)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ToolLoopResistive_03s)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ToolLoopNonlinear)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ToolLoopNonlinear_03s)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ToolLoopNoAnalysis)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ToolLoopCalling)
    ->ArgName("sinks")
    ->Args({0})
    ->Args({kEmpty})
    ->Args({kMetrics})
    ->Args({kWaveform})
    ->Args({kWaveform | kPlotData})
    ->Args({kEnvelope})
    ->Args({kCurrents})
    ->Args({kPeaks})
    ->Args({kMetrics | kAnalysis})
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return quorvane::bench::run_with_ratios(
      argc, argv, "runs of 1 s and 0.3 s (_03s) at 1 us [ms]; the tool's with the analysis",
      {{"bare closed loop / floor, 1 s", "BM_BareLoop", "BM_Floor", 0.0},
       {"tool's run / bare closed loop, resistive, 1 s", "BM_ToolLoopResistive", "BM_BareLoop", 2.0},
       {"tool's run / bare closed loop, resistive, 0.3 s", "BM_ToolLoopResistive_03s", "BM_BareLoop_03s", 2.0},
       {"tool's loop, no analysis / bare, resistive, 1 s", "BM_ToolLoopNoAnalysis", "BM_BareLoop", 2.0},
       {"tool's run, non-linear / resistive, 1 s", "BM_ToolLoopNonlinear", "BM_ToolLoopResistive", 0.0},
       {"tool's run, non-linear / resistive, 0.3 s", "BM_ToolLoopNonlinear_03s", "BM_ToolLoopResistive_03s", 0.0}});
}

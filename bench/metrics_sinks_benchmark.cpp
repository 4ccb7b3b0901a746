// The cost per grid point of the sinks behind the metrics (power quality,
// currents and power, load step), fed one simulated second of synthetic
// samples (a 50 Hz sine with a 10 kHz triangle), each sink alone, in blocks as
// the closed loop hands them on.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "angles.h"
#include "current_metrics_recorder.h"
#include "load_step_recorder.h"
#include "run_metrics.h"

namespace {

using namespace quorvane::simulation;

constexpr double kDt = 1e-6;  // [s]
constexpr std::int64_t kSteps = 1'000'000;

// One period of samples, replayed with k counting on (the sink sees every k).
const std::vector<GridSample>& period() {
  static const std::vector<GridSample> samples = [] {
    std::vector<GridSample> v(20000);
    for (std::size_t k = 0; k < v.size(); ++k) {
      const double w = quorvane::kTwoPi * 50.0 * static_cast<double>(k) * kDt;
      v[k].vref = 311.0 * std::sin(w);
      v[k].plant.vo = v[k].vref + 2.0 * std::sin(22.0 * w);
      v[k].plant.il = 7.0 * std::sin(w) + static_cast<double>(k % 100) * 0.05;
      v[k].plant.i_load = v[k].plant.vo / 48.4;
      v[k].plant.il_step_integral = v[k].plant.il * kDt;
      v[k].vbridge = (k % 100) < 60 ? 400.0 : 0.0;
      v[k].vdc = 400.0;
      // The controller's duty, held over each 100 us control period.
      v[k].out[QUORVANE_PU_OUT_UK] =
          0.95 * std::sin(quorvane::kTwoPi * 50.0 * static_cast<double>(k / 100 * 100) * kDt);
    }
    return v;
  }();
  return samples;
}

// In blocks, as the closed loop hands them on.
void feed(SampleSink& sink) {
  const std::vector<GridSample>& p = period();
  static SampleBlock block;
  std::size_t j = 0, filled = 0;
  std::int64_t first_k = 0;
  for (std::int64_t k = 0; k < kSteps; ++k) {
    const GridSample& s = p[j];
    if (++j == p.size()) j = 0;
    const double row[] = {s.t,      s.vref, s.vdc, s.plant.vo, s.plant.il, s.plant.i_load, s.plant.il_step_integral,
                          s.vbridge};
    for (int c = 0; c < SampleBlock::kColumns; ++c) block.values[c][filled] = row[c];
    for (int o = 0; o < QUORVANE_PU_OUTPUTS; ++o) block.out[filled * QUORVANE_PU_OUTPUTS + o] = s.out[o];
    if (++filled == SampleBlock::kCapacity || k + 1 == kSteps) {
      sink.on_block(block.columns(first_k, filled));
      first_k = k + 1;
      filled = 0;
    }
  }
  benchmark::ClobberMemory();
}

void BM_CurrentMetricsRecorder(benchmark::State& state) {
  for (auto _ : state) {
    CurrentMetricsRecorder sink(kSteps - 200000, 100, kDt);  // the last 10 cycles
    feed(sink);
    benchmark::DoNotOptimize(sink.result());
  }
}

// The same with every grid point inside the window: the cost where the sums run.
void BM_CurrentMetricsRecorderWholeWindow(benchmark::State& state) {
  for (auto _ : state) {
    CurrentMetricsRecorder sink(0, 100, kDt);
    feed(sink);
    benchmark::DoNotOptimize(sink.result());
  }
}

void BM_LoadStepRecorder(benchmark::State& state) {
  for (auto _ : state) {
    LoadStepRecorder sink(200000, kSteps, 100, kDt, 311.0);  // a step at 0.2 s: 0.8 s recorded
    feed(sink);
    benchmark::DoNotOptimize(sink.deviation().percent.data());
  }
}

// The power-quality metrics (peaks, non-finite count, window, settling) over the last 10 cycles.
void BM_MetricsRecorder(benchmark::State& state) {
  MetricsSettings settings;
  settings.steps = kSteps;
  settings.dt = kDt;
  for (auto _ : state) {
    MetricsRecorder sink(settings, 1e-4);
    feed(sink);
    benchmark::DoNotOptimize(sink.window_start());
  }
}

// The filling of the blocks and the call alone: the floor of the block-fed ones.
class NoSink : public SampleSink {
 public:
  void on_sample(const GridSample& s) override { benchmark::DoNotOptimize(&s); }
  void on_block(const SampleColumns& b) override { benchmark::DoNotOptimize(b.vo); }
};
void BM_EmptySink(benchmark::State& state) {
  for (auto _ : state) {
    NoSink sink;
    feed(sink);
  }
}

BENCHMARK(BM_EmptySink)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CurrentMetricsRecorder)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CurrentMetricsRecorderWholeWindow)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadStepRecorder)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MetricsRecorder)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

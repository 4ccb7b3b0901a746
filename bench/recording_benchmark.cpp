// What a run without plots spends besides the loop, the new way against
// today's in one run: waveforms.csv rows (real rows of the closed loop)
// formatted one string per value, into one buffer, and on worker threads; and
// the 10-cycle DFT of the metrics, one rotation chain at a time against
// independent chains.
#include <benchmark/benchmark.h>

#include <array>
#include <charconv>
#include <cmath>
#include <complex>
#include <cstdint>
#include <ostream>
#include <string>
#include <type_traits>
#include <vector>

#include "angles.h"
#include "background_csv_writer.h"
#include "builtin_engine.h"
#include "closed_loop.h"
#include "controller_library.h"
#include "grid_sample_row.h"
#include "harmonic_spectrum.h"
#include "one_chain_bin.h"
#include "discarding_buffer.h"
#include "ratio_reporter.h"
#include "trace_csv.h"

namespace {

using namespace quorvane;

constexpr double kDt = 1e-6;              // [s]
constexpr std::int64_t kRows = 50'000;    // the default run writes 49 200
constexpr std::size_t kWindow = 200'000;  // 10 cycles of 50 Hz
constexpr int kMaxHarmonic = 50;

using bench::DiscardingBuffer;

// Rows of the default run's last 50 ms, at full rate.
class RowCapture : public simulation::SampleSink {
 public:
  void on_sample(const simulation::GridSample& s) override {
    if (s.k >= 450'000) rows.push_back(simulation::grid_sample_row(s));
  }
  std::vector<std::array<double, simulation::kGridSampleColumns>> rows;
};

const RowCapture& captured() {
  static const RowCapture capture = [] {
    static loader::ControllerLibrary library(QUORVANE_PU_LIBRARY_PATH);
    RowCapture c;
    simulation::ClosedLoop loop(library.entry(), kDt, simulation::ControllerInputs{}, {&c});
    plant::BuiltinEngine().run(plant::PowerStageParameters{}, 450'000 + kRows, kDt, loop);
    return c;
  }();
  return capture;
}

// Today's row: a std::string per value, appended to a line.
void BM_CsvStringPerValue(benchmark::State& state) {
  const auto& rows = captured().rows;
  for (auto _ : state) {
    DiscardingBuffer discarded;
    std::ostream stream(&discarded);
    std::string line;
    for (const auto& row : rows) {
      line.clear();
      for (std::size_t i = 0; i < row.size(); ++i) {
        if (i > 0) line += ',';
        std::array<char, 32> digits{};
        const auto result = std::to_chars(digits.data(), digits.data() + digits.size(), row[i]);
        line += std::string(digits.data(), result.ptr);
      }
      line += '\n';
      stream << line;
    }
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}

template <class Writer>
void write_rows(benchmark::State& state) {
  const auto& rows = captured().rows;
  for (auto _ : state) {
    DiscardingBuffer discarded;
    std::ostream stream(&discarded);
    Writer writer(stream, simulation::grid_sample_names(), trace::NumberForm::decimal);
    for (const auto& row : rows) writer.write_row(row.data());
    if constexpr (std::is_same_v<Writer, trace::BackgroundCsvWriter>) writer.finish();
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_CsvOneBuffer(benchmark::State& state) { write_rows<trace::CsvWriter>(state); }
void BM_CsvWorkerThreads(benchmark::State& state) { write_rows<trace::BackgroundCsvWriter>(state); }

std::vector<double> window_signal() {
  std::vector<double> x(kWindow);
  for (std::size_t k = 0; k < kWindow; ++k) {
    const double t = static_cast<double>(k) * kDt;
    x[k] = 311.0 * std::sin(kTwoPi * 50.0 * t) + 3.0 * std::sin(kTwoPi * 150.0 * t + 1.0);
  }
  return x;
}

// Today's DFT: each bin on its own rotation chain.
void BM_DftOneChain(benchmark::State& state) {
  const std::vector<double> x = window_signal();
  for (auto _ : state) {
    std::complex<double> bins[kMaxHarmonic + 1];
    for (int h = 0; h <= kMaxHarmonic; ++h) bins[h] = one_chain_bin(x.data(), x.size(), 10, h);
    benchmark::DoNotOptimize(bins);
  }
}

void BM_DftChains(benchmark::State& state) {
  const std::vector<double> x = window_signal();
  for (auto _ : state) {
    const auto spectrum = analysis::harmonic_spectrum(x.data(), x.size(), 10, kMaxHarmonic);
    benchmark::DoNotOptimize(spectrum.phasors.data());
  }
}

BENCHMARK(BM_CsvStringPerValue)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CsvOneBuffer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CsvWorkerThreads)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DftOneChain)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DftChains)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return quorvane::bench::run_with_ratios(
      argc, argv, "50 000 waveforms.csv rows, and the 51 bins of a 10-cycle window [ms, wall]",
      {{"rows into one buffer / a string per value", "BM_CsvOneBuffer", "BM_CsvStringPerValue", 0.0},
       {"rows on worker threads / a string per value", "BM_CsvWorkerThreads", "BM_CsvStringPerValue", 0.0},
       {"DFT, independent chains / one chain", "BM_DftChains", "BM_DftOneChain", 0.0}});
}

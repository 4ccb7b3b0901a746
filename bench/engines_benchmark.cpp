// The two power-stage engines on the same 100 ms closed-loop run (1 us host
// step, the controller library in the loop), for the resistive and the
// non-linear load; after the runs, how many times faster the built-in engine is.
// Wall-clock time: ngspice works in a worker process while the caller waits.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>

#include "builtin_engine.h"
#include "closed_loop.h"
#include "controller_library.h"
#include "ngspice_engine.h"

namespace {

using namespace quorvane;

constexpr double kDt = 1e-6;              // [s]
constexpr std::int64_t kSteps = 100'000;  // 100 ms

simuser_fn* library_entry() {
  static loader::ControllerLibrary library(QUORVANE_PU_LIBRARY_PATH);
  return library.entry();
}

// Mean seconds per run, by "engine/load", for the ratio printed at the end.
std::map<std::string, double>& seconds_per_run() {
  static std::map<std::string, double> table;
  return table;
}

template <class Engine>
void run_engine(benchmark::State& state, const std::string& name, plant::LoadKind load) {
  simulation::ClosedLoop loop(library_entry(), kDt, simulation::ControllerInputs{});
  plant::PowerStageParameters stage;
  stage.load.kind = load;
  Engine engine;
  double total = 0.0;  // [s]
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    engine.run(stage, kSteps, kDt, loop);
    total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    benchmark::ClobberMemory();
  }
  seconds_per_run()[name] = total / static_cast<double>(state.iterations());
  state.SetItemsProcessed(state.iterations() * kSteps);
}

void BM_BuiltinResistive(benchmark::State& s) {
  run_engine<plant::BuiltinEngine>(s, "builtin/resistive", plant::LoadKind::resistive);
}
void BM_NgspiceResistive(benchmark::State& s) {
  run_engine<ngspice::NgspiceEngine>(s, "ngspice/resistive", plant::LoadKind::resistive);
}
void BM_BuiltinNonlinear(benchmark::State& s) {
  run_engine<plant::BuiltinEngine>(s, "builtin/nonlinear", plant::LoadKind::nonlinear);
}
void BM_NgspiceNonlinear(benchmark::State& s) {
  run_engine<ngspice::NgspiceEngine>(s, "ngspice/nonlinear", plant::LoadKind::nonlinear);
}

BENCHMARK(BM_BuiltinResistive)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_NgspiceResistive)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BuiltinNonlinear)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_NgspiceNonlinear)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  const std::map<std::string, double>& t = seconds_per_run();
  for (const char* load : {"resistive", "nonlinear"}) {
    const auto builtin = t.find(std::string("builtin/") + load);
    const auto ngspice = t.find(std::string("ngspice/") + load);
    if (builtin == t.end() || ngspice == t.end() || builtin->second <= 0.0) continue;
    std::printf("%s load, 100 ms: built-in %.3f ms, ngspice %.1f ms: the built-in engine is %.0f times faster\n", load,
                1e3 * builtin->second, 1e3 * ngspice->second, ngspice->second / builtin->second);
  }
  return 0;
}

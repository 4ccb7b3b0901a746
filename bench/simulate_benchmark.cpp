// One simulated second at a 1 us host step, through the controller library
// as `quorvane simulate` runs it: the power stage solved by the built-in
// engine for the resistive and the non-linear load, against the same host
// loop with the plant replaced by fixed measurements (the controller's own
// cost plus the host's reference and bookkeeping).
#include <benchmark/benchmark.h>

#include <cstdint>

#include "builtin_engine.h"
#include "closed_loop.h"
#include "controller_library.h"

namespace {

using namespace quorvane;

constexpr double kDt = 1e-6;  // [s]
constexpr std::int64_t kStepsPerSecond = 1'000'000;

simuser_fn* library_entry() {
  static loader::ControllerLibrary library(QUORVANE_PU_LIBRARY_PATH);
  return library.entry();
}

void simulate_one_second(benchmark::State& state, plant::LoadKind load) {
  simulation::ClosedLoop loop(library_entry(), kDt, simulation::ControllerInputs{});
  plant::PowerStageParameters stage;
  stage.load.kind = load;
  plant::BuiltinEngine engine;
  for (auto _ : state) {
    engine.run(stage, kStepsPerSecond, kDt, loop);
    benchmark::ClobberMemory();
  }
  state.counters["commutations"] = engine.commutations();
  state.SetItemsProcessed(state.iterations() * kStepsPerSecond);
}

void BM_SimulateResistive(benchmark::State& state) { simulate_one_second(state, plant::LoadKind::resistive); }
void BM_SimulateNonlinear(benchmark::State& state) { simulate_one_second(state, plant::LoadKind::nonlinear); }

// The same loop with the plant's values held: what the controller and the host cost alone.
void BM_ControllerOnly(benchmark::State& state) {
  simulation::ClosedLoop loop(library_entry(), kDt, simulation::ControllerInputs{});
  plant::GridController& controller = loop;
  const plant::PlantValues values{150.0, 5.0, 3.0};
  for (auto _ : state) {
    for (std::int64_t k = 0; k < kStepsPerSecond; ++k) {
      const plant::BridgeCommand command = controller.on_grid_point(k, static_cast<double>(k) * kDt, values);
      benchmark::DoNotOptimize(command);
    }
  }
  state.SetItemsProcessed(state.iterations() * kStepsPerSecond);
}

BENCHMARK(BM_ControllerOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SimulateResistive)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SimulateNonlinear)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

// The ngspice engine's channel alone: one grid point's round trip (post the
// plant values, wait for the legs) between two threads, through the same
// shared region, spin-then-futex handoff and memory traffic as between the
// engine and its worker process. The cost each grid point adds to a run.
#include <benchmark/benchmark.h>

#include <atomic>
#include <memory>
#include <thread>

#include "worker_channel.h"

namespace {

using namespace quorvane::ngspice;

void BM_ChannelRoundTrip(benchmark::State& state) {
  auto region = std::make_unique<channel::Region>();
  std::atomic<bool> done{false};
  // The "engine": answers each grid point.
  std::thread engine([&] {
    std::uint32_t seen = 0;
    while (!done.load(std::memory_order_relaxed)) {
      if (channel::wait(region->to_engine, seen, 50, 20) == channel::Wait::timed_out) continue;
      ++seen;
      region->leg1 = region->values[0];
      channel::post(region->to_worker);
    }
  });
  std::uint32_t seen = 0;
  for (auto _ : state) {
    region->values[0] = 1.0;
    channel::post(region->to_engine);
    channel::wait(region->to_worker, seen, 50, -1);
    ++seen;
    benchmark::DoNotOptimize(region->leg1);
  }
  done = true;
  channel::post(region->to_engine);
  engine.join();
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ChannelRoundTrip)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

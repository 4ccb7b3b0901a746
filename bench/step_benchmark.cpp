// Cost of one simuser call as a host pays it: through the pointer dlsym returns
// from the built library, over the 10 kHz / 1 us sequence with a 50 Hz sine
// reference and measurement. The same calls into an empty entry of the same
// signature, in the same run, give the floor; the summary shows the
// controller's own cost as the difference and the ratio.
#include <benchmark/benchmark.h>

#if defined(__x86_64__) || defined(__i386__)
#  include <x86intrin.h>
#endif

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "controller_library.h"
#include "standard_sequence.h"

namespace {

using quorvane::standard_sequence::Driver;
using quorvane::standard_sequence::kCallsPerCarrierPeriod;
constexpr int kIdleCallsPerCarrierPeriod = kCallsPerCarrierPeriod - 2;  // all but sampling and computation

// Time stamps for the windows by kind of call: each read waits until every
// earlier instruction has finished, so no call's work spills into the next window.
#if defined(__x86_64__) || defined(__i386__)
std::uint64_t fenced_ticks() {
  _mm_lfence();
  const std::uint64_t ticks = __rdtsc();
  _mm_lfence();
  return ticks;
}
#else
std::uint64_t fenced_ticks() {
  return static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
}
#endif

using Clock = std::chrono::steady_clock;

double nanoseconds(Clock::duration d) { return std::chrono::duration<double, std::nano>(d).count(); }

// Length of one tick of fenced_ticks [ns], against the steady clock over 50 ms.
double ns_per_tick() {
  static const double value = [] {
    const Clock::time_point clock_start = Clock::now();
    const std::uint64_t ticks_start = fenced_ticks();
    while (Clock::now() - clock_start < std::chrono::milliseconds(50)) {
    }
    const std::uint64_t ticks = fenced_ticks() - ticks_start;
    return nanoseconds(Clock::now() - clock_start) / static_cast<double>(ticks);
  }();
  return value;
}

// Every call of the sequence; one iteration is one carrier period.
void whole_sequence(benchmark::State& state, Driver* driver) {
  driver->align_to_computation_call();
  const Clock::time_point start = Clock::now();
  for (auto _ : state) {
    driver->run(kCallsPerCarrierPeriod);
    benchmark::DoNotOptimize(driver->outputs());
  }
  const double calls = static_cast<double>(state.iterations()) * kCallsPerCarrierPeriod;
  state.counters["ns_per_call"] = nanoseconds(Clock::now() - start) / calls;
  state.SetItemsProcessed(static_cast<std::int64_t>(calls));
}

// Mean of the windows not hit by an interrupt or a preemption (those within
// 1.5 times the median). A mean, because the time stamps may step by more
// than a cycle: the phase of the windows against the steps averages out.
double typical(std::vector<std::uint64_t>& windows) {
  auto middle = windows.begin() + static_cast<std::ptrdiff_t>(windows.size() / 2);
  std::nth_element(windows.begin(), middle, windows.end());
  const double limit = 1.5 * static_cast<double>(*middle);
  double sum = 0.0, count = 0.0;
  for (const std::uint64_t w : windows) {
    if (static_cast<double>(w) <= limit) {
      sum += static_cast<double>(w);
      count += 1.0;
    }
  }
  return sum / count;
}

// The kinds of call, from three windows timed over three carrier periods:
// [computation + idle], [idle] and [idle + sampling]. Every window starts and
// ends the same way, so their differences carry no cost of the time stamps.
void by_kind(benchmark::State& state, Driver* driver) {
  driver->align_to_computation_call();
  std::vector<std::uint64_t> with_computation, idle_only, with_sampling;  // [ticks]
  const auto reserved = static_cast<std::size_t>(state.max_iterations);
  with_computation.reserve(reserved);
  idle_only.reserve(reserved);
  with_sampling.reserve(reserved);
  const double tick = ns_per_tick();  // [ns]
  for (auto _ : state) {
    const std::uint64_t t0 = fenced_ticks();
    driver->run(1 + kIdleCallsPerCarrierPeriod);
    const std::uint64_t t1 = fenced_ticks();
    driver->run(2);  // sampling, then the next computation
    const std::uint64_t t2 = fenced_ticks();
    driver->run(kIdleCallsPerCarrierPeriod);
    const std::uint64_t t3 = fenced_ticks();
    driver->run(2);  // sampling, then the next computation
    const std::uint64_t t4 = fenced_ticks();
    driver->run(kIdleCallsPerCarrierPeriod + 1);
    const std::uint64_t t5 = fenced_ticks();
    // The next call is a computation call again.
    benchmark::DoNotOptimize(driver->outputs());
    with_computation.push_back(t1 - t0);
    idle_only.push_back(t3 - t2);
    with_sampling.push_back(t5 - t4);
    state.SetIterationTime(1e-9 * tick * static_cast<double>((t1 - t0) + (t3 - t2) + (t5 - t4)));
  }
  if (idle_only.empty()) return;
  const double idle = typical(idle_only);
  state.counters["idle_ns"] = tick * idle / kIdleCallsPerCarrierPeriod;
  state.counters["computation_ns"] = tick * (typical(with_computation) - idle);
  state.counters["sampling_ns"] = tick * (typical(with_sampling) - idle);
}

// Keeps the figures of each run for the summary.
class SummaryReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      // With repetitions, the median stands for the set.
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median") continue;
      for (const auto& [name, counter] : run.counters) figures_[run.run_name.function_name][name] = counter.value;
    }
  }

  void print_summary() const {
    struct Row {
      const char* label;
      const char* benchmark;
      const char* counter;
    };
    const Row rows[] = {
        {"whole sequence", "sequence", "ns_per_call"},
        {"idle call", "by_kind", "idle_ns"},
        {"computation call", "by_kind", "computation_ns"},
        {"sampling call", "by_kind", "sampling_ns"},
    };
    std::printf("\nsimuser through dlsym, 10 kHz carrier, 1 us step, 50 Hz sine [ns per call]\n");
    std::printf("%-18s %12s %12s %12s %8s\n", "", "controller", "empty call", "own cost", "ratio");
    for (const Row& row : rows) {
      const double controller = figure(std::string(row.benchmark) + "/controller", row.counter);
      const double floor = figure(std::string(row.benchmark) + "/empty_call", row.counter);
      if (std::isnan(controller) || std::isnan(floor)) continue;
      std::printf("%-18s %12.3f %12.3f %12.3f %8.3f\n", row.label, controller, floor, controller - floor,
                  controller / floor);
    }
  }

 private:
  double figure(const std::string& benchmark, const std::string& counter) const {
    const auto b = figures_.find(benchmark);
    if (b == figures_.end()) return std::nan("");
    const auto c = b->second.find(counter);
    return c == b->second.end() ? std::nan("") : c->second;
  }

  std::map<std::string, std::map<std::string, double>> figures_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

  // Both stay loaded until the process ends.
  std::unique_ptr<quorvane::loader::ControllerLibrary> controller_library, empty_library;
  try {
    controller_library = std::make_unique<quorvane::loader::ControllerLibrary>(QUORVANE_PU_LIBRARY_PATH);
    empty_library = std::make_unique<quorvane::loader::ControllerLibrary>(QUORVANE_EMPTY_STEP_LIBRARY_PATH);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "quorvane_step_benchmark: %s\n", error.what());
    return 1;
  }
  static Driver controller(controller_library->entry());
  static Driver empty_call(empty_library->entry());
  ns_per_tick();

  // Controller and floor run back to back (interleaved with
  // --benchmark_enable_random_interleaving), so a drift of the machine's speed hits both.
  benchmark::RegisterBenchmark("sequence/controller", whole_sequence, &controller);
  benchmark::RegisterBenchmark("sequence/empty_call", whole_sequence, &empty_call);
  benchmark::RegisterBenchmark("by_kind/controller", by_kind, &controller)->UseManualTime();
  benchmark::RegisterBenchmark("by_kind/empty_call", by_kind, &empty_call)->UseManualTime();

  SummaryReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.print_summary();
  benchmark::Shutdown();
  return 0;
}

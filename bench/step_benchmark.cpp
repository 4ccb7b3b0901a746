// Cost of one simuser call as a host pays it: through the pointer dlsym returns
// from the built library, over the 10 kHz / 1 us sequence with a 50 Hz sine
// reference and measurement. The same calls into an empty entry of the same
// signature, in the same run, give the floor; the summary shows the
// controller's own cost as the difference and the ratio.
#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "quorvane_pu.h"

namespace {

constexpr double kDt = 1e-6;                       // host step [s]
constexpr double kSwitchingFrequency = 10000.0;    // [Hz]
constexpr double kFundamental = 50.0;              // [Hz]
constexpr double kDcLink = 400.0;                  // [V]
constexpr double kReferenceAmplitude = 311.0;      // [V]
constexpr double kMeasurementAmplitude = 305.0;    // [V]
constexpr double kMeasurementLag = 0.02;           // [rad]
constexpr double kCurrentAmplitude = 10.0;         // [A]
constexpr double kPi = 3.14159265358979323846;
constexpr int kCallsPerCarrierPeriod = 100;        // 10 kHz at 1 us [calls]
constexpr int kIdleCallsPerCarrierPeriod = 98;     // all but the sampling and computation calls
constexpr int kCallsPerFundamentalCycle = 20000;   // 50 Hz at 1 us [calls]

// The host's recorded waveforms over one 50 Hz cycle.
struct Waveforms {
  std::vector<double> vref, vo, il;  // [V], [V], [A]
  Waveforms() : vref(kCallsPerFundamentalCycle), vo(kCallsPerFundamentalCycle), il(kCallsPerFundamentalCycle) {
    for (int k = 0; k < kCallsPerFundamentalCycle; ++k) {
      const double angle = 2.0 * kPi * kFundamental * (k * kDt);  // [rad]
      vref[k] = kReferenceAmplitude * std::sin(angle);
      vo[k] = kMeasurementAmplitude * std::sin(angle - kMeasurementLag);
      il[k] = kCurrentAmplitude * std::sin(angle - 4.0 * kMeasurementLag);
    }
  }
};

const Waveforms& waveforms() {
  static const Waveforms instance;
  return instance;
}

// One loaded library and the host loop that drives it; the calls continue the
// same sequence from one benchmark run to the next.
class Host {
 public:
  explicit Host(const char* path) {
    handle_ = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) throw std::runtime_error(std::string("dlopen failed: ") + dlerror());
    step_ = reinterpret_cast<simuser_fn*>(dlsym(handle_, "simuser"));
    if (step_ == nullptr) throw std::runtime_error(std::string(path) + " has no simuser");
  }
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;

  // `count` consecutive calls of the sequence.
  void call(int count) {
    // Locals, so that the loop keeps them in registers across the opaque calls.
    const Waveforms& w = waveforms();
    const double* const vref = w.vref.data();
    const double* const vo = w.vo.data();
    const double* const il = w.il.data();
    simuser_fn* const step = step_;
    double* const in = in_;
    double* const out = out_;
    std::int64_t calls = calls_;
    int k = sample_;
    for (int i = 0; i < count; ++i) {
      in[1] = vref[k];
      in[4] = vo[k];
      in[5] = il[k];
      step(static_cast<double>(calls) * kDt, kDt, in, out);  // time = step index x step
      ++calls;
      k = k + 1 == kCallsPerFundamentalCycle ? 0 : k + 1;
    }
    calls_ = calls;
    sample_ = k;
  }

  // Brings the sequence to the start of a carrier period that opens with a
  // computation call (calls 101, 201, ... of a fresh library).
  void align_to_computation_call() {
    if (calls_ < kCallsPerCarrierPeriod) {
      call(static_cast<int>(kCallsPerCarrierPeriod - calls_));
    } else {
      call(static_cast<int>((kCallsPerCarrierPeriod - calls_ % kCallsPerCarrierPeriod) % kCallsPerCarrierPeriod));
    }
  }

  const double* outputs() const { return out_; }

 private:
  void* handle_ = nullptr;
  simuser_fn* step_ = nullptr;
  double in_[QUORVANE_PU_INPUTS] = {kFundamental, 0.0, kSwitchingFrequency, kDcLink, 0.0, 0.0};
  double out_[QUORVANE_PU_OUTPUTS] = {};
  std::int64_t calls_ = 0;
  int sample_ = 0;
};

using Clock = std::chrono::steady_clock;

double nanoseconds(Clock::duration d) { return std::chrono::duration<double, std::nano>(d).count(); }

// Every call of the sequence; one iteration is one carrier period.
void whole_sequence(benchmark::State& state, Host* host) {
  host->align_to_computation_call();
  const Clock::time_point start = Clock::now();
  for (auto _ : state) {
    host->call(kCallsPerCarrierPeriod);
    benchmark::DoNotOptimize(host->outputs());
  }
  const double calls = static_cast<double>(state.iterations()) * kCallsPerCarrierPeriod;
  state.counters["ns_per_call"] = nanoseconds(Clock::now() - start) / calls;
  state.SetItemsProcessed(static_cast<std::int64_t>(calls));
}

// The kinds of call, from three windows timed over three carrier periods:
// [computation + idle], [idle] and [idle + sampling]. Each window has one pair
// of clock reads, so the differences of the windows carry no timer cost.
void by_kind(benchmark::State& state, Host* host) {
  host->align_to_computation_call();
  double with_computation = 0.0, idle_only = 0.0, with_sampling = 0.0;  // [ns]
  for (auto _ : state) {
    Clock::time_point t0 = Clock::now();
    host->call(1 + kIdleCallsPerCarrierPeriod);
    Clock::time_point t1 = Clock::now();
    host->call(2);  // sampling, then the next computation
    Clock::time_point t2 = Clock::now();
    host->call(kIdleCallsPerCarrierPeriod);
    Clock::time_point t3 = Clock::now();
    host->call(2);  // sampling, then the next computation
    Clock::time_point t4 = Clock::now();
    host->call(kIdleCallsPerCarrierPeriod + 1);
    Clock::time_point t5 = Clock::now();
    // The next call is a computation call again.
    benchmark::DoNotOptimize(host->outputs());
    with_computation += nanoseconds(t1 - t0);
    idle_only += nanoseconds(t3 - t2);
    with_sampling += nanoseconds(t5 - t4);
    state.SetIterationTime(std::chrono::duration<double>((t1 - t0) + (t3 - t2) + (t5 - t4)).count());
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["idle_ns"] = idle_only / n / kIdleCallsPerCarrierPeriod;
  state.counters["computation_ns"] = (with_computation - idle_only) / n;
  state.counters["sampling_ns"] = (with_sampling - idle_only) / n;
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

  static Host controller(QUORVANE_PU_LIBRARY_PATH);
  static Host empty_call(QUORVANE_EMPTY_STEP_LIBRARY_PATH);
  waveforms();

  // Controller and floor alternate, so a drift of the machine's speed hits both.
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

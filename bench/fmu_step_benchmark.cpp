// Cost of a doStep of one tick against a simuser call, both reached as their
// hosts reach them (a pointer from dlsym), over the 10 kHz / 1 us sequence.
// A master's tick is SetFloat64 of the six inputs, doStep, GetFloat64 of the
// nine outputs; the doStep alone is measured too. The summary prints each
// against simuser.
#include <benchmark/benchmark.h>

#include <dlfcn.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "controller_library.h"
#include "fmi2_declarations.h"
#include "fmi3_declarations.h"
#include "ratio_reporter.h"
#include "standard_sequence.h"

namespace {

using quorvane::standard_sequence::Driver;
using quorvane::standard_sequence::kCallsPerCarrierPeriod;

// RTLD_NOW binds the symbols at load time, so that no lazy lookup falls into a timed tick, and
// RTLD_LOCAL keeps the names of one FMU binary from resolving those of the next. The handle is not
// closed, so pointers resolved from it stay valid until the process ends.
void* open_binary(const char* path) {
  void* handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) throw std::runtime_error(std::string("dlopen: ") + dlerror());
  return handle;
}

// Function is a function type, not a pointer type. The cast is unchecked, so the caller must pair
// each name with its own type.
template <class Function>
Function* resolve(void* handle, const char* name) {
  void* symbol = dlsym(handle, name);
  if (symbol == nullptr) throw std::runtime_error(std::string("no ") + name);
  return reinterpret_cast<Function*>(symbol);
}

// Value references of the model descriptions (docs/fmu.md).
constexpr fmi3ValueReference kInputs[QUORVANE_PU_INPUTS] = {10, 11, 12, 13, 14, 15};
// Entry i is paired with out[i], as kInputs[i] is with in[i], so both lists must keep the order of
// simuser's arrays.
constexpr fmi3ValueReference kOutputs[QUORVANE_PU_OUTPUTS] = {20, 21, 22, 23, 24, 25, 26, 27, 28};

// One FMI 3 instance in step mode behind simuser's signature.
struct Fmi3Tick {
  fmi3SetFloat64TYPE* set = nullptr;
  fmi3GetFloat64TYPE* get = nullptr;
  fmi3DoStepTYPE* step = nullptr;
  fmi3Instance instance = nullptr;
  bool exchange_values = true;  // false: doStep alone, inputs set once
};
// Global because simuser_fn is a plain function pointer without a context argument: fmi3_tick has
// no other way to reach its instance.
Fmi3Tick g_fmi3;

// With exchange_values false, neither in nor out is touched, and the instance keeps the inputs
// start_fmi3 gave it.
void fmi3_tick(double t, double dt, double* in, double* out) {
  fmi3Boolean event, stop, early;
  fmi3Float64 reached;
  if (g_fmi3.exchange_values) g_fmi3.set(g_fmi3.instance, kInputs, QUORVANE_PU_INPUTS, in, QUORVANE_PU_INPUTS);
  g_fmi3.step(g_fmi3.instance, t, dt, fmi3True, &event, &stop, &early, &reached);
  if (g_fmi3.exchange_values) g_fmi3.get(g_fmi3.instance, kOutputs, QUORVANE_PU_OUTPUTS, out, QUORVANE_PU_OUTPUTS);
}

struct Fmi2Tick {
  fmi2SetRealTYPE* set = nullptr;
  fmi2GetRealTYPE* get = nullptr;
  fmi2DoStepTYPE* step = nullptr;
  fmi2Component component = nullptr;
};
Fmi2Tick g_fmi2;

void fmi2_tick(double t, double dt, double* in, double* out) {
  // The fmi3ValueReference arrays serve here too, because both standards' reference types are the
  // same unsigned integer. FMI 2 takes no separate count of values.
  g_fmi2.set(g_fmi2.component, kInputs, QUORVANE_PU_INPUTS, in);
  g_fmi2.step(g_fmi2.component, t, dt, fmi2True);
  g_fmi2.get(g_fmi2.component, kOutputs, QUORVANE_PU_OUTPUTS, out);
}

void fmi2_logger(fmi2ComponentEnvironment, fmi2String, fmi2Status, fmi2String, fmi2String message, ...) {
  std::fprintf(stderr, "FMU: %s\n", message);
}
void fmi3_log(fmi3InstanceEnvironment, fmi3Status, fmi3String, fmi3String message) {
  std::fprintf(stderr, "FMU: %s\n", message);
}

// Runs at the start of each call of an FMI 3 benchmark, before the clock in ticks. Google
// Benchmark may call the function several times while it looks for an iteration count, and each
// call gets a fresh instance.
void start_fmi3(void* binary, bool exchange_values) {
  g_fmi3.set = resolve<fmi3SetFloat64TYPE>(binary, "fmi3SetFloat64");
  g_fmi3.get = resolve<fmi3GetFloat64TYPE>(binary, "fmi3GetFloat64");
  g_fmi3.step = resolve<fmi3DoStepTYPE>(binary, "fmi3DoStep");
  g_fmi3.exchange_values = exchange_values;
  if (g_fmi3.instance != nullptr) resolve<fmi3FreeInstanceTYPE>(binary, "fmi3FreeInstance")(g_fmi3.instance);
  // With event mode and early return both declined, the instance goes from initialization straight
  // to step mode, and one doStep covers the whole dt.
  g_fmi3.instance = resolve<fmi3InstantiateCoSimulationTYPE>(binary, "fmi3InstantiateCoSimulation")(
      "bench", QUORVANE_FMI3_TOKEN, nullptr, fmi3False, fmi3False, fmi3False, fmi3False, nullptr, 0, nullptr, fmi3_log,
      nullptr);
  // The || chain fixes the order: null check, enter, exit, each reached only if the one before
  // succeeded.
  if (g_fmi3.instance == nullptr ||
      resolve<fmi3EnterInitializationModeTYPE>(binary, "fmi3EnterInitializationMode")(g_fmi3.instance, fmi3False, 0.0,
                                                                                      0.0, fmi3False, 0.0) != fmi3OK ||
      resolve<fmi3ExitInitializationModeTYPE>(binary, "fmi3ExitInitializationMode")(g_fmi3.instance) != fmi3OK) {
    throw std::runtime_error("the FMI 3 instance did not start");
  }
  // The sequence's fixed inputs, for the doStep-alone run.
  const double fixed[QUORVANE_PU_INPUTS] = {50.0, 0.0, 10e3, 400.0, 0.0, 0.0};
  g_fmi3.set(g_fmi3.instance, kInputs, QUORVANE_PU_INPUTS, fixed, QUORVANE_PU_INPUTS);
}

// At namespace scope so that the pointer given to fmi2Instantiate outlives the component.
const fmi2CallbackFunctions kFmi2Callbacks = {fmi2_logger, std::calloc, std::free, nullptr, nullptr};

// Called once from main, so a failure ends the program before any timing, and repeated calls of
// the FMI 2 benchmark share one component.
void start_fmi2(void* binary) {
  g_fmi2.set = resolve<fmi2SetRealTYPE>(binary, "fmi2SetReal");
  g_fmi2.get = resolve<fmi2GetRealTYPE>(binary, "fmi2GetReal");
  g_fmi2.step = resolve<fmi2DoStepTYPE>(binary, "fmi2DoStep");
  g_fmi2.component = resolve<fmi2InstantiateTYPE>(binary, "fmi2Instantiate")(
      "bench", fmi2CoSimulation, QUORVANE_FMI2_TOKEN, nullptr, &kFmi2Callbacks, fmi2False, fmi2False);
  if (g_fmi2.component == nullptr ||
      resolve<fmi2SetupExperimentTYPE>(binary, "fmi2SetupExperiment")(g_fmi2.component, fmi2False, 0.0, 0.0, fmi2False,
                                                                      0.0) != fmi2OK ||
      resolve<fmi2EnterInitializationModeTYPE>(binary, "fmi2EnterInitializationMode")(g_fmi2.component) != fmi2OK ||
      resolve<fmi2ExitInitializationModeTYPE>(binary, "fmi2ExitInitializationMode")(g_fmi2.component) != fmi2OK) {
    throw std::runtime_error("the FMI 2 instance did not start");
  }
}

// One iteration is one carrier period: kCallsPerCarrierPeriod ticks.
void ticks(benchmark::State& state, simuser_fn* entry) {
  Driver driver(entry);
  // Done before the clock starts, so that each iteration covers the same stretch of the carrier
  // period.
  driver.align_to_computation_call();
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    driver.run(kCallsPerCarrierPeriod);
    benchmark::DoNotOptimize(driver.outputs());
  }
  // At 100 ticks per period, 1000 iterations in 5 ms are 100 000 calls, or 50 ns per tick.
  const double calls = static_cast<double>(state.iterations()) * kCallsPerCarrierPeriod;
  state.counters["ns_per_tick"] =
      std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count() / calls;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const quorvane::loader::ControllerLibrary library(QUORVANE_PU_LIBRARY_PATH);
    void* fmi3_binary = open_binary(QUORVANE_FMI3_BINARY);
    void* fmi2_binary = open_binary(QUORVANE_FMI2_BINARY);
    start_fmi2(fmi2_binary);
    // The names registered here must match those in the pairs below: RatioReporter leaves out a
    // ratio when it finds no time for a name.
    benchmark::RegisterBenchmark("tick/simuser", ticks, library.entry());
    benchmark::RegisterBenchmark("tick/fmi3_set_doStep_get", [fmi3_binary](benchmark::State& state) {
      start_fmi3(fmi3_binary, true);
      ticks(state, fmi3_tick);
    });
    // Both FMI 3 benchmarks share g_fmi3, so each sets its own exchange mode before ticking.
    benchmark::RegisterBenchmark("tick/fmi3_doStep", [fmi3_binary](benchmark::State& state) {
      start_fmi3(fmi3_binary, false);
      ticks(state, fmi3_tick);
    });
    benchmark::RegisterBenchmark("tick/fmi2_set_doStep_get", ticks, fmi2_tick);
    // Runs what is registered so far, so it comes last; library stays in scope meanwhile. A target
    // of 0.0 prints the ratio without a verdict.
    return quorvane::bench::run_with_ratios(
        argc, argv, "A doStep of one tick against a simuser call (same sequence, same run):",
        {{"FMI 3: SetFloat64, doStep, GetFloat64", "tick/fmi3_set_doStep_get", "tick/simuser", 0.0},
         {"FMI 3: doStep alone", "tick/fmi3_doStep", "tick/simuser", 0.0},
         {"FMI 2: SetReal, doStep, GetReal", "tick/fmi2_set_doStep_get", "tick/simuser", 0.0}});
  } catch (const std::exception& error) {
    std::fprintf(stderr, "fmu_step_benchmark: %s\n", error.what());
    return 1;
  }
}

/*
 * Runs a controller packed as an FMU behind a plain function pointer, so the host can call it like
 * a compiled simuser. The constructor checks the package's variables, loads the binary and
 * instantiates it, but initialisation waits for the first step, because the host's dt is known
 * only then. Each call goes from a free function through the global g_live to the instance's step,
 * which sets the inputs, advances the FMU and reads the outputs. The first failure sticks: from
 * then on the outputs are NaN, the FMU is no longer stepped, and the destructor prints the
 * message.
 */
#include "controller_fmu.h"

#include <dlfcn.h>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <stdexcept>

#include "controller_library.h"
#include "fmi2_declarations.h"
#include "fmi3_declarations.h"

namespace quorvane::fmu_host {

// The loaded binary, the instance and the value references of the contract.
struct ControllerFmu::Instance {
  void* handle = nullptr;
  int version = 0;
  std::string token;
  std::uint32_t inputs[QUORVANE_PU_INPUTS] = {};
  std::uint32_t outputs[QUORVANE_PU_OUTPUTS] = {};
  bool has_tick = false;
  std::uint32_t tick_reference = 0;
  double tick = 0.0;  // set at the first call [s]
  bool started = false;
  bool failed = false;
  std::string failure;

  // On the heap because the FMU keeps the pointer it is given: the struct must stay valid until
  // fmi2FreeInstance has returned.
  fmi2CallbackFunctions* fmi2_callbacks = nullptr;
  fmi2Component fmi2 = nullptr;
  fmi3Instance fmi3 = nullptr;
  // The calls of every step, resolved once.
  fmi2SetRealTYPE* fmi2_set = nullptr;
  fmi2GetRealTYPE* fmi2_get = nullptr;
  fmi2DoStepTYPE* fmi2_step = nullptr;
  fmi3SetFloat64TYPE* fmi3_set = nullptr;
  fmi3GetFloat64TYPE* fmi3_get = nullptr;
  fmi3DoStepTYPE* fmi3_step = nullptr;

  template <class Function>
  Function* function(const char* name) const {
    void* symbol = dlsym(handle, name);
    if (symbol == nullptr) throw loader::LibraryError(std::string("the FMU's binary does not export ") + name);
    return reinterpret_cast<Function*>(symbol);
  }

  // Keeps only the first message. If the FMU logs an error and start() then returns false, the
  // logged text stays and "did not initialise" is dropped.
  void fail(const std::string& message) {
    if (!failed) failure = message;
    failed = true;
  }
  bool start(double dt);
  void step(double t, double dt, const double* in, double* out);
};

namespace {

ControllerFmu::Instance* g_live = nullptr;  // the instance behind the entry

void fmi2_logger(fmi2ComponentEnvironment environment, fmi2String, fmi2Status status, fmi2String category,
                 fmi2String message, ...) {
  // Warnings and discards rank below the error status, so they neither stop the controller nor get
  // reported.
  if (status < fmi2Error) return;
  char text[1024];
  va_list arguments;
  va_start(arguments, message);
  std::vsnprintf(text, sizeof text, message, arguments);
  va_end(arguments);
  static_cast<ControllerFmu::Instance*>(environment)->fail(std::string(category) + ": " + text);
}

void fmi3_log(fmi3InstanceEnvironment environment, fmi3Status status, fmi3String category, fmi3String message) {
  if (status < fmi3Error) return;
  static_cast<ControllerFmu::Instance*>(environment)->fail(std::string(category) + ": " + message);
}

// The simuser signature has no context argument, so the instance comes from g_live; call this only
// while a ControllerFmu lives.
void fmu_entry(double t, double dt, double* in, double* out) { g_live->step(t, dt, in, out); }

}  // namespace

// Runs once, from the first step. The tick parameter has to be set before initialisation mode,
// while the FMU still accepts parameter values. The && chain stops at the first call that does not
// return OK.
bool ControllerFmu::Instance::start(double dt) {
  started = true;
  tick = dt;
  if (version == 2) {
    if (has_tick && function<fmi2SetRealTYPE>("fmi2SetReal")(fmi2, &tick_reference, 1, &dt) != fmi2OK) return false;
    return function<fmi2SetupExperimentTYPE>("fmi2SetupExperiment")(fmi2, fmi2False, 0.0, 0.0, fmi2False, 0.0) ==
               fmi2OK &&
           function<fmi2EnterInitializationModeTYPE>("fmi2EnterInitializationMode")(fmi2) == fmi2OK &&
           function<fmi2ExitInitializationModeTYPE>("fmi2ExitInitializationMode")(fmi2) == fmi2OK;
  }
  if (has_tick && function<fmi3SetFloat64TYPE>("fmi3SetFloat64")(fmi3, &tick_reference, 1, &dt, 1) != fmi3OK) {
    return false;
  }
  return function<fmi3EnterInitializationModeTYPE>("fmi3EnterInitializationMode")(fmi3, fmi3False, 0.0, 0.0, fmi3False,
                                                                                  0.0) == fmi3OK &&
         function<fmi3ExitInitializationModeTYPE>("fmi3ExitInitializationMode")(fmi3) == fmi3OK;
}

void ControllerFmu::Instance::step(double t, double dt, const double* in, double* out) {
  if (!failed && !started && !start(dt)) fail("the FMU did not initialise with a tick of " + std::to_string(dt) + " s");
  // start() has just stored dt as the tick, so the first call passes. The comparison is exact:
  // after a first call with 1e-5, a later 2e-5 fails the controller for good.
  if (!failed && dt != tick)
    fail("the host step changed from " + std::to_string(tick) + " s to " + std::to_string(dt) + " s");
  if (!failed) {
    bool ok = false;
    if (version == 2) {
      ok = fmi2_set(fmi2, inputs, QUORVANE_PU_INPUTS, in) == fmi2OK && fmi2_step(fmi2, t, dt, fmi2True) == fmi2OK &&
           fmi2_get(fmi2, outputs, QUORVANE_PU_OUTPUTS, out) == fmi2OK;
    } else {
      // An FMI 3 step can return OK and still have stopped early, met an event or asked to
      // terminate. Each of these counts as a refusal, since the host needs the whole dt covered.
      fmi3Boolean event = fmi3False, stop = fmi3False, early = fmi3False;
      fmi3Float64 reached = 0.0;
      ok = fmi3_set(fmi3, inputs, QUORVANE_PU_INPUTS, in, QUORVANE_PU_INPUTS) == fmi3OK &&
           fmi3_step(fmi3, t, dt, fmi3True, &event, &stop, &early, &reached) == fmi3OK && !event && !stop && !early &&
           fmi3_get(fmi3, outputs, QUORVANE_PU_OUTPUTS, out, QUORVANE_PU_OUTPUTS) == fmi3OK;
    }
    if (!ok) fail("the FMU refused a step at t = " + std::to_string(t) + " s");
  }
  // Also overwrites whatever a failed call left in out, so the host never takes stale or partial
  // outputs for a result.
  if (failed) {
    for (int j = 0; j < QUORVANE_PU_OUTPUTS; ++j) out[j] = std::numeric_limits<double>::quiet_NaN();
  }
}

// A variable with the right name but another causality counts as missing: an output declared
// "local" is listed as "name (output)". The package holds only real variables, so an integer one
// is missing too.
std::vector<std::string> missing_contract_variables(const FmuPackage& package) {
  static const char* const input_names[QUORVANE_PU_INPUTS] = QUORVANE_PU_INPUT_NAMES;
  static const char* const output_names[QUORVANE_PU_OUTPUTS] = QUORVANE_PU_OUTPUT_NAMES;
  std::vector<std::string> missing;
  auto check = [&](const char* name, const char* causality) {
    const auto found = package.variables().find(name);
    if (found == package.variables().end() || found->second.causality != causality) {
      missing.push_back(std::string(name) + " (" + causality + ")");
    }
  };
  for (const char* name : input_names) check(name, "input");
  for (const char* name : output_names) check(name, "output");
  return missing;
}

ControllerFmu::ControllerFmu(const std::string& fmu_path) : path_(fmu_path) {
  if (g_live != nullptr) throw std::logic_error("one controller FMU at a time");
  package_ = std::make_unique<FmuPackage>(fmu_path);
  const std::vector<std::string> missing = missing_contract_variables(*package_);
  if (!missing.empty()) {
    std::string list;
    for (const std::string& name : missing) list += (list.empty() ? "" : ", ") + name;
    throw loader::LibraryError("the FMU " + fmu_path + " lacks real variables of the host contract: " + list);
  }
  instance_ = std::make_unique<Instance>();
  Instance& i = *instance_;
  i.version = package_->fmi_major_version();
  i.token = package_->token();
  static const char* const input_names[QUORVANE_PU_INPUTS] = QUORVANE_PU_INPUT_NAMES;
  static const char* const output_names[QUORVANE_PU_OUTPUTS] = QUORVANE_PU_OUTPUT_NAMES;
  // at() cannot throw here, as the check above found each name. The references follow the
  // contract's order, so in[k] and out[k] match them by index.
  for (int k = 0; k < QUORVANE_PU_INPUTS; ++k) i.inputs[k] = package_->variables().at(input_names[k]).value_reference;
  for (int k = 0; k < QUORVANE_PU_OUTPUTS; ++k)
    i.outputs[k] = package_->variables().at(output_names[k]).value_reference;
  // The tick is optional: an FMU without a parameter of that name is stepped with the host's dt
  // all the same.
  const auto tick = package_->variables().find("tick");
  i.has_tick = tick != package_->variables().end() && tick->second.causality == "parameter";
  if (i.has_tick) i.tick_reference = tick->second.value_reference;

  // RTLD_NOW makes an unresolved symbol fail here and not in the middle of a run; RTLD_LOCAL keeps
  // the FMU's symbols out of the lookup of libraries loaded later.
  i.handle = dlopen(package_->binary_path().c_str(), RTLD_NOW | RTLD_LOCAL);
  if (i.handle == nullptr) throw loader::LibraryError("cannot load the FMU's binary: " + std::string(dlerror()));
  if (i.version == 2) {
    i.fmi2_set = i.function<fmi2SetRealTYPE>("fmi2SetReal");
    i.fmi2_get = i.function<fmi2GetRealTYPE>("fmi2GetReal");
    i.fmi2_step = i.function<fmi2DoStepTYPE>("fmi2DoStep");
    i.fmi2_callbacks = new fmi2CallbackFunctions{fmi2_logger, std::calloc, std::free, nullptr, &i};
    i.fmi2 = i.function<fmi2InstantiateTYPE>("fmi2Instantiate")(
        "quorvane_controller", fmi2CoSimulation, i.token.c_str(), nullptr, i.fmi2_callbacks, fmi2False, fmi2False);
  } else {
    i.fmi3_set = i.function<fmi3SetFloat64TYPE>("fmi3SetFloat64");
    i.fmi3_get = i.function<fmi3GetFloat64TYPE>("fmi3GetFloat64");
    i.fmi3_step = i.function<fmi3DoStepTYPE>("fmi3DoStep");
    i.fmi3 = i.function<fmi3InstantiateCoSimulationTYPE>("fmi3InstantiateCoSimulation")(
        "quorvane_controller", i.token.c_str(), nullptr, fmi3False, fmi3False, fmi3False, fmi3False, nullptr, 0, &i,
        fmi3_log, nullptr);
  }
  // Only the pointer of the package's own version was assigned, so both are null exactly when
  // instantiation was refused. The log callback may already have stored the reason.
  if (i.fmi2 == nullptr && i.fmi3 == nullptr) {
    const std::string reason = i.failure.empty() ? "" : ": " + i.failure;
    delete i.fmi2_callbacks;
    dlclose(i.handle);
    throw loader::LibraryError("the FMU " + fmu_path + " refused to instantiate" + reason);
  }
  // Set last, so a constructor that throws leaves g_live null and another FMU can be tried.
  g_live = instance_.get();
}

// The order matters: the instance is freed while its callbacks and code still exist, then the
// callbacks go, then the library. The unpacked folder goes after this body, with package_.
ControllerFmu::~ControllerFmu() {
  Instance& i = *instance_;
  if (i.failed) std::fprintf(stderr, "quorvane: controller FMU %s: %s\n", path_.c_str(), i.failure.c_str());
  if (i.fmi2 != nullptr) i.function<fmi2FreeInstanceTYPE>("fmi2FreeInstance")(i.fmi2);
  if (i.fmi3 != nullptr) i.function<fmi3FreeInstanceTYPE>("fmi3FreeInstance")(i.fmi3);
  delete i.fmi2_callbacks;
  dlclose(i.handle);
  g_live = nullptr;
}

simuser_fn* ControllerFmu::entry() const { return fmu_entry; }

}  // namespace quorvane::fmu_host

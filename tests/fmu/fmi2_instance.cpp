// FMI 2.0 Co-Simulation: the importer's side.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <stdexcept>

#include "fmi2_declarations.h"
#include "fmu_instance.h"

namespace quorvane::fmu_import {
namespace {

// Drives an FMI 2.0 co-simulation component through the version-neutral FmuInstance interface. The
// entry points are looked up by name once, into a table of function pointers that are usable only
// while the library stays loaded. Instantiation sets up a heap-allocated environment, hands its
// address to the component, and then wraps both in an instance that forwards calls and returns the
// FMI status as an int. Log messages go through that environment, first to the caller's log and
// later to the instance.
struct Fmi2Api {
  explicit Fmi2Api(const FmuBinary& binary)
      : instantiate(binary.function<fmi2InstantiateTYPE>("fmi2Instantiate")),
        free_instance(binary.function<fmi2FreeInstanceTYPE>("fmi2FreeInstance")),
        set_debug_logging(binary.function<fmi2SetDebugLoggingTYPE>("fmi2SetDebugLogging")),
        setup_experiment(binary.function<fmi2SetupExperimentTYPE>("fmi2SetupExperiment")),
        enter_initialization(binary.function<fmi2EnterInitializationModeTYPE>("fmi2EnterInitializationMode")),
        exit_initialization(binary.function<fmi2ExitInitializationModeTYPE>("fmi2ExitInitializationMode")),
        terminate(binary.function<fmi2TerminateTYPE>("fmi2Terminate")),
        reset(binary.function<fmi2ResetTYPE>("fmi2Reset")),
        get_real(binary.function<fmi2GetRealTYPE>("fmi2GetReal")),
        set_real(binary.function<fmi2SetRealTYPE>("fmi2SetReal")),
        get_integer(binary.function<fmi2GetIntegerTYPE>("fmi2GetInteger")),
        do_step(binary.function<fmi2DoStepTYPE>("fmi2DoStep")),
        get_state(binary.function<fmi2GetFMUstateTYPE>("fmi2GetFMUstate")),
        set_state(binary.function<fmi2SetFMUstateTYPE>("fmi2SetFMUstate")),
        free_state(binary.function<fmi2FreeFMUstateTYPE>("fmi2FreeFMUstate")),
        serialized_size(binary.function<fmi2SerializedFMUstateSizeTYPE>("fmi2SerializedFMUstateSize")),
        serialize(binary.function<fmi2SerializeFMUstateTYPE>("fmi2SerializeFMUstate")),
        deserialize(binary.function<fmi2DeSerializeFMUstateTYPE>("fmi2DeSerializeFMUstate")) {}
  fmi2InstantiateTYPE* instantiate;
  fmi2FreeInstanceTYPE* free_instance;
  fmi2SetDebugLoggingTYPE* set_debug_logging;
  fmi2SetupExperimentTYPE* setup_experiment;
  fmi2EnterInitializationModeTYPE* enter_initialization;
  fmi2ExitInitializationModeTYPE* exit_initialization;
  fmi2TerminateTYPE* terminate;
  fmi2ResetTYPE* reset;
  fmi2GetRealTYPE* get_real;
  fmi2SetRealTYPE* set_real;
  fmi2GetIntegerTYPE* get_integer;
  fmi2DoStepTYPE* do_step;
  fmi2GetFMUstateTYPE* get_state;
  fmi2SetFMUstateTYPE* set_state;
  fmi2FreeFMUstateTYPE* free_state;
  fmi2SerializedFMUstateSizeTYPE* serialized_size;
  fmi2SerializeFMUstateTYPE* serialize;
  fmi2DeSerializeFMUstateTYPE* deserialize;
};

// The component environment: where the logger puts its messages.
// It holds the callbacks too, which live as long as the component.
struct Fmi2Environment {
  // Null until the Fmi2Instance constructor sets it; the logger uses that to decide where a
  // message goes.
  FmuInstance* instance = nullptr;
  std::vector<LogEntry>* orphan_log = nullptr;  // before there is an instance
  // Filled in only once the environment exists, because the callbacks contain the environment's
  // own address. The component is given a pointer to this struct, so it must stay in place until
  // the component is freed.
  std::optional<fmi2CallbackFunctions> callbacks;
};

void logger(fmi2ComponentEnvironment environment, fmi2String, fmi2Status status, fmi2String category,
            fmi2String message, ...) {
  // Longer messages are cut to 1023 characters plus the terminator.
  char text[1024];
  va_list arguments;
  va_start(arguments, message);
  // In FMI 2.0 the message is a printf format with its arguments following, so it has to be
  // expanded here, before the argument list ends.
  std::vsnprintf(text, sizeof text, message, arguments);
  va_end(arguments);
  auto* where = static_cast<Fmi2Environment*>(environment);
  // The instance takes precedence once it exists, although orphan_log stays set. With neither, the
  // message is dropped.
  if (where->instance != nullptr) {
    where->instance->add_log(static_cast<int>(status), category, text);
  } else if (where->orphan_log != nullptr) {
    where->orphan_log->push_back({static_cast<int>(status), category, text});
  }
}

// Owns one component together with the environment its callbacks point to. The methods do not
// check the order of calls; keeping to the FMI state machine is up to the caller.
class Fmi2Instance final : public FmuInstance {
 public:
  Fmi2Instance(const Fmi2Api& api, std::unique_ptr<Fmi2Environment> environment, fmi2Component component)
      : api_(api), environment_(std::move(environment)), component_(component) {
    // Goes through the member, since the parameter has been moved from and is null by now. Moving
    // the unique_ptr leaves the environment at the same address, so the pointer held by the
    // component stays valid.
    environment_->instance = this;
  }
  // The destructor body runs before the members are destroyed, so the environment and callbacks
  // still exist if the component logs or releases memory while it is being freed.
  ~Fmi2Instance() override { api_.free_instance(component_); }

  void* handle() const override { return component_; }
  int set_debug_logging(bool on, const std::vector<const char*>& categories) override {
    return api_.set_debug_logging(component_, on ? fmi2True : fmi2False, categories.size(), categories.data());
  }
  // FMI 2.0 takes the start time in a separate call that must come before initialization mode. No
  // tolerance and no stop time are given. Any status but OK, a warning included, is returned at
  // once and initialization mode is not entered.
  int enter_initialization(double start_time) override {
    const int status = api_.setup_experiment(component_, fmi2False, 0.0, start_time, fmi2False, 0.0);
    return status != fmi2OK ? status : api_.enter_initialization(component_);
  }
  int exit_initialization() override { return api_.exit_initialization(component_); }
  int set_reals(const std::uint32_t* references, std::size_t count, const double* values) override {
    return api_.set_real(component_, references, count, values);
  }
  int get_reals(const std::uint32_t* references, std::size_t count, double* values) override {
    return api_.get_real(component_, references, count, values);
  }
  int do_step(double current_time, double step_size) override {
    // The final fmi2True tells the component that its state will not be set back to a time before
    // current_time.
    return api_.do_step(component_, current_time, step_size, fmi2True);
  }
  // Steps whatever handle the caller passes, not this object's component, so a test can use the
  // same entry point on a handle of its choice.
  int do_step_on(void* handle, double current_time, double step_size) override {
    return api_.do_step(handle, current_time, step_size, fmi2True);
  }
  int terminate() override { return api_.terminate(component_); }
  int reset() override { return api_.reset(component_); }
  int get_state(void** state) override { return api_.get_state(component_, state); }
  int set_state(void* state) override { return api_.set_state(component_, state); }
  int free_state(void** state) override { return api_.free_state(component_, state); }
  // Asks for the size first, then fills a buffer of exactly that size. If the size query fails,
  // bytes is left as it was; if the second call fails, it has already been resized.
  int serialize(void* state, std::vector<unsigned char>& bytes) override {
    std::size_t size = 0;
    const int status = api_.serialized_size(component_, state, &size);
    if (status != fmi2OK) return status;
    bytes.assign(size, 0);
    return api_.serialize(component_, state, reinterpret_cast<fmi2Byte*>(bytes.data()), bytes.size());
  }
  int deserialize(const std::vector<unsigned char>& bytes, void** state) override {
    return api_.deserialize(component_, reinterpret_cast<const fmi2Byte*>(bytes.data()), bytes.size(), state);
  }
  int get_integer(const std::uint32_t* references, std::size_t count) override {
    // The extra element keeps data() non-null when count is 0. The values are discarded, as only
    // the status is of interest.
    std::vector<fmi2Integer> values(count + 1);
    return api_.get_integer(component_, references, count, values.data());
  }

 private:
  // A copy of the table, because the one in instantiate_fmi2 is a local that ends with that
  // function.
  Fmi2Api api_;
  std::unique_ptr<Fmi2Environment> environment_;
  fmi2Component component_;
};

}  // namespace

// Returns null if the component refuses to instantiate. What it logged by then stays in the
// caller's log, which must be valid during this call.
std::unique_ptr<FmuInstance> instantiate_fmi2(const FmuBinary& binary, const ModelDescription& description,
                                              const std::string& token, const std::string& name, bool logging_on,
                                              std::vector<LogEntry>* log) {
  static_cast<void>(description);
  const Fmi2Api api(binary);
  auto environment = std::make_unique<Fmi2Environment>();
  environment->orphan_log = log;
  // The component gets the C allocator for its memory. The null entry is the step-finished
  // callback, so no asynchronous steps are supported.
  environment->callbacks.emplace(fmi2CallbackFunctions{logger, std::calloc, std::free, nullptr, environment.get()});
  // The token is passed as the GUID. No resource location is given, and the component is asked to
  // stay invisible.
  fmi2Component component = api.instantiate(name.c_str(), fmi2CoSimulation, token.c_str(), nullptr,
                                            &*environment->callbacks, fmi2False, logging_on ? fmi2True : fmi2False);
  if (component == nullptr) return nullptr;
  // From here the instance frees the component; the failure path above has none to free, and the
  // environment goes with its unique_ptr.
  return std::make_unique<Fmi2Instance>(api, std::move(environment), component);
}

}  // namespace quorvane::fmu_import

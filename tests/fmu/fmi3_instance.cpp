// FMI 3.0 Co-Simulation: the importer's side.
#include <stdexcept>

#include "fmi3_declarations.h"
#include "fmu_instance.h"

namespace quorvane::fmu_import {
namespace {

struct Fmi3Api {
  explicit Fmi3Api(const FmuBinary& binary)
      : instantiate(binary.function<fmi3InstantiateCoSimulationTYPE>("fmi3InstantiateCoSimulation")),
        free_instance(binary.function<fmi3FreeInstanceTYPE>("fmi3FreeInstance")),
        set_debug_logging(binary.function<fmi3SetDebugLoggingTYPE>("fmi3SetDebugLogging")),
        enter_initialization(binary.function<fmi3EnterInitializationModeTYPE>("fmi3EnterInitializationMode")),
        exit_initialization(binary.function<fmi3ExitInitializationModeTYPE>("fmi3ExitInitializationMode")),
        terminate(binary.function<fmi3TerminateTYPE>("fmi3Terminate")),
        reset(binary.function<fmi3ResetTYPE>("fmi3Reset")),
        get_float64(binary.function<fmi3GetFloat64TYPE>("fmi3GetFloat64")),
        set_float64(binary.function<fmi3SetFloat64TYPE>("fmi3SetFloat64")),
        get_int32(binary.function<fmi3GetInt32TYPE>("fmi3GetInt32")),
        do_step(binary.function<fmi3DoStepTYPE>("fmi3DoStep")),
        get_state(binary.function<fmi3GetFMUStateTYPE>("fmi3GetFMUState")),
        set_state(binary.function<fmi3SetFMUStateTYPE>("fmi3SetFMUState")),
        free_state(binary.function<fmi3FreeFMUStateTYPE>("fmi3FreeFMUState")),
        serialized_size(binary.function<fmi3SerializedFMUStateSizeTYPE>("fmi3SerializedFMUStateSize")),
        serialize(binary.function<fmi3SerializeFMUStateTYPE>("fmi3SerializeFMUState")),
        deserialize(binary.function<fmi3DeserializeFMUStateTYPE>("fmi3DeserializeFMUState")) {}
  fmi3InstantiateCoSimulationTYPE* instantiate;
  fmi3FreeInstanceTYPE* free_instance;
  fmi3SetDebugLoggingTYPE* set_debug_logging;
  fmi3EnterInitializationModeTYPE* enter_initialization;
  fmi3ExitInitializationModeTYPE* exit_initialization;
  fmi3TerminateTYPE* terminate;
  fmi3ResetTYPE* reset;
  fmi3GetFloat64TYPE* get_float64;
  fmi3SetFloat64TYPE* set_float64;
  fmi3GetInt32TYPE* get_int32;
  fmi3DoStepTYPE* do_step;
  fmi3GetFMUStateTYPE* get_state;
  fmi3SetFMUStateTYPE* set_state;
  fmi3FreeFMUStateTYPE* free_state;
  fmi3SerializedFMUStateSizeTYPE* serialized_size;
  fmi3SerializeFMUStateTYPE* serialize;
  fmi3DeserializeFMUStateTYPE* deserialize;
};

// Handed to the FMU as an opaque pointer at instantiation, so it must keep its address and outlive
// the FMU's instance. The log function is passed separately, so no callback struct is kept here.
struct Fmi3Environment {
  FmuInstance* instance = nullptr;
  std::vector<LogEntry>* orphan_log = nullptr;  // before there is an instance
};

// The message arrives fully formatted in FMI 3.0, so there are no arguments to expand and no
// length limit applies here.
void log_message(fmi3InstanceEnvironment environment, fmi3Status status, fmi3String category, fmi3String message) {
  auto* where = static_cast<Fmi3Environment*>(environment);
  // Messages sent during instantiation find no instance yet and go to the caller's log. There a
  // null category or message becomes an empty string, because a std::string must not be built from
  // a null pointer.
  if (where->instance != nullptr) {
    where->instance->add_log(static_cast<int>(status), category, message);
  } else if (where->orphan_log != nullptr) {
    where->orphan_log->push_back(
        {static_cast<int>(status), category == nullptr ? "" : category, message == nullptr ? "" : message});
  }
}

// Owns the FMU's instance and its environment. The order of calls is left to the caller, as the
// methods forward without tracking the state.
class Fmi3Instance final : public FmuInstance {
 public:
  Fmi3Instance(const Fmi3Api& api, std::unique_ptr<Fmi3Environment> environment, fmi3Instance instance)
      : api_(api), environment_(std::move(environment)), instance_(instance) {
    // Switches logging from the caller's log to this object. The constructor parameter is already
    // empty after the move, so the member is used.
    environment_->instance = this;
  }
  // Frees the FMU's instance while environment_ is still alive, since members are destroyed only
  // after this body; a message logged during the call still has a valid target.
  ~Fmi3Instance() override { api_.free_instance(instance_); }

  void* handle() const override { return instance_; }
  int set_debug_logging(bool on, const std::vector<const char*>& categories) override {
    return api_.set_debug_logging(instance_, on, categories.size(), categories.data());
  }
  // The start time goes straight into this call, with no separate experiment setup as in FMI 2.0.
  // Tolerance and stop time are marked as undefined, so their 0.0 values carry no meaning.
  int enter_initialization(double start_time) override {
    return api_.enter_initialization(instance_, fmi3False, 0.0, start_time, fmi3False, 0.0);
  }
  int exit_initialization() override { return api_.exit_initialization(instance_); }
  int set_reals(const std::uint32_t* references, std::size_t count, const double* values) override {
    // The count appears twice because FMI 3.0 separates the number of references from the number
    // of values, which differ for arrays. Here each reference stands for one scalar.
    return api_.set_float64(instance_, references, count, values, count);
  }
  int get_reals(const std::uint32_t* references, std::size_t count, double* values) override {
    return api_.get_float64(instance_, references, count, values, count);
  }
  int do_step(double current_time, double step_size) override { return do_step_on(instance_, current_time, step_size); }
  // Takes the handle from the caller, so a step can be tried on one other than this object's own;
  // do_step passes its own and gets the same checks.
  int do_step_on(void* handle, double current_time, double step_size) override {
    // The outputs start at the values a completed step must not leave behind, so an FMU that
    // returns OK without writing them is caught by the check below.
    fmi3Boolean event_handling_needed = fmi3True, terminate_simulation = fmi3True, early_return = fmi3True;
    fmi3Float64 last_successful_time = -1.0;
    const int status = api_.do_step(handle, current_time, step_size, fmi3True, &event_handling_needed,
                                    &terminate_simulation, &early_return, &last_successful_time);
    // Applies only to an OK status; other statuses are returned without looking at the outputs.
    // The time is compared exactly: a step of 0.5 from 0.25 must report 0.75, with no tolerance
    // for rounding.
    if (status == fmi3OK && (event_handling_needed || terminate_simulation || early_return ||
                             last_successful_time != current_time + step_size)) {
      throw std::runtime_error("fmi3DoStep went through but reported an event, an end or an early return");
    }
    return status;
  }
  int terminate() override { return api_.terminate(instance_); }
  int reset() override { return api_.reset(instance_); }
  int get_state(void** state) override { return api_.get_state(instance_, state); }
  int set_state(void* state) override { return api_.set_state(instance_, state); }
  int free_state(void** state) override { return api_.free_state(instance_, state); }
  // Two calls are needed, as the size is known only to the FMU. A failed size query returns before
  // bytes is touched.
  int serialize(void* state, std::vector<unsigned char>& bytes) override {
    std::size_t size = 0;
    const int status = api_.serialized_size(instance_, state, &size);
    if (status != fmi3OK) return status;
    bytes.assign(size, 0);
    return api_.serialize(instance_, state, bytes.data(), bytes.size());
  }
  // On success the FMU stores a state handle in *state; it is released through free_state, not by
  // this method.
  int deserialize(const std::vector<unsigned char>& bytes, void** state) override {
    return api_.deserialize(instance_, bytes.data(), bytes.size(), state);
  }
  int get_integer(const std::uint32_t* references, std::size_t count) override {
    // One element more than asked for, so that a count of 0 still passes a non-null pointer. The
    // results are dropped and the caller sees the status alone.
    std::vector<fmi3Int32> values(count + 1);
    return api_.get_int32(instance_, references, count, values.data(), count);
  }

 private:
  // Held by value, so the wrapper does not depend on the local table it was built from.
  Fmi3Api api_;
  std::unique_ptr<Fmi3Environment> environment_;
  fmi3Instance instance_;
};

}  // namespace

// Gives null when the FMU creates no instance; the environment is then released on return, and
// messages logged so far remain in the caller's log.
std::unique_ptr<FmuInstance> instantiate_fmi3(const FmuBinary& binary, const ModelDescription& description,
                                              const std::string& token, const std::string& name, bool logging_on,
                                              std::vector<LogEntry>* log) {
  static_cast<void>(description);
  const Fmi3Api api(binary);
  auto environment = std::make_unique<Fmi3Environment>();
  environment->orphan_log = log;
  // Event mode and early return are both declined and no intermediate update callback is given,
  // which is why do_step_on can treat an event or early return on an OK step as an error.
  fmi3Instance instance = api.instantiate(name.c_str(), token.c_str(), nullptr, fmi3False, logging_on, fmi3False,
                                          fmi3False, nullptr, 0, environment.get(), log_message, nullptr);
  if (instance == nullptr) return nullptr;
  // Ownership passes to the wrapper here. The environment is moved, not copied, so the address
  // given to the FMU above remains the right one.
  return std::make_unique<Fmi3Instance>(api, std::move(environment), instance);
}

}  // namespace quorvane::fmu_import

// The FMI 3.0 Co-Simulation interface of the controller: each instance owns a
// ControllerInstance. The functions of the other interface types are there,
// as FMI 3.0 lists them, and refuse.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "export.h"
#include "fmi3_declarations.h"
#include "instance.h"

#ifndef QUORVANE_FMI3_INSTANTIATION_TOKEN
#  error "QUORVANE_FMI3_INSTANTIATION_TOKEN must name the model description's instantiation token"
#endif

using quorvane::fmu::ControllerInstance;
using quorvane::fmu::InstanceRecord;
using quorvane::fmu::Status;

namespace {

// Stored in a live Instance and cleared by fmi3FreeInstance. Its value differs from kStateMark and
// from the FMI 2.0 marks, so handles of the wrong kind or the other interface do not match.
constexpr std::uint32_t kInstanceMark = 0x46334351u;  // checked on every call
// Marks a SavedState from its allocation in fmi3GetFMUState or fmi3DeserializeFMUState until
// fmi3FreeFMUState.
constexpr std::uint32_t kStateMark = 0x53334351u;

// What an fmi3Instance handle points to. fmi3InstantiateCoSimulation is the one function that
// creates it; the other calls reach core through instance_of or core_of, and core's messages
// return to the importer through emit. It holds no allocator, as FMI 3.0 passes none and the C
// heap is used, and no start time, as that arrives together with the call that needs it.
struct Instance {
  std::uint32_t mark;
  fmi3LogMessageCallback log_message;
  fmi3InstanceEnvironment environment;
  // An owned copy from malloc, because the caller's string need not outlive the instantiation
  // call. core is built with this pointer, so it is freed after core is destroyed.
  char* name;
  // Lives inside memory from calloc, so its constructor and destructor are called by hand.
  ControllerInstance core;
};

// What an fmi3FMUState handle points to: a copy of the core's record that later steps do not
// touch. The importer holds it until fmi3FreeFMUState.
struct SavedState {
  std::uint32_t mark;
  InstanceRecord record;
};

// Handles the four enumerators without a default label, so the compiler can point out a new one
// that has no mapping.
fmi3Status to_fmi3(Status status) {
  switch (status) {
    case Status::ok:
      return fmi3OK;
    case Status::warning:
      return fmi3Warning;
    case Status::discard:
      return fmi3Discard;
    case Status::error:
      return fmi3Error;
  }
  // A value outside the enumerators counts as an error, so it cannot pass for success.
  return fmi3Error;
}

// The log sink given to core. Unlike the FMI 2.0 logger, this callback takes a finished text and
// no format, so the message is passed directly, and the instance name is not among its arguments.
void emit(void* context, Status status, const char* category, const char* message) {
  const auto* instance = static_cast<const Instance*>(context);
  if (instance->log_message != nullptr)
    instance->log_message(instance->environment, to_fmi3(status), category, message);
}

// The handle is an untyped pointer, so the mark is what tells an instance from another object.
// Null is tested before the mark is read.
Instance* instance_of(fmi3Instance handle) {
  auto* instance = static_cast<Instance*>(handle);
  return instance != nullptr && instance->mark == kInstanceMark ? instance : nullptr;
}

// For calls that need the core alone. It keeps the null of instance_of as null, so one test in the
// caller covers a missing and a foreign handle.
ControllerInstance* core_of(fmi3Instance handle) {
  Instance* instance = instance_of(handle);
  return instance == nullptr ? nullptr : &instance->core;
}

// Used both for bad arguments and for functions the FMU does not offer. It returns fmi3Error in
// either case; without a valid instance there is no callback to reach, so the error comes back
// without a message.
fmi3Status refuse(fmi3Instance handle, const char* call, const char* reason) {
  ControllerInstance* core = core_of(handle);
  // The core takes a printf format, so the reason is passed as an argument and a percent sign in
  // it is printed as it stands.
  if (core != nullptr) core->refuse(call, "%s", reason);
  return fmi3Error;
}

// Gives null for a null handle as well as a foreign one, so the functions that accept a null state
// test for it before calling this.
SavedState* saved_state_of(fmi3FMUState state) {
  auto* saved = static_cast<SavedState*>(state);
  return saved != nullptr && saved->mark == kStateMark ? saved : nullptr;
}

// Serves the instantiation functions, which fail before there is an instance for emit to read. The
// callback and environment are therefore passed in from the call's own arguments.
void log_instantiation_error(fmi3LogMessageCallback log_message, fmi3InstanceEnvironment environment, const char* call,
                             const char* reason) {
  if (log_message == nullptr) return;
  // The callback takes no format arguments, so the text is put together here. snprintf cuts a
  // longer text to 299 characters and still terminates it.
  char message[300];
  std::snprintf(message, sizeof message, "%s: %s", call, reason);
  log_message(environment, fmi3Error, "logStatusError", message);
}

}  // namespace

// Every function FMI 3.0 lists, exported.
#define QUORVANE_FMI3_FUNCTION(name) QUORVANE_FMI_EXPORT name##TYPE name;
// One line such as this expands to an exported declaration, fmi3GetVersionTYPE fmi3GetVersion,
// through the function type of that name. The definitions below do not repeat the export, so a
// function left off this list would be defined without it.
QUORVANE_FMI3_FUNCTION(fmi3GetVersion)
QUORVANE_FMI3_FUNCTION(fmi3SetDebugLogging)
QUORVANE_FMI3_FUNCTION(fmi3InstantiateModelExchange)
QUORVANE_FMI3_FUNCTION(fmi3InstantiateCoSimulation)
QUORVANE_FMI3_FUNCTION(fmi3InstantiateScheduledExecution)
QUORVANE_FMI3_FUNCTION(fmi3FreeInstance)
QUORVANE_FMI3_FUNCTION(fmi3EnterInitializationMode)
QUORVANE_FMI3_FUNCTION(fmi3ExitInitializationMode)
QUORVANE_FMI3_FUNCTION(fmi3EnterEventMode)
QUORVANE_FMI3_FUNCTION(fmi3Terminate)
QUORVANE_FMI3_FUNCTION(fmi3Reset)
QUORVANE_FMI3_FUNCTION(fmi3GetFloat32)
QUORVANE_FMI3_FUNCTION(fmi3GetFloat64)
QUORVANE_FMI3_FUNCTION(fmi3GetInt8)
QUORVANE_FMI3_FUNCTION(fmi3GetUInt8)
QUORVANE_FMI3_FUNCTION(fmi3GetInt16)
QUORVANE_FMI3_FUNCTION(fmi3GetUInt16)
QUORVANE_FMI3_FUNCTION(fmi3GetInt32)
QUORVANE_FMI3_FUNCTION(fmi3GetUInt32)
QUORVANE_FMI3_FUNCTION(fmi3GetInt64)
QUORVANE_FMI3_FUNCTION(fmi3GetUInt64)
QUORVANE_FMI3_FUNCTION(fmi3GetBoolean)
QUORVANE_FMI3_FUNCTION(fmi3GetString)
QUORVANE_FMI3_FUNCTION(fmi3GetBinary)
QUORVANE_FMI3_FUNCTION(fmi3GetClock)
QUORVANE_FMI3_FUNCTION(fmi3SetFloat32)
QUORVANE_FMI3_FUNCTION(fmi3SetFloat64)
QUORVANE_FMI3_FUNCTION(fmi3SetInt8)
QUORVANE_FMI3_FUNCTION(fmi3SetUInt8)
QUORVANE_FMI3_FUNCTION(fmi3SetInt16)
QUORVANE_FMI3_FUNCTION(fmi3SetUInt16)
QUORVANE_FMI3_FUNCTION(fmi3SetInt32)
QUORVANE_FMI3_FUNCTION(fmi3SetUInt32)
QUORVANE_FMI3_FUNCTION(fmi3SetInt64)
QUORVANE_FMI3_FUNCTION(fmi3SetUInt64)
QUORVANE_FMI3_FUNCTION(fmi3SetBoolean)
QUORVANE_FMI3_FUNCTION(fmi3SetString)
QUORVANE_FMI3_FUNCTION(fmi3SetBinary)
QUORVANE_FMI3_FUNCTION(fmi3SetClock)
QUORVANE_FMI3_FUNCTION(fmi3GetNumberOfVariableDependencies)
QUORVANE_FMI3_FUNCTION(fmi3GetVariableDependencies)
QUORVANE_FMI3_FUNCTION(fmi3GetFMUState)
QUORVANE_FMI3_FUNCTION(fmi3SetFMUState)
QUORVANE_FMI3_FUNCTION(fmi3FreeFMUState)
QUORVANE_FMI3_FUNCTION(fmi3SerializedFMUStateSize)
QUORVANE_FMI3_FUNCTION(fmi3SerializeFMUState)
QUORVANE_FMI3_FUNCTION(fmi3DeserializeFMUState)
QUORVANE_FMI3_FUNCTION(fmi3GetDirectionalDerivative)
QUORVANE_FMI3_FUNCTION(fmi3GetAdjointDerivative)
QUORVANE_FMI3_FUNCTION(fmi3EnterConfigurationMode)
QUORVANE_FMI3_FUNCTION(fmi3ExitConfigurationMode)
QUORVANE_FMI3_FUNCTION(fmi3GetIntervalDecimal)
QUORVANE_FMI3_FUNCTION(fmi3GetIntervalFraction)
QUORVANE_FMI3_FUNCTION(fmi3GetShiftDecimal)
QUORVANE_FMI3_FUNCTION(fmi3GetShiftFraction)
QUORVANE_FMI3_FUNCTION(fmi3SetIntervalDecimal)
QUORVANE_FMI3_FUNCTION(fmi3SetIntervalFraction)
QUORVANE_FMI3_FUNCTION(fmi3SetShiftDecimal)
QUORVANE_FMI3_FUNCTION(fmi3SetShiftFraction)
QUORVANE_FMI3_FUNCTION(fmi3EvaluateDiscreteStates)
QUORVANE_FMI3_FUNCTION(fmi3UpdateDiscreteStates)
QUORVANE_FMI3_FUNCTION(fmi3EnterContinuousTimeMode)
QUORVANE_FMI3_FUNCTION(fmi3CompletedIntegratorStep)
QUORVANE_FMI3_FUNCTION(fmi3SetTime)
QUORVANE_FMI3_FUNCTION(fmi3SetContinuousStates)
QUORVANE_FMI3_FUNCTION(fmi3GetContinuousStateDerivatives)
QUORVANE_FMI3_FUNCTION(fmi3GetEventIndicators)
QUORVANE_FMI3_FUNCTION(fmi3GetContinuousStates)
QUORVANE_FMI3_FUNCTION(fmi3GetNominalsOfContinuousStates)
QUORVANE_FMI3_FUNCTION(fmi3GetNumberOfEventIndicators)
QUORVANE_FMI3_FUNCTION(fmi3GetNumberOfContinuousStates)
QUORVANE_FMI3_FUNCTION(fmi3EnterStepMode)
QUORVANE_FMI3_FUNCTION(fmi3GetOutputDerivatives)
QUORVANE_FMI3_FUNCTION(fmi3DoStep)
QUORVANE_FMI3_FUNCTION(fmi3ActivateModelPartition)
#undef QUORVANE_FMI3_FUNCTION

const char* fmi3GetVersion(void) { return fmi3Version; }

fmi3Status fmi3SetDebugLogging(fmi3Instance instance, fmi3Boolean loggingOn, size_t nCategories,
                               const fmi3String categories[]) {
  ControllerInstance* core = core_of(instance);
  // loggingOn goes through unchanged, whereas the FMI 2.0 function first has to turn an integer
  // into a bool.
  return core == nullptr ? fmi3Error : to_fmi3(core->set_debug_logging(loggingOn, nCategories, categories));
}

fmi3Instance fmi3InstantiateModelExchange(fmi3String instanceName, fmi3String instantiationToken,
                                          fmi3String resourcePath, fmi3Boolean visible, fmi3Boolean loggingOn,
                                          fmi3InstanceEnvironment instanceEnvironment,
                                          fmi3LogMessageCallback logMessage) {
  static_cast<void>(instanceName);
  static_cast<void>(instantiationToken);
  static_cast<void>(resourcePath);
  static_cast<void>(visible);
  static_cast<void>(loggingOn);
  // The arguments are not checked: no name or token could make this call succeed, so the reason
  // given is the interface type.
  log_instantiation_error(logMessage, instanceEnvironment, "fmi3InstantiateModelExchange",
                          "this FMU is for co-simulation only");
  return nullptr;
}

fmi3Instance fmi3InstantiateScheduledExecution(fmi3String instanceName, fmi3String instantiationToken,
                                               fmi3String resourcePath, fmi3Boolean visible, fmi3Boolean loggingOn,
                                               fmi3InstanceEnvironment instanceEnvironment,
                                               fmi3LogMessageCallback logMessage, fmi3ClockUpdateCallback clockUpdate,
                                               fmi3LockPreemptionCallback lockPreemption,
                                               fmi3UnlockPreemptionCallback unlockPreemption) {
  static_cast<void>(instanceName);
  static_cast<void>(instantiationToken);
  static_cast<void>(resourcePath);
  static_cast<void>(visible);
  static_cast<void>(loggingOn);
  static_cast<void>(clockUpdate);
  static_cast<void>(lockPreemption);
  static_cast<void>(unlockPreemption);
  // Refused in the same way as model exchange. The clock and preemption callbacks are neither kept
  // nor called.
  log_instantiation_error(logMessage, instanceEnvironment, "fmi3InstantiateScheduledExecution",
                          "this FMU is for co-simulation only");
  return nullptr;
}

fmi3Instance fmi3InstantiateCoSimulation(fmi3String instanceName, fmi3String instantiationToken,
                                         fmi3String resourcePath, fmi3Boolean visible, fmi3Boolean loggingOn,
                                         fmi3Boolean eventModeUsed, fmi3Boolean earlyReturnAllowed,
                                         const fmi3ValueReference requiredIntermediateVariables[],
                                         size_t nRequiredIntermediateVariables,
                                         fmi3InstanceEnvironment instanceEnvironment, fmi3LogMessageCallback logMessage,
                                         fmi3IntermediateUpdateCallback intermediateUpdate) {
  static_cast<void>(resourcePath);  // the FMU reads no resources
  static_cast<void>(visible);
  static_cast<void>(earlyReturnAllowed);  // a step never returns early
  static_cast<void>(requiredIntermediateVariables);
  static_cast<void>(intermediateUpdate);
  // Used in the error messages and in the final log line, so the name is spelled once.
  const char* const call = "fmi3InstantiateCoSimulation";
  // The null test has to come first, since the second half reads the first character. "" is
  // refused like null.
  if (instanceName == nullptr || instanceName[0] == '\0') {
    log_instantiation_error(logMessage, instanceEnvironment, call, "the instance name must not be empty");
    return nullptr;
  }
  // Compared character by character, so the token must be the very text from the model
  // description. The macro is joined into the message as a literal and must therefore be defined
  // with its quotes.
  if (instantiationToken == nullptr || std::strcmp(instantiationToken, QUORVANE_FMI3_INSTANTIATION_TOKEN) != 0) {
    log_instantiation_error(logMessage, instanceEnvironment, call,
                            "the instantiation token is not this FMU's (" QUORVANE_FMI3_INSTANTIATION_TOKEN
                            "): another model description?");
    return nullptr;
  }
  // Refused at once and not ignored: an importer that expects event mode would go on to call
  // fmi3EnterEventMode and fmi3EnterStepMode, which fail here.
  if (eventModeUsed) {
    log_instantiation_error(logMessage, instanceEnvironment, call, "the FMU has no event mode (hasEventMode is false)");
    return nullptr;
  }
  // An empty list is accepted, and intermediateUpdate may then be given or null, because it is not
  // called.
  if (nRequiredIntermediateVariables != 0) {
    log_instantiation_error(logMessage, instanceEnvironment, call, "the FMU has no intermediate variables");
    return nullptr;
  }
  // One more than the length, for the terminating zero: "pump" takes 4 + 1 = 5 bytes.
  const std::size_t name_size = std::strlen(instanceName) + 1;
  // Raw zeroed memory; core inside it is not an object until the placement new below.
  auto* instance = static_cast<Instance*>(std::calloc(1, sizeof(Instance)));
  auto* name = static_cast<char*>(std::malloc(name_size));
  // One test covers both allocations. free accepts null, so the block that did succeed is released
  // without asking which one it was.
  if (instance == nullptr || name == nullptr) {
    std::free(instance);
    std::free(name);
    log_instantiation_error(logMessage, instanceEnvironment, call, "out of memory");
    return nullptr;
  }
  std::memcpy(name, instanceName, name_size);
  // The mark, callback, environment and name are in place before core is constructed, so emit can
  // serve a message from the constructor on.
  instance->mark = kInstanceMark;
  instance->log_message = logMessage;
  instance->environment = instanceEnvironment;
  instance->name = name;
  // The context is the address of this Instance, which emit casts back. The block therefore has to
  // stay where it is until fmi3FreeInstance.
  new (&instance->core) ControllerInstance(name, {emit, instance}, loggingOn);
  instance->core.log(quorvane::fmu::kLogCalls, Status::ok, "%s: instance \"%s\"", call, name);
  // From here the importer owns the handle and gives it back through fmi3FreeInstance.
  return instance;
}

void fmi3FreeInstance(fmi3Instance handle) {
  Instance* instance = instance_of(handle);
  // A null or foreign handle is ignored, as the function has no status to report it with.
  if (instance == nullptr) return;
  // Has to precede the destructor, as it still uses core and, through emit, the callback.
  instance->core.log(quorvane::fmu::kLogCalls, Status::ok, "fmi3FreeInstance");
  // free runs no destructor, so whatever core holds has to be released here, and before the name
  // it was given goes away.
  instance->core.~ControllerInstance();
  // From this point the block no longer passes instance_of.
  instance->mark = 0;
  // Freed before the instance, because the pointer to the name is stored inside it.
  std::free(instance->name);
  std::free(instance);
}

fmi3Status fmi3EnterInitializationMode(fmi3Instance instance, fmi3Boolean toleranceDefined, fmi3Float64 tolerance,
                                       fmi3Float64 startTime, fmi3Boolean stopTimeDefined, fmi3Float64 stopTime) {
  static_cast<void>(toleranceDefined);  // no integrator: the controller is discrete
  static_cast<void>(tolerance);
  static_cast<void>(stopTimeDefined);
  static_cast<void>(stopTime);
  ControllerInstance* core = core_of(instance);
  // The start time goes straight to the core. In FMI 2.0 the same value takes two calls,
  // fmi2SetupExperiment and fmi2EnterInitializationMode.
  return core == nullptr ? fmi3Error : to_fmi3(core->enter_initialization("fmi3EnterInitializationMode", startTime));
}

fmi3Status fmi3ExitInitializationMode(fmi3Instance instance) {
  ControllerInstance* core = core_of(instance);
  // Whether the call fits the current phase is for the core to decide; its status is passed on,
  // not replaced.
  return core == nullptr ? fmi3Error : to_fmi3(core->exit_initialization("fmi3ExitInitializationMode"));
}

fmi3Status fmi3Terminate(fmi3Instance instance) {
  ControllerInstance* core = core_of(instance);
  return core == nullptr ? fmi3Error : to_fmi3(core->terminate("fmi3Terminate"));
}

fmi3Status fmi3Reset(fmi3Instance instance) {
  ControllerInstance* core = core_of(instance);
  // Nothing outside core needs resetting: the mark, callback, environment and name stay valid for
  // the next run.
  return core == nullptr ? fmi3Error : to_fmi3(core->reset("fmi3Reset"));
}

fmi3Status fmi3GetFloat64(fmi3Instance instance, const fmi3ValueReference valueReferences[], size_t nValueReferences,
                          fmi3Float64 values[], size_t nValues) {
  ControllerInstance* core = core_of(instance);
  if (core == nullptr) return fmi3Error;
  // FMI 3.0 counts values apart from references because a variable may be an array. Here 3
  // references need exactly 3 values; 3 references with 4 values are refused before the core
  // touches either array.
  if (nValues != nValueReferences)
    return refuse(instance, "fmi3GetFloat64", "every variable is a scalar: nValues must be nValueReferences");
  // After the check one count is enough for the core: values[i] belongs to valueReferences[i].
  return to_fmi3(core->get_float64("fmi3GetFloat64", valueReferences, nValueReferences, values));
}

fmi3Status fmi3SetFloat64(fmi3Instance instance, const fmi3ValueReference valueReferences[], size_t nValueReferences,
                          const fmi3Float64 values[], size_t nValues) {
  ControllerInstance* core = core_of(instance);
  if (core == nullptr) return fmi3Error;
  // Checked before the core is called, so a call with a wrong count sets no variable at all.
  if (nValues != nValueReferences)
    return refuse(instance, "fmi3SetFloat64", "every variable is a scalar: nValues must be nValueReferences");
  return to_fmi3(core->set_float64("fmi3SetFloat64", valueReferences, nValueReferences, values));
}

// Types the FMU has no variable of.
#define QUORVANE_FMI3_OTHER_TYPE(type)                                                                                 \
  fmi3Status fmi3Get##type(fmi3Instance instance, const fmi3ValueReference valueReferences[], size_t nValueReferences, \
                           fmi3##type values[], size_t nValues) {                                                      \
    static_cast<void>(values);                                                                                         \
    static_cast<void>(nValues);                                                                                        \
    ControllerInstance* core = core_of(instance);                                                                      \
    return core == nullptr                                                                                             \
               ? fmi3Error                                                                                             \
               : to_fmi3(core->refuse_other_type("fmi3Get" #type, #type, valueReferences, nValueReferences));          \
  }                                                                                                                    \
  fmi3Status fmi3Set##type(fmi3Instance instance, const fmi3ValueReference valueReferences[], size_t nValueReferences, \
                           const fmi3##type values[], size_t nValues) {                                                \
    static_cast<void>(values);                                                                                         \
    static_cast<void>(nValues);                                                                                        \
    ControllerInstance* core = core_of(instance);                                                                      \
    return core == nullptr                                                                                             \
               ? fmi3Error                                                                                             \
               : to_fmi3(core->refuse_other_type("fmi3Set" #type, #type, valueReferences, nValueReferences));          \
  }
// Defines a getter and a setter by pasting the type into the names: Float32 gives fmi3GetFloat32
// and fmi3SetFloat32. The eleven types make 22 functions. Float64 is not in the list because it
// has real definitions above; Binary and Clock follow by hand because their parameters differ.
QUORVANE_FMI3_OTHER_TYPE(Float32)
QUORVANE_FMI3_OTHER_TYPE(Int8)
QUORVANE_FMI3_OTHER_TYPE(UInt8)
QUORVANE_FMI3_OTHER_TYPE(Int16)
QUORVANE_FMI3_OTHER_TYPE(UInt16)
QUORVANE_FMI3_OTHER_TYPE(Int32)
QUORVANE_FMI3_OTHER_TYPE(UInt32)
QUORVANE_FMI3_OTHER_TYPE(Int64)
QUORVANE_FMI3_OTHER_TYPE(UInt64)
QUORVANE_FMI3_OTHER_TYPE(Boolean)
QUORVANE_FMI3_OTHER_TYPE(String)
#undef QUORVANE_FMI3_OTHER_TYPE

fmi3Status fmi3GetBinary(fmi3Instance instance, const fmi3ValueReference valueReferences[], size_t nValueReferences,
                         size_t valueSizes[], fmi3Binary values[], size_t nValues) {
  // The extra valueSizes parameter keeps this function out of the macro above. The sizes and
  // values stay unwritten, so the caller must not read them after the call.
  static_cast<void>(valueSizes);
  static_cast<void>(values);
  static_cast<void>(nValues);
  ControllerInstance* core = core_of(instance);
  return core == nullptr
             ? fmi3Error
             : to_fmi3(core->refuse_other_type("fmi3GetBinary", "Binary", valueReferences, nValueReferences));
}

fmi3Status fmi3SetBinary(fmi3Instance instance, const fmi3ValueReference valueReferences[], size_t nValueReferences,
                         const size_t valueSizes[], const fmi3Binary values[], size_t nValues) {
  // The counts are not compared as in fmi3SetFloat64, since no value is going to be taken over.
  static_cast<void>(valueSizes);
  static_cast<void>(values);
  static_cast<void>(nValues);
  ControllerInstance* core = core_of(instance);
  return core == nullptr
             ? fmi3Error
             : to_fmi3(core->refuse_other_type("fmi3SetBinary", "Binary", valueReferences, nValueReferences));
}

fmi3Status fmi3GetClock(fmi3Instance instance, const fmi3ValueReference valueReferences[], size_t nValueReferences,
                        fmi3Clock values[]) {
  // Clock functions have no nValues parameter, so the macro does not fit them. The references
  // still go to the core, which produces both the message and the status.
  static_cast<void>(values);
  ControllerInstance* core = core_of(instance);
  return core == nullptr ? fmi3Error
                         : to_fmi3(core->refuse_other_type("fmi3GetClock", "Clock", valueReferences, nValueReferences));
}

fmi3Status fmi3SetClock(fmi3Instance instance, const fmi3ValueReference valueReferences[], size_t nValueReferences,
                        const fmi3Clock values[]) {
  // The clock values are not read; the answer depends on the core and the references alone.
  static_cast<void>(values);
  ControllerInstance* core = core_of(instance);
  return core == nullptr ? fmi3Error
                         : to_fmi3(core->refuse_other_type("fmi3SetClock", "Clock", valueReferences, nValueReferences));
}

fmi3Status fmi3GetNumberOfVariableDependencies(fmi3Instance instance, fmi3ValueReference valueReference,
                                               size_t* nDependencies) {
  // The instance is used for this check and for logging. The answer itself comes from the variable
  // table, which is the same for all instances.
  if (core_of(instance) == nullptr) return fmi3Error;
  const quorvane::fmu::VariableRow* row = quorvane::fmu::find_variable(valueReference);
  // An unknown reference and a known one that is not an output get the same refusal. The null test
  // must stay first, since row is read after it.
  if (row == nullptr || row->causality != quorvane::fmu::Causality::output) {
    return refuse(instance, "fmi3GetNumberOfVariableDependencies", "not the value reference of an output");
  }
  // Tested after the reference, so a call with both mistakes reports the reference.
  if (nDependencies == nullptr) return refuse(instance, "fmi3GetNumberOfVariableDependencies", "null count pointer");
  *nDependencies = 0;  // no output changes before the next step: no feedthrough
  return fmi3OK;
}

fmi3Status fmi3GetVariableDependencies(fmi3Instance instance, fmi3ValueReference dependent,
                                       size_t elementIndicesOfDependent[], fmi3ValueReference independents[],
                                       size_t elementIndicesOfIndependents[], fmi3DependencyKind dependencyKinds[],
                                       size_t nDependencies) {
  static_cast<void>(elementIndicesOfDependent);
  static_cast<void>(independents);
  static_cast<void>(elementIndicesOfIndependents);
  static_cast<void>(dependencyKinds);
  // Needed before the lookup because success is possible below, and a null or foreign instance
  // must not get fmi3OK.
  if (core_of(instance) == nullptr) return fmi3Error;
  const quorvane::fmu::VariableRow* row = quorvane::fmu::find_variable(dependent);
  if (row == nullptr || row->causality != quorvane::fmu::Causality::output) {
    return refuse(instance, "fmi3GetVariableDependencies", "not the value reference of an output");
  }
  // Has to agree with the count of 0 from fmi3GetNumberOfVariableDependencies. An importer that
  // passes that count on succeeds, and its four arrays are not touched, so they may be null.
  if (nDependencies != 0) return refuse(instance, "fmi3GetVariableDependencies", "an output has no dependencies");
  return fmi3OK;
}

fmi3Status fmi3GetFMUState(fmi3Instance instance, fmi3FMUState* FMUState) {
  ControllerInstance* core = core_of(instance);
  if (core == nullptr) return fmi3Error;
  if (FMUState == nullptr) return refuse(instance, "fmi3GetFMUState", "null state pointer");
  // Ends up as the block to fill, either the caller's own state or a new one. The caller's pointer
  // is set at the end, so a refusal leaves it as it was.
  SavedState* saved = nullptr;
  if (*FMUState != nullptr) {
    saved = saved_state_of(*FMUState);
    // Filling an unknown block would overwrite memory of unknown size and use, so it is refused
    // instead.
    if (saved == nullptr) return refuse(instance, "fmi3GetFMUState", "the state to update is not one of this FMU's");
  } else {
    // From the C heap, to match the std::free in fmi3FreeFMUState.
    saved = static_cast<SavedState*>(std::calloc(1, sizeof(SavedState)));
    if (saved == nullptr) return refuse(instance, "fmi3GetFMUState", "out of memory");
    // Set for a new block only; a reused one has just proved that it carries the mark.
    saved->mark = kStateMark;
  }
  core->log(quorvane::fmu::kLogCalls, Status::ok, "fmi3GetFMUState");
  // Replaces the whole record, so nothing of an earlier save remains in a reused state.
  saved->record = core->record();
  *FMUState = saved;
  return fmi3OK;
}

fmi3Status fmi3SetFMUState(fmi3Instance instance, fmi3FMUState FMUState) {
  ControllerInstance* core = core_of(instance);
  if (core == nullptr) return fmi3Error;
  const SavedState* saved = saved_state_of(FMUState);
  // A null state is refused too: unlike saving and freeing, restoring has no use for one.
  if (saved == nullptr) return refuse(instance, "fmi3SetFMUState", "not a state of this FMU");
  core->log(quorvane::fmu::kLogCalls, Status::ok, "fmi3SetFMUState");
  // The saved state stays as it is, so an importer can return to the same point several times, for
  // example to retry a step with a smaller size.
  core->restore(saved->record);
  return fmi3OK;
}

fmi3Status fmi3FreeFMUState(fmi3Instance instance, fmi3FMUState* FMUState) {
  // The instance is not needed to free the memory, but without this check a call with a foreign
  // handle could still succeed.
  if (core_of(instance) == nullptr) return fmi3Error;
  if (FMUState == nullptr) return refuse(instance, "fmi3FreeFMUState", "null state pointer");
  // Nothing to free counts as success, which also makes a second call harmless once the first has
  // nulled the pointer.
  if (*FMUState == nullptr) return fmi3OK;
  SavedState* saved = saved_state_of(*FMUState);
  if (saved == nullptr) return refuse(instance, "fmi3FreeFMUState", "not a state of this FMU");
  // Cleared while the block is still allocated; afterwards it must not be written.
  saved->mark = 0;
  std::free(saved);
  *FMUState = nullptr;
  return fmi3OK;
}

fmi3Status fmi3SerializedFMUStateSize(fmi3Instance instance, fmi3FMUState FMUState, size_t* size) {
  if (core_of(instance) == nullptr) return fmi3Error;
  // The state is validated although the size does not depend on it, so the importer learns of a
  // wrong handle before it allocates a buffer.
  if (saved_state_of(FMUState) == nullptr)
    return refuse(instance, "fmi3SerializedFMUStateSize", "not a state of this FMU");
  if (size == nullptr) return refuse(instance, "fmi3SerializedFMUStateSize", "null size pointer");
  *size = quorvane::fmu::kSerializedStateSize;
  return fmi3OK;
}

fmi3Status fmi3SerializeFMUState(fmi3Instance instance, fmi3FMUState FMUState, fmi3Byte serializedState[],
                                 size_t size) {
  if (core_of(instance) == nullptr) return fmi3Error;
  const SavedState* saved = saved_state_of(FMUState);
  if (saved == nullptr) return refuse(instance, "fmi3SerializeFMUState", "not a state of this FMU");
  // Equality is required, not just enough room, so the caller has to pass on the size it got from
  // fmi3SerializedFMUStateSize.
  if (serializedState == nullptr || size != quorvane::fmu::kSerializedStateSize) {
    return refuse(instance, "fmi3SerializeFMUState", "the buffer must be fmi3SerializedFMUStateSize bytes");
  }
  // No cast is needed here, whereas the FMI 2.0 byte type has to be converted to unsigned char
  // first.
  quorvane::fmu::serialize_record(saved->record, serializedState);
  return fmi3OK;
}

fmi3Status fmi3DeserializeFMUState(fmi3Instance instance, const fmi3Byte serializedState[], size_t size,
                                   fmi3FMUState* FMUState) {
  if (core_of(instance) == nullptr) return fmi3Error;
  if (FMUState == nullptr) return refuse(instance, "fmi3DeserializeFMUState", "null state pointer");
  // A scratch copy. A reused state is overwritten only after size, mark and checksum have been
  // accepted and the target is known to be valid.
  InstanceRecord record;
  if (!quorvane::fmu::deserialize_record(serializedState, size, record)) {
    return refuse(instance, "fmi3DeserializeFMUState", "not a state this FMU serialised (size, mark or checksum)");
  }
  SavedState* saved = nullptr;
  if (*FMUState != nullptr) {
    saved = saved_state_of(*FMUState);
    if (saved == nullptr)
      return refuse(instance, "fmi3DeserializeFMUState", "the state to update is not one of this FMU's");
  } else {
    // Allocated after decoding, so the refusal of bad bytes has no block to release.
    saved = static_cast<SavedState*>(std::calloc(1, sizeof(SavedState)));
    if (saved == nullptr) return refuse(instance, "fmi3DeserializeFMUState", "out of memory");
    saved->mark = kStateMark;
  }
  // The new state is independent of the byte buffer, which the caller may reuse or free. The
  // instance itself does not change until fmi3SetFMUState.
  saved->record = record;
  *FMUState = saved;
  return fmi3OK;
}

fmi3Status fmi3DoStep(fmi3Instance instance, fmi3Float64 currentCommunicationPoint, fmi3Float64 communicationStepSize,
                      fmi3Boolean noSetFMUStatePriorToCurrentPoint, fmi3Boolean* eventHandlingNeeded,
                      fmi3Boolean* terminateSimulation, fmi3Boolean* earlyReturn, fmi3Float64* lastSuccessfulTime) {
  static_cast<void>(noSetFMUStatePriorToCurrentPoint);  // states are copies: nothing to let go of
  ControllerInstance* core = core_of(instance);
  if (core == nullptr) return fmi3Error;
  // Tested before the step is made. Found afterwards, a null pointer would return an error
  // although the core had already moved on in time.
  if (eventHandlingNeeded == nullptr || terminateSimulation == nullptr || earlyReturn == nullptr ||
      lastSuccessfulTime == nullptr) {
    return refuse(instance, "fmi3DoStep", "null result pointer");
  }
  // Kept in a variable because the last result depends on it. The four results are written
  // whatever the status is. For a step of 0.5 from 2.0, lastSuccessfulTime is the time in the
  // core's record when the status is ok, and otherwise 2.0, the point the step started from.
  const Status status = core->do_step("fmi3DoStep", currentCommunicationPoint, communicationStepSize);
  *eventHandlingNeeded = fmi3False;
  *terminateSimulation = fmi3False;
  *earlyReturn = fmi3False;
  *lastSuccessfulTime = status == Status::ok ? core->record().time : currentCommunicationPoint;
  return to_fmi3(status);
}

// What the FMU does not offer: refused with the reason (unnamed parameters are not read).
namespace {
// Shared by the event mode functions below. fmi3InstantiateCoSimulation spells out the same text,
// so a change of wording concerns both places.
constexpr const char* kNoEventMode = "the FMU has no event mode (hasEventMode is false)";
// Also given for the scheduled execution function below, since the text names what the FMU is and
// not what was asked for. The two refusing instantiation functions carry their own copy.
constexpr const char* kNoModelExchange = "this FMU is for co-simulation only";
// Covers the interval and shift functions. Reading or setting a clock's value goes through
// refuse_other_type instead, which also gets the references.
constexpr const char* kNoClocks = "the FMU has no clocks";
}  // namespace

// Like the functions that follow, it relies on refuse to check the instance, so a null handle
// returns fmi3Error and logs nothing.
fmi3Status fmi3EnterEventMode(fmi3Instance instance) { return refuse(instance, "fmi3EnterEventMode", kNoEventMode); }
// Step mode is the way back from event mode, so without the one there is no use for the other.
fmi3Status fmi3EnterStepMode(fmi3Instance instance) { return refuse(instance, "fmi3EnterStepMode", kNoEventMode); }
fmi3Status fmi3UpdateDiscreteStates(fmi3Instance instance, fmi3Boolean*, fmi3Boolean*, fmi3Boolean*, fmi3Boolean*,
                                    fmi3Boolean*, fmi3Float64*) {
  // None of the flags or the next event time is written. An importer that loops until no update is
  // needed must stop on the status, not on the flags.
  return refuse(instance, "fmi3UpdateDiscreteStates", kNoEventMode);
}
fmi3Status fmi3EvaluateDiscreteStates(fmi3Instance instance) {
  return refuse(instance, "fmi3EvaluateDiscreteStates", "providesEvaluateDiscreteStates is false");
}
fmi3Status fmi3EnterConfigurationMode(fmi3Instance instance) {
  // Configuration mode exists for changing structural parameters, so the reason names those and
  // not the mode.
  return refuse(instance, "fmi3EnterConfigurationMode", "the FMU has no structural parameters");
}
fmi3Status fmi3ExitConfigurationMode(fmi3Instance instance) {
  return refuse(instance, "fmi3ExitConfigurationMode", "the FMU has no structural parameters");
}
fmi3Status fmi3GetDirectionalDerivative(fmi3Instance instance, const fmi3ValueReference[], size_t,
                                        const fmi3ValueReference[], size_t, const fmi3Float64[], size_t, fmi3Float64[],
                                        size_t) {
  // The reason names the capability flag of the model description that an importer can test before
  // it calls.
  return refuse(instance, "fmi3GetDirectionalDerivative", "providesDirectionalDerivatives is false");
}
fmi3Status fmi3GetAdjointDerivative(fmi3Instance instance, const fmi3ValueReference[], size_t,
                                    const fmi3ValueReference[], size_t, const fmi3Float64[], size_t, fmi3Float64[],
                                    size_t) {
  return refuse(instance, "fmi3GetAdjointDerivative", "providesAdjointDerivatives is false");
}
fmi3Status fmi3GetOutputDerivatives(fmi3Instance instance, const fmi3ValueReference[], size_t, const fmi3Int32[],
                                    fmi3Float64[], size_t) {
  // An order of 0 means that the outputs' values are available but not their derivatives.
  return refuse(instance, "fmi3GetOutputDerivatives", "maxOutputDerivativeOrder is 0");
}
fmi3Status fmi3GetIntervalDecimal(fmi3Instance instance, const fmi3ValueReference[], size_t, fmi3Float64[],
                                  fmi3IntervalQualifier[]) {
  // The interval and its qualifier are left as the caller had them.
  return refuse(instance, "fmi3GetIntervalDecimal", kNoClocks);
}
fmi3Status fmi3GetIntervalFraction(fmi3Instance instance, const fmi3ValueReference[], size_t, fmi3UInt64[],
                                   fmi3UInt64[], fmi3IntervalQualifier[]) {
  return refuse(instance, "fmi3GetIntervalFraction", kNoClocks);
}
fmi3Status fmi3GetShiftDecimal(fmi3Instance instance, const fmi3ValueReference[], size_t, fmi3Float64[]) {
  return refuse(instance, "fmi3GetShiftDecimal", kNoClocks);
}
fmi3Status fmi3GetShiftFraction(fmi3Instance instance, const fmi3ValueReference[], size_t, fmi3UInt64[], fmi3UInt64[]) {
  return refuse(instance, "fmi3GetShiftFraction", kNoClocks);
}
fmi3Status fmi3SetIntervalDecimal(fmi3Instance instance, const fmi3ValueReference[], size_t, const fmi3Float64[]) {
  // Refused even for a count of 0, as refuse does not look at the arguments.
  return refuse(instance, "fmi3SetIntervalDecimal", kNoClocks);
}
fmi3Status fmi3SetIntervalFraction(fmi3Instance instance, const fmi3ValueReference[], size_t, const fmi3UInt64[],
                                   const fmi3UInt64[]) {
  return refuse(instance, "fmi3SetIntervalFraction", kNoClocks);
}
fmi3Status fmi3SetShiftDecimal(fmi3Instance instance, const fmi3ValueReference[], size_t, const fmi3Float64[]) {
  return refuse(instance, "fmi3SetShiftDecimal", kNoClocks);
}
fmi3Status fmi3SetShiftFraction(fmi3Instance instance, const fmi3ValueReference[], size_t, const fmi3UInt64[],
                                const fmi3UInt64[]) {
  return refuse(instance, "fmi3SetShiftFraction", kNoClocks);
}
fmi3Status fmi3ActivateModelPartition(fmi3Instance instance, fmi3ValueReference, fmi3Float64) {
  // Partitions belong to scheduled execution, an instance of which cannot be created here.
  return refuse(instance, "fmi3ActivateModelPartition", kNoModelExchange);
}
fmi3Status fmi3EnterContinuousTimeMode(fmi3Instance instance) {
  return refuse(instance, "fmi3EnterContinuousTimeMode", kNoModelExchange);
}
fmi3Status fmi3CompletedIntegratorStep(fmi3Instance instance, fmi3Boolean, fmi3Boolean*, fmi3Boolean*) {
  return refuse(instance, "fmi3CompletedIntegratorStep", kNoModelExchange);
}
// Time moves through fmi3DoStep; this setter does not reach the core's time.
fmi3Status fmi3SetTime(fmi3Instance instance, fmi3Float64) { return refuse(instance, "fmi3SetTime", kNoModelExchange); }
fmi3Status fmi3SetContinuousStates(fmi3Instance instance, const fmi3Float64[], size_t) {
  // The states are not taken over. To put the instance back to an earlier point, the importer uses
  // fmi3SetFMUState.
  return refuse(instance, "fmi3SetContinuousStates", kNoModelExchange);
}
fmi3Status fmi3GetContinuousStateDerivatives(fmi3Instance instance, fmi3Float64[], size_t) {
  return refuse(instance, "fmi3GetContinuousStateDerivatives", kNoModelExchange);
}
fmi3Status fmi3GetEventIndicators(fmi3Instance instance, fmi3Float64[], size_t) {
  return refuse(instance, "fmi3GetEventIndicators", kNoModelExchange);
}
fmi3Status fmi3GetContinuousStates(fmi3Instance instance, fmi3Float64[], size_t) {
  return refuse(instance, "fmi3GetContinuousStates", kNoModelExchange);
}
fmi3Status fmi3GetNominalsOfContinuousStates(fmi3Instance instance, fmi3Float64[], size_t) {
  return refuse(instance, "fmi3GetNominalsOfContinuousStates", kNoModelExchange);
}
fmi3Status fmi3GetNumberOfEventIndicators(fmi3Instance instance, size_t*) {
  // The count is not set to 0, so the caller's variable keeps its old value and must not be used
  // as a size after the error.
  return refuse(instance, "fmi3GetNumberOfEventIndicators", kNoModelExchange);
}
fmi3Status fmi3GetNumberOfContinuousStates(fmi3Instance instance, size_t*) {
  // An error and not a count of 0, in contrast to fmi3GetNumberOfVariableDependencies, where 0 is
  // a real answer for an output.
  return refuse(instance, "fmi3GetNumberOfContinuousStates", kNoModelExchange);
}

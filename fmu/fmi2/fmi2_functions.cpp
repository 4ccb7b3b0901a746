// The FMI 2.0 Co-Simulation interface of the controller: each component owns
// a ControllerInstance; memory comes from the master's allocator.
#include <cstdint>
#include <cstring>
#include <new>

#include "export.h"
#include "fmi2_declarations.h"
#include "instance.h"

#ifndef QUORVANE_FMI2_GUID
#  error "QUORVANE_FMI2_GUID must name the model description's guid"
#endif

using quorvane::fmu::ControllerInstance;
using quorvane::fmu::InstanceRecord;
using quorvane::fmu::Status;

namespace {

// Stored in a live Component and cleared when it is freed. It differs from kStateMark and from the
// marks of the FMI 3.0 interface, so a state or an FMI 3.0 instance passed as a component does not
// match.
constexpr std::uint32_t kComponentMark = 0x46324351u;  // checked on every call
// Written when fmi2GetFMUstate or fmi2DeSerializeFMUstate allocates a SavedState, and zeroed by
// fmi2FreeFMUstate.
constexpr std::uint32_t kStateMark = 0x53324351u;

// What an fmi2Component handle points to. fmi2Instantiate fills the plain fields and then builds
// core in place; later calls get from the handle to core through component_of or core_of, and
// core's messages go back to the master through emit. The callbacks are copied out of the master's
// struct, which is not read again after instantiation.
struct Component {
  std::uint32_t mark;
  fmi2CallbackLogger logger;
  fmi2CallbackAllocateMemory allocate_memory;
  // Releases the name, the component itself and saved states, so it has to be the partner of
  // allocate_memory.
  fmi2CallbackFreeMemory free_memory;
  fmi2ComponentEnvironment environment;
  // FMI 2.0 gives the start time in fmi2SetupExperiment, one call before the core needs it, so it
  // waits here. It is 0.0 until then and again after fmi2Reset.
  double start_time;
  // An owned copy of the instance name. core is built with this pointer and emit passes it to the
  // logger, so it must outlive core.
  char* name;
  // Built by placement new and ended by an explicit destructor call, because the memory comes from
  // a C callback that runs neither.
  ControllerInstance core;
};

// What an fmi2FMUstate handle points to: a copy of the core's record behind a mark, so the
// instance can step on without changing it.
struct SavedState {
  std::uint32_t mark;
  InstanceRecord record;
};

// There is no default label, so the compiler can warn when Status gains an enumerator that is not
// mapped here.
fmi2Status to_fmi2(Status status) {
  switch (status) {
    case Status::ok:
      return fmi2OK;
    case Status::warning:
      return fmi2Warning;
    case Status::discard:
      return fmi2Discard;
    case Status::error:
      return fmi2Error;
  }
  // Reached only by a value outside the four enumerators above; it counts as an error.
  return fmi2Error;
}

// The log sink given to core, with the component as its context. Without a logger the message is
// dropped.
void emit(void* context, Status status, const char* category, const char* message) {
  const auto* component = static_cast<const Component*>(context);
  if (component->logger != nullptr) {
    // The FMI 2.0 logger takes a printf format, so the message goes in as the argument of "%s".
    // Used as the format itself, a text such as "50%s" would make the logger read an argument that
    // is not there.
    component->logger(component->environment, component->name, to_fmi2(status), category, "%s", message);
  }
}

// Null is tested before the mark is read. The callers turn a null result into fmi2Error, except
// fmi2FreeInstance, which has no status to return.
Component* component_of(fmi2Component c) {
  auto* component = static_cast<Component*>(c);
  return component != nullptr && component->mark == kComponentMark ? component : nullptr;
}

// The instance's core, or null (nothing to log to) for a null or foreign component.
ControllerInstance* core_of(fmi2Component c) {
  Component* component = component_of(c);
  return component == nullptr ? nullptr : &component->core;
}

// The common way out for a call that cannot be served: the core logs the reason under the call's
// name, and the result is fmi2Error whatever the core returns. It checks the component itself, so
// callers that do nothing else need no check of their own.
fmi2Status refuse(fmi2Component c, const char* call, const char* reason) {
  ControllerInstance* core = core_of(c);
  if (core != nullptr) core->refuse(call, "%s", reason);
  return fmi2Error;
}

// Reports a failure while there is no component yet, so it calls the master's logger directly and
// not through emit. The struct and its logger may both be null here, because the check of the
// callbacks reports through this function too.
void log_instantiation_error(const fmi2CallbackFunctions* functions, fmi2String name, const char* reason) {
  if (functions != nullptr && functions->logger != nullptr) {
    functions->logger(functions->componentEnvironment, name == nullptr ? "" : name, fmi2Error, "logStatusError",
                      "fmi2Instantiate: %s", reason);
  }
}

// A null state and a foreign one both give null. Where a null state has a meaning of its own, as
// in fmi2GetFMUstate and fmi2FreeFMUstate, the caller tests for it first.
SavedState* saved_state_of(fmi2FMUstate state) {
  auto* saved = static_cast<SavedState*>(state);
  return saved != nullptr && saved->mark == kStateMark ? saved : nullptr;
}

}  // namespace

// The TYPE names are function types, so these lines declare functions. The definitions below do
// not repeat QUORVANE_FMI_EXPORT, so a new interface function needs a line here as well.
QUORVANE_FMI_EXPORT fmi2GetTypesPlatformTYPE fmi2GetTypesPlatform;
QUORVANE_FMI_EXPORT fmi2GetVersionTYPE fmi2GetVersion;
QUORVANE_FMI_EXPORT fmi2SetDebugLoggingTYPE fmi2SetDebugLogging;
QUORVANE_FMI_EXPORT fmi2InstantiateTYPE fmi2Instantiate;
QUORVANE_FMI_EXPORT fmi2FreeInstanceTYPE fmi2FreeInstance;
QUORVANE_FMI_EXPORT fmi2SetupExperimentTYPE fmi2SetupExperiment;
QUORVANE_FMI_EXPORT fmi2EnterInitializationModeTYPE fmi2EnterInitializationMode;
QUORVANE_FMI_EXPORT fmi2ExitInitializationModeTYPE fmi2ExitInitializationMode;
QUORVANE_FMI_EXPORT fmi2TerminateTYPE fmi2Terminate;
QUORVANE_FMI_EXPORT fmi2ResetTYPE fmi2Reset;
QUORVANE_FMI_EXPORT fmi2GetRealTYPE fmi2GetReal;
QUORVANE_FMI_EXPORT fmi2GetIntegerTYPE fmi2GetInteger;
QUORVANE_FMI_EXPORT fmi2GetBooleanTYPE fmi2GetBoolean;
QUORVANE_FMI_EXPORT fmi2GetStringTYPE fmi2GetString;
QUORVANE_FMI_EXPORT fmi2SetRealTYPE fmi2SetReal;
QUORVANE_FMI_EXPORT fmi2SetIntegerTYPE fmi2SetInteger;
QUORVANE_FMI_EXPORT fmi2SetBooleanTYPE fmi2SetBoolean;
QUORVANE_FMI_EXPORT fmi2SetStringTYPE fmi2SetString;
QUORVANE_FMI_EXPORT fmi2GetFMUstateTYPE fmi2GetFMUstate;
QUORVANE_FMI_EXPORT fmi2SetFMUstateTYPE fmi2SetFMUstate;
QUORVANE_FMI_EXPORT fmi2FreeFMUstateTYPE fmi2FreeFMUstate;
QUORVANE_FMI_EXPORT fmi2SerializedFMUstateSizeTYPE fmi2SerializedFMUstateSize;
QUORVANE_FMI_EXPORT fmi2SerializeFMUstateTYPE fmi2SerializeFMUstate;
QUORVANE_FMI_EXPORT fmi2DeSerializeFMUstateTYPE fmi2DeSerializeFMUstate;
QUORVANE_FMI_EXPORT fmi2GetDirectionalDerivativeTYPE fmi2GetDirectionalDerivative;
QUORVANE_FMI_EXPORT fmi2SetRealInputDerivativesTYPE fmi2SetRealInputDerivatives;
QUORVANE_FMI_EXPORT fmi2GetRealOutputDerivativesTYPE fmi2GetRealOutputDerivatives;
QUORVANE_FMI_EXPORT fmi2DoStepTYPE fmi2DoStep;
QUORVANE_FMI_EXPORT fmi2CancelStepTYPE fmi2CancelStep;
QUORVANE_FMI_EXPORT fmi2GetStatusTYPE fmi2GetStatus;
QUORVANE_FMI_EXPORT fmi2GetRealStatusTYPE fmi2GetRealStatus;
QUORVANE_FMI_EXPORT fmi2GetIntegerStatusTYPE fmi2GetIntegerStatus;
QUORVANE_FMI_EXPORT fmi2GetBooleanStatusTYPE fmi2GetBooleanStatus;
QUORVANE_FMI_EXPORT fmi2GetStringStatusTYPE fmi2GetStringStatus;

const char* fmi2GetTypesPlatform(void) { return fmi2TypesPlatform; }
const char* fmi2GetVersion(void) { return fmi2Version; }

fmi2Status fmi2SetDebugLogging(fmi2Component c, fmi2Boolean loggingOn, size_t nCategories,
                               const fmi2String categories[]) {
  ControllerInstance* core = core_of(c);
  if (core == nullptr) return fmi2Error;
  // fmi2Boolean is an integer, so the comparison makes 2 as well as 1 count as true.
  return to_fmi2(core->set_debug_logging(loggingOn != fmi2False, nCategories, categories));
}

// The arguments are checked before anything is allocated, so those refusals have nothing to
// release. Failure gives null; on success the master owns the component until fmi2FreeInstance.
fmi2Component fmi2Instantiate(fmi2String instanceName, fmi2Type fmuType, fmi2String fmuGUID,
                              fmi2String fmuResourceLocation, const fmi2CallbackFunctions* functions,
                              fmi2Boolean visible, fmi2Boolean loggingOn) {
  static_cast<void>(fmuResourceLocation);  // the FMU reads no resources
  static_cast<void>(visible);
  // Comes first because the code below reads functions and calls both memory callbacks without
  // testing them again.
  if (functions == nullptr || functions->allocateMemory == nullptr || functions->freeMemory == nullptr) {
    log_instantiation_error(functions, instanceName, "the memory callbacks are required");
    return nullptr;
  }
  if (instanceName == nullptr || instanceName[0] == '\0') {
    log_instantiation_error(functions, instanceName, "the instance name must not be empty");
    return nullptr;
  }
  if (fmuType != fmi2CoSimulation) {
    log_instantiation_error(functions, instanceName, "this FMU is for co-simulation only");
    return nullptr;
  }
  // The match is exact, so a difference in case or a lost brace refuses the instance. The message
  // joins the macro to its neighbours as adjacent literals, so QUORVANE_FMI2_GUID must be defined
  // with its quotes.
  if (fmuGUID == nullptr || std::strcmp(fmuGUID, QUORVANE_FMI2_GUID) != 0) {
    log_instantiation_error(functions, instanceName,
                            "the guid is not this FMU's (" QUORVANE_FMI2_GUID "): another model description?");
    return nullptr;
  }
  // Counts the terminating zero: "ctl" needs 3 + 1 = 4 bytes, and the memcpy below copies it
  // along.
  const std::size_t name_size = std::strlen(instanceName) + 1;
  // The callback takes a count and a size, as calloc does.
  void* memory = functions->allocateMemory(1, sizeof(Component));
  auto* name = static_cast<char*>(functions->allocateMemory(name_size, 1));
  // Both blocks are requested before either is tested, so one may exist when the other failed and
  // has to go back. The master's callback is not called with null.
  if (memory == nullptr || name == nullptr) {
    if (memory != nullptr) functions->freeMemory(memory);
    if (name != nullptr) functions->freeMemory(name);
    log_instantiation_error(functions, instanceName, "out of memory");
    return nullptr;
  }
  std::memcpy(name, instanceName, name_size);
  auto* component = static_cast<Component*>(memory);
  // These fields are set before core is constructed, because emit reads the logger, environment
  // and name as soon as core logs.
  component->mark = kComponentMark;
  component->logger = functions->logger;
  component->allocate_memory = functions->allocateMemory;
  component->free_memory = functions->freeMemory;
  component->environment = functions->componentEnvironment;
  component->start_time = 0.0;
  component->name = name;
  // The component's own address becomes the log context, so a Component must not be moved or
  // copied to another place.
  new (&component->core) ControllerInstance(name, {emit, component}, loggingOn != fmi2False);
  component->core.log(quorvane::fmu::kLogCalls, Status::ok, "fmi2Instantiate: instance \"%s\"", name);
  return component;
}

void fmi2FreeInstance(fmi2Component c) {
  Component* component = component_of(c);
  if (component == nullptr) return;
  // Logged first, while core, the name and the logger are still there for emit.
  component->core.log(quorvane::fmu::kLogCalls, Status::ok, "fmi2FreeInstance");
  // Goes before the name is released, since core was given that pointer.
  component->core.~ControllerInstance();
  component->mark = 0;
  const fmi2CallbackFreeMemory free_memory = component->free_memory;
  // The name goes first, because its pointer is read out of the component.
  free_memory(component->name);
  free_memory(component);
}

fmi2Status fmi2SetupExperiment(fmi2Component c, fmi2Boolean toleranceDefined, fmi2Real tolerance, fmi2Real startTime,
                               fmi2Boolean stopTimeDefined, fmi2Real stopTime) {
  static_cast<void>(toleranceDefined);  // no integrator: the controller is discrete
  static_cast<void>(tolerance);
  static_cast<void>(stopTimeDefined);
  static_cast<void>(stopTime);
  Component* component = component_of(c);
  if (component == nullptr) return fmi2Error;
  // Entering initialization uses up the start time, so it is accepted only before that. A status
  // other than ok becomes fmi2Error here and does not pass through to_fmi2.
  if (component->core.require_phase("fmi2SetupExperiment", quorvane::fmu::Phase::instantiated) != Status::ok) {
    return fmi2Error;
  }
  // A start time of 5.0 kept here is what fmi2EnterInitializationMode passes on; without this call
  // it passes 0.0.
  component->start_time = startTime;
  return fmi2OK;
}

fmi2Status fmi2EnterInitializationMode(fmi2Component c) {
  Component* component = component_of(c);
  if (component == nullptr) return fmi2Error;
  return to_fmi2(component->core.enter_initialization("fmi2EnterInitializationMode", component->start_time));
}

fmi2Status fmi2ExitInitializationMode(fmi2Component c) {
  ControllerInstance* core = core_of(c);
  // The function's name goes along as text because the core also serves the FMI 3.0 interface and
  // cannot know which call it is in.
  return core == nullptr ? fmi2Error : to_fmi2(core->exit_initialization("fmi2ExitInitializationMode"));
}

fmi2Status fmi2Terminate(fmi2Component c) {
  ControllerInstance* core = core_of(c);
  return core == nullptr ? fmi2Error : to_fmi2(core->terminate("fmi2Terminate"));
}

fmi2Status fmi2Reset(fmi2Component c) {
  Component* component = component_of(c);
  if (component == nullptr) return fmi2Error;
  // Without this, a second run that skips fmi2SetupExperiment would start at the first run's time.
  // It happens whatever status the core's reset returns.
  component->start_time = 0.0;
  return to_fmi2(component->core.reset("fmi2Reset"));
}

fmi2Status fmi2GetReal(fmi2Component c, const fmi2ValueReference vr[], size_t nvr, fmi2Real value[]) {
  // The references go to the core as they are, without conversion, so the element sizes must
  // agree.
  static_assert(sizeof(fmi2ValueReference) == sizeof(std::uint32_t), "value references are 32 bits");
  ControllerInstance* core = core_of(c);
  return core == nullptr ? fmi2Error : to_fmi2(core->get_float64("fmi2GetReal", vr, nvr, value));
}

fmi2Status fmi2SetReal(fmi2Component c, const fmi2ValueReference vr[], size_t nvr, const fmi2Real value[]) {
  ControllerInstance* core = core_of(c);
  return core == nullptr ? fmi2Error : to_fmi2(core->set_float64("fmi2SetReal", vr, nvr, value));
}

// Defines a getter or setter for a type without variables. #function turns the name into text for
// the core's message, such as "fmi2GetInteger". The value array stays unnamed and untouched, and
// the core decides the status from the references and their count.
#define QUORVANE_FMI2_OTHER_TYPE(function, value_type, type_name)                                         \
  fmi2Status function(fmi2Component c, const fmi2ValueReference vr[], size_t nvr, value_type) {           \
    ControllerInstance* core = core_of(c);                                                                \
    return core == nullptr ? fmi2Error : to_fmi2(core->refuse_other_type(#function, type_name, vr, nvr)); \
  }
QUORVANE_FMI2_OTHER_TYPE(fmi2GetInteger, fmi2Integer[], "an Integer")
QUORVANE_FMI2_OTHER_TYPE(fmi2GetBoolean, fmi2Boolean[], "a Boolean")
QUORVANE_FMI2_OTHER_TYPE(fmi2GetString, fmi2String[], "a String")
QUORVANE_FMI2_OTHER_TYPE(fmi2SetInteger, const fmi2Integer[], "an Integer")
QUORVANE_FMI2_OTHER_TYPE(fmi2SetBoolean, const fmi2Boolean[], "a Boolean")
QUORVANE_FMI2_OTHER_TYPE(fmi2SetString, const fmi2String[], "a String")
#undef QUORVANE_FMI2_OTHER_TYPE

fmi2Status fmi2GetFMUstate(fmi2Component c, fmi2FMUstate* FMUstate) {
  Component* component = component_of(c);
  if (component == nullptr) return fmi2Error;
  if (FMUstate == nullptr) return refuse(c, "fmi2GetFMUstate", "null state pointer");
  SavedState* saved = nullptr;
  if (*FMUstate != nullptr) {
    // An existing state is filled again in place, so saving repeatedly into one handle allocates
    // once.
    saved = saved_state_of(*FMUstate);
    if (saved == nullptr) return refuse(c, "fmi2GetFMUstate", "the state to update is not one of this FMU's");
  } else {
    // Taken from the master's allocator because fmi2FreeFMUstate gives it back through
    // free_memory. On failure the caller's pointer is still null.
    saved = static_cast<SavedState*>(component->allocate_memory(1, sizeof(SavedState)));
    if (saved == nullptr) return refuse(c, "fmi2GetFMUstate", "out of memory");
    saved->mark = kStateMark;
  }
  component->core.log(quorvane::fmu::kLogCalls, Status::ok, "fmi2GetFMUstate");
  saved->record = component->core.record();
  *FMUstate = saved;
  return fmi2OK;
}

fmi2Status fmi2SetFMUstate(fmi2Component c, fmi2FMUstate FMUstate) {
  Component* component = component_of(c);
  if (component == nullptr) return fmi2Error;
  const SavedState* saved = saved_state_of(FMUstate);
  if (saved == nullptr) return refuse(c, "fmi2SetFMUstate", "not a state of this FMU");
  component->core.log(quorvane::fmu::kLogCalls, Status::ok, "fmi2SetFMUstate");
  // The state is only read, so it can be restored again later and still has to be freed by the
  // master.
  component->core.restore(saved->record);
  return fmi2OK;
}

fmi2Status fmi2FreeFMUstate(fmi2Component c, fmi2FMUstate* FMUstate) {
  Component* component = component_of(c);
  if (component == nullptr) return fmi2Error;
  if (FMUstate == nullptr) return refuse(c, "fmi2FreeFMUstate", "null state pointer");
  // Freeing nothing succeeds. As the pointer is nulled below, a second call with the same variable
  // ends here.
  if (*FMUstate == nullptr) return fmi2OK;
  SavedState* saved = saved_state_of(*FMUstate);
  if (saved == nullptr) return refuse(c, "fmi2FreeFMUstate", "not a state of this FMU");
  saved->mark = 0;
  component->free_memory(saved);
  *FMUstate = nullptr;
  return fmi2OK;
}

fmi2Status fmi2SerializedFMUstateSize(fmi2Component c, fmi2FMUstate FMUstate, size_t* size) {
  if (core_of(c) == nullptr) return fmi2Error;
  // The size is one constant for all states, yet a wrong handle is refused here already.
  if (saved_state_of(FMUstate) == nullptr) return refuse(c, "fmi2SerializedFMUstateSize", "not a state of this FMU");
  if (size == nullptr) return refuse(c, "fmi2SerializedFMUstateSize", "null size pointer");
  *size = quorvane::fmu::kSerializedStateSize;
  return fmi2OK;
}

fmi2Status fmi2SerializeFMUstate(fmi2Component c, fmi2FMUstate FMUstate, fmi2Byte serializedState[], size_t size) {
  if (core_of(c) == nullptr) return fmi2Error;
  const SavedState* saved = saved_state_of(FMUstate);
  if (saved == nullptr) return refuse(c, "fmi2SerializeFMUstate", "not a state of this FMU");
  // The size must match exactly; a larger buffer is refused too.
  if (serializedState == nullptr || size != quorvane::fmu::kSerializedStateSize) {
    return refuse(c, "fmi2SerializeFMUstate", "the buffer must be fmi2SerializedFMUstateSize bytes");
  }
  quorvane::fmu::serialize_record(saved->record, reinterpret_cast<unsigned char*>(serializedState));
  return fmi2OK;
}

fmi2Status fmi2DeSerializeFMUstate(fmi2Component c, const fmi2Byte serializedState[], size_t size,
                                   fmi2FMUstate* FMUstate) {
  Component* component = component_of(c);
  if (component == nullptr) return fmi2Error;
  if (FMUstate == nullptr) return refuse(c, "fmi2DeSerializeFMUstate", "null state pointer");
  // Decoded into a local first, so bad bytes leave an existing state unchanged and no new block
  // has to be given back.
  InstanceRecord record;
  if (!quorvane::fmu::deserialize_record(reinterpret_cast<const unsigned char*>(serializedState), size, record)) {
    return refuse(c, "fmi2DeSerializeFMUstate", "not a state this FMU serialised (size, mark or checksum)");
  }
  SavedState* saved = nullptr;
  if (*FMUstate != nullptr) {
    saved = saved_state_of(*FMUstate);
    if (saved == nullptr) return refuse(c, "fmi2DeSerializeFMUstate", "the state to update is not one of this FMU's");
  } else {
    saved = static_cast<SavedState*>(component->allocate_memory(1, sizeof(SavedState)));
    if (saved == nullptr) return refuse(c, "fmi2DeSerializeFMUstate", "out of memory");
    saved->mark = kStateMark;
  }
  saved->record = record;
  *FMUstate = saved;
  return fmi2OK;
}

fmi2Status fmi2GetDirectionalDerivative(fmi2Component c, const fmi2ValueReference vUnknown_ref[], size_t nUnknown,
                                        const fmi2ValueReference vKnown_ref[], size_t nKnown, const fmi2Real dvKnown[],
                                        fmi2Real dvUnknown[]) {
  static_cast<void>(vUnknown_ref);
  static_cast<void>(nUnknown);
  static_cast<void>(vKnown_ref);
  static_cast<void>(nKnown);
  static_cast<void>(dvKnown);
  static_cast<void>(dvUnknown);
  // dvUnknown is left unwritten, so the master must look at the status before reading it.
  return refuse(c, "fmi2GetDirectionalDerivative",
                "no directional derivatives (providesDirectionalDerivative is false)");
}

fmi2Status fmi2SetRealInputDerivatives(fmi2Component c, const fmi2ValueReference vr[], size_t nvr,
                                       const fmi2Integer order[], const fmi2Real value[]) {
  static_cast<void>(vr);
  static_cast<void>(nvr);
  static_cast<void>(order);
  static_cast<void>(value);
  return refuse(c, "fmi2SetRealInputDerivatives", "inputs are held over a step (canInterpolateInputs is false)");
}

fmi2Status fmi2GetRealOutputDerivatives(fmi2Component c, const fmi2ValueReference vr[], size_t nvr,
                                        const fmi2Integer order[], fmi2Real value[]) {
  static_cast<void>(vr);
  static_cast<void>(nvr);
  static_cast<void>(order);
  static_cast<void>(value);
  return refuse(c, "fmi2GetRealOutputDerivatives", "no output derivatives (maxOutputDerivativeOrder is 0)");
}

fmi2Status fmi2DoStep(fmi2Component c, fmi2Real currentCommunicationPoint, fmi2Real communicationStepSize,
                      fmi2Boolean noSetFMUStatePriorToCurrentPoint) {
  static_cast<void>(noSetFMUStatePriorToCurrentPoint);  // states are copies: nothing to let go of
  ControllerInstance* core = core_of(c);
  // Checking the point and the step size is left to the core. A discard comes back as fmi2Discard,
  // not as an error.
  return core == nullptr ? fmi2Error
                         : to_fmi2(core->do_step("fmi2DoStep", currentCommunicationPoint, communicationStepSize));
}

fmi2Status fmi2CancelStep(fmi2Component c) {
  return refuse(c, "fmi2CancelStep", "steps are never pending (canRunAsynchronuously is false)");
}

fmi2Status fmi2GetStatus(fmi2Component c, const fmi2StatusKind s, fmi2Status* value) {
  static_cast<void>(s);
  static_cast<void>(value);
  return refuse(c, "fmi2GetStatus", "steps are never pending: no status to ask for");
}

fmi2Status fmi2GetRealStatus(fmi2Component c, const fmi2StatusKind s, fmi2Real* value) {
  ControllerInstance* core = core_of(c);
  if (core == nullptr) return fmi2Error;
  if (s != fmi2LastSuccessfulTime)
    return refuse(c, "fmi2GetRealStatus", "only fmi2LastSuccessfulTime is a real status");
  if (value == nullptr) return refuse(c, "fmi2GetRealStatus", "null value pointer");
  *value = core->record().time;
  return fmi2OK;
}

fmi2Status fmi2GetIntegerStatus(fmi2Component c, const fmi2StatusKind s, fmi2Integer* value) {
  static_cast<void>(s);
  static_cast<void>(value);
  return refuse(c, "fmi2GetIntegerStatus", "no integer status");
}

fmi2Status fmi2GetBooleanStatus(fmi2Component c, const fmi2StatusKind s, fmi2Boolean* value) {
  if (core_of(c) == nullptr) return fmi2Error;
  if (s != fmi2Terminated) return refuse(c, "fmi2GetBooleanStatus", "only fmi2Terminated is a boolean status");
  if (value == nullptr) return refuse(c, "fmi2GetBooleanStatus", "null value pointer");
  *value = fmi2False;  // the controller never asks to end the simulation
  return fmi2OK;
}

fmi2Status fmi2GetStringStatus(fmi2Component c, const fmi2StatusKind s, fmi2String* value) {
  static_cast<void>(s);
  static_cast<void>(value);
  return refuse(c, "fmi2GetStringStatus", "no string status");
}

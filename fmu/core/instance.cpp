/*
 * Drives one controller instance through its life: instantiated, initialization, stepping,
 * terminated, with reset leading back to the start from any phase. Calls that depend on the phase
 * check it first, then their arguments, and only then touch the one InstanceRecord that holds
 * controller state, inputs, outputs, duties, tick and time. A refused call logs its reason,
 * returns Status::error and leaves that record as it was. Steps run the controller once per tick
 * on the held inputs and leave the results in the record, where reads find them. The free
 * functions at the end turn a record into checked bytes and back, without the phase or the log
 * settings.
 */
#include "instance.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <type_traits>

namespace quorvane::fmu {
namespace {

// serialize_record and deserialize_record use memcpy, which is defined only for such types; a
// std::string or std::vector member added to the record stops the build here.
static_assert(std::is_trivially_copyable<InstanceRecord>::value, "an FMU state is copied as bytes");

// Gives each phase its own bit so that a set of phases fits in one mask: stepping has the value 2,
// hence 1u << 2 = 4.
constexpr unsigned bit(Phase phase) { return 1u << static_cast<unsigned>(phase); }
// Phases in which values may be read, 2 | 4 | 8 = 14. Terminated is in the set, so the last
// results stay readable.
constexpr unsigned kAfterInstantiation = bit(Phase::initialization) | bit(Phase::stepping) | bit(Phase::terminated);
// Phases in which values may be set, 1 | 2 | 4 = 7; set_float64 narrows this further for the tick.
constexpr unsigned kBeforeTermination = bit(Phase::instantiated) | bit(Phase::initialization) | bit(Phase::stepping);

// The switch has no default, so a compiler that checks enum switches can point out a phase added
// without a text; the final return covers values outside the enum.
const char* phase_name(Phase phase) {
  switch (phase) {
    case Phase::instantiated:
      return "instantiated (before initialization)";
    case Phase::initialization:
      return "initialization mode";
    case Phase::stepping:
      return "step mode";
    case Phase::terminated:
      return "terminated";
  }
  return "unknown";
}

// Steps longer than this many ticks cannot be counted exactly in a double [calls].
constexpr double kMaxCallsPerStep = 9007199254740992.0;  // 2^53
// Absorbs the rounding of decimal step sizes: a step of 1e-4 s may miss a whole number of ticks by
// at most 1e-13 s.
constexpr double kStepTolerance = 1e-9;                  // relative, of the step size

// Starts from the member defaults (zeros and kDefaultTick) and lays the table's input start values
// over them, so the switching frequency begins at 10000 and the DC-link voltage at 400. The
// constructor and reset share it and therefore begin from the same state.
InstanceRecord load_state_record() {
  InstanceRecord record;
  for (const VariableRow& row : kVariables) {
    // Only input rows have a slot in inputs; for the time row, 0 - 10 would wrap to a huge
    // unsigned index.
    if (row.causality == Causality::input) {
      record.inputs[row.value_reference - kFirstInputReference] = row.start;
    }
  }
  return record;
}

}  // namespace

// Keeps the name as a pointer without copying the text, so the string must outlive the use of
// name(). With logging off, errors are still enabled.
ControllerInstance::ControllerInstance(const char* name, LogSink sink, bool logging_on)
    : name_(name),
      sink_(sink),
      enabled_categories_(logging_on ? kAllLogCategories : kLogError),
      record_(load_state_record()) {}

// Tests the category before formatting, so a switched-off message costs almost nothing. Text
// beyond 511 characters is cut. The category must be a single bit: a combination such as kLogError
// | kLogCalls equals no table row and would emit nothing.
void ControllerInstance::log(LogCategory category, Status status, const char* format, ...) const {
  if ((enabled_categories_ & category) == 0 || sink_.emit == nullptr) return;
  char message[512];
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(message, sizeof message, format, arguments);
  va_end(arguments);
  for (const LogCategoryRow& row : kLogCategories) {
    if (row.category == category) sink_.emit(sink_.context, status, row.name, message);
  }
}

// Builds the reason first and hands it to log as a "%s" argument, so a percent sign inside it is
// not taken for a format. The fixed return value lets callers refuse in one return statement, and
// it is the same when there is no sink.
Status ControllerInstance::refuse(const char* call, const char* format, ...) const {
  if (sink_.emit != nullptr) {
    char reason[400];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(reason, sizeof reason, format, arguments);
    va_end(arguments);
    log(kLogError, Status::error, "%s: %s", call, reason);
  }
  return Status::error;
}

// A do_step during initialization tests bit 2 against mask 4, gets 0 and is refused with the
// phase's name in the message.
Status ControllerInstance::check_phase(const char* call, unsigned allowed_phases) const {
  if ((allowed_phases & bit(phase_)) != 0) return Status::ok;
  return refuse(call, "not allowed in %s", phase_name(phase_));
}

Status ControllerInstance::require_phase(const char* call, Phase phase) const { return check_phase(call, bit(phase)); }

// Collects the named categories in a local mask first; one unknown or null name refuses the call
// with the enabled categories unchanged.
Status ControllerInstance::set_debug_logging(bool on, std::size_t count, const char* const categories[]) {
  if (count > 0 && categories == nullptr) return refuse("SetDebugLogging", "null category list");
  unsigned named = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const LogCategoryRow* found = nullptr;
    for (const LogCategoryRow& row : kLogCategories) {
      if (categories[i] != nullptr && std::strcmp(categories[i], row.name) == 0) found = &row;
    }
    if (found == nullptr) {
      return refuse("SetDebugLogging", "unknown log category \"%s\"",
                    categories[i] == nullptr ? "(null)" : categories[i]);
    }
    named |= found->category;
  }
  if (count == 0) named = kAllLogCategories;
  // Putting kLogError back last keeps errors enabled: switching all off gives (7 & ~7) | 1 = 1,
  // and switching logCalls on from there gives 5.
  enabled_categories_ = (on ? (enabled_categories_ | named) : (enabled_categories_ & ~named)) | kLogError;
  return Status::ok;
}

// The start time becomes the record's time, so a read of time before the first step returns it.
Status ControllerInstance::enter_initialization(const char* call, double start_time) {
  if (check_phase(call, bit(Phase::instantiated)) != Status::ok) return Status::error;
  if (!std::isfinite(start_time)) return refuse(call, "start time %g is not finite", start_time);
  log(kLogCalls, Status::ok, "%s: start time %.17g s", call, start_time);
  record_.time = start_time;
  phase_ = Phase::initialization;
  return Status::ok;
}

// From here on set_float64 refuses the tick, so the value logged is the one the steps use until a
// reset or restore replaces the record.
Status ControllerInstance::exit_initialization(const char* call) {
  if (check_phase(call, bit(Phase::initialization)) != Status::ok) return Status::error;
  log(kLogCalls, Status::ok, "%s: tick %.17g s", call, record_.tick);
  phase_ = Phase::stepping;
  return Status::ok;
}

Status ControllerInstance::terminate(const char* call) {
  if (check_phase(call, bit(Phase::stepping)) != Status::ok) return Status::error;
  log(kLogCalls, Status::ok, "%s", call);
  phase_ = Phase::terminated;
  return Status::ok;
}

// Accepted in any phase. Inputs and tick set earlier are lost, while the name, the sink and the
// enabled log categories survive.
Status ControllerInstance::reset(const char* call) {
  log(kLogCalls, Status::ok, "%s: back to the load state", call);
  record_ = load_state_record();
  phase_ = Phase::instantiated;
  return Status::ok;
}

// A count of zero returns before the null check, so null arrays are accepted with it. References
// are looked up one by one; at an unknown one the entries before it have already been written.
Status ControllerInstance::get_float64(const char* call, const std::uint32_t references[], std::size_t count,
                                       double values[]) const {
  if (check_phase(call, kAfterInstantiation) != Status::ok) return Status::error;
  if (count == 0) return Status::ok;
  if (references == nullptr || values == nullptr) return refuse(call, "null value reference or value array");
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint32_t reference = references[i];
    const VariableRow* row = find_variable(reference);
    if (row == nullptr) return refuse(call, "unknown value reference %u", reference);
    if (reference == kTimeReference) {
      values[i] = record_.time;
    } else if (reference == kTickReference) {
      values[i] = record_.tick;
    } else if (reference == kDuty1Reference || reference == kDuty2Reference) {
      // The two duty references are consecutive: 31 - 30 = 1 picks duty[1]. They are also outputs
      // in the table, so they must be tested before the general case, which would turn 30 into
      // slot 10 of outputs.
      values[i] = record_.duty[reference - kDuty1Reference];
    } else if (row->causality == Causality::input) {
      values[i] = record_.inputs[reference - kFirstInputReference];
    } else {
      values[i] = record_.outputs[reference - kFirstOutputReference];
    }
  }
  return Status::ok;
}

// Two passes over the same arrays: the first applies the rules for each causality, the second
// stores without any further test.
Status ControllerInstance::set_float64(const char* call, const std::uint32_t references[], std::size_t count,
                                       const double values[]) {
  if (check_phase(call, kBeforeTermination) != Status::ok) return Status::error;
  if (count == 0) return Status::ok;
  if (references == nullptr || values == nullptr) return refuse(call, "null value reference or value array");
  // Every reference is checked before any value is taken: a refused call changes nothing.
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint32_t reference = references[i];
    const VariableRow* row = find_variable(reference);
    if (row == nullptr) return refuse(call, "unknown value reference %u", reference);
    if (row->causality == Causality::parameter) {
      if (phase_ == Phase::stepping) return refuse(call, "%s is fixed after initialization", row->name);
      // The negated comparison also refuses NaN, for which values[i] > 0.0 is false. do_step
      // divides by this value.
      if (!(values[i] > 0.0) || !std::isfinite(values[i])) {
        return refuse(call, "%s must be positive and finite, not %g", row->name, values[i]);
      }
    } else if (row->causality != Causality::input) {
      return refuse(call, "%s is not an input or a parameter", row->name);
    }
  }
  for (std::size_t i = 0; i < count; ++i) {
    // The tick is the table's only parameter, so whatever else passed the first loop is an input
    // and has a slot.
    if (references[i] == kTickReference) {
      record_.tick = values[i];
    } else {
      record_.inputs[references[i] - kFirstInputReference] = values[i];
    }
  }
  return Status::ok;
}

// Works out the number of controller calls, refuses a step that is not a whole number of ticks,
// then runs the calls and stores duties and time. The checks come before the first controller
// call, so a refused step does not advance the controller.
Status ControllerInstance::do_step(const char* call, double current_time, double step_size) {
  if (check_phase(call, bit(Phase::stepping)) != Status::ok) return Status::error;
  const double tick = record_.tick;
  if (!(step_size > 0.0) || !std::isfinite(step_size)) {
    return refuse(call, "communication step size %g s must be positive and finite", step_size);
  }
  if (!std::isfinite(current_time)) return refuse(call, "communication point %g s is not finite", current_time);
  const double ratio = step_size / tick;
  // Written as a negation so that an infinite ratio is refused too; the limit also keeps the later
  // cast to uint64_t in range.
  if (!(ratio < kMaxCallsPerStep)) return refuse(call, "step %g s is too many ticks of %g s", step_size, tick);
  const double calls_exact = std::round(ratio);
  // A step of 1.3e-6 s at a 1e-6 s tick rounds to 1 call and misses by 3e-7 s, far above the
  // tolerance, so it is refused. A step of 4e-7 s rounds to 0 calls and fails the first test.
  if (!(calls_exact >= 1.0) || std::fabs(calls_exact * tick - step_size) > kStepTolerance * step_size) {
    return refuse(call, "step %.17g s is not a whole multiple of the tick %.17g s", step_size, tick);
  }
  log(kLogCalls, Status::ok, "%s: %.17g s from %.17g s, %.0f calls", call, step_size, current_time, calls_exact);
  const auto calls = static_cast<std::uint64_t>(calls_exact);
  std::uint64_t on1 = 0, on2 = 0;
  for (std::uint64_t k = 0; k < calls; ++k) {
    run_controller_step(record_.controller, tick, record_.inputs, record_.outputs);
    on1 += record_.outputs[QUORVANE_PU_OUT_PWM1] != 0.0 ? 1u : 0u;
    on2 += record_.outputs[QUORVANE_PU_OUT_PWM2] != 0.0 ? 1u : 0u;
  }
  // With the gate on in 25 of 100 calls the duty is 0.25. The divisor is at least 1 after the
  // checks above.
  record_.duty[0] = static_cast<double>(on1) / calls_exact;
  record_.duty[1] = static_cast<double>(on2) / calls_exact;
  // Time follows the communication point passed in, not a sum kept here, so rounding does not
  // build up from step to step.
  record_.time = current_time + step_size;
  return Status::ok;
}

// A nonzero count ends in an error either way, so the first reference is enough to name a variable
// in the message.
Status ControllerInstance::refuse_other_type(const char* call, const char* type, const std::uint32_t references[],
                                             std::size_t count) const {
  if (count == 0) return Status::ok;
  if (references == nullptr) return refuse(call, "null value reference array");
  const VariableRow* row = find_variable(references[0]);
  if (row == nullptr) return refuse(call, "unknown value reference %u", references[0]);
  return refuse(call, "%s is a real (Float64) variable, not %s", row->name, type);
}

namespace {

constexpr unsigned char kStateMark[8] = {'Q', 'V', 'F', 'M', 'U', 'S', 'T', '1'};
// Tells apart layouts that the payload size cannot, such as two members of equal size changing
// places.
constexpr std::uint32_t kStateFormat = 1;

// 64-bit FNV-1a: XOR first, then multiply, with the product wrapping modulo 2^64 as unsigned
// arithmetic does. It serves to notice accidental changes.
std::uint64_t fnv1a(const unsigned char* bytes, std::size_t size) {
  std::uint64_t hash = 0xcbf29ce484222325u;
  for (std::size_t i = 0; i < size; ++i) {
    hash ^= bytes[i];
    hash *= 0x100000001b3u;
  }
  return hash;
}

}  // namespace

// Layout: mark at offset 0, format at 8, payload size at 12, record at 16, checksum right after
// the record. Numbers are in the machine's own byte order and struct layout. The array parameter
// is really a pointer, so the caller must provide kSerializedStateSize bytes.
void serialize_record(const InstanceRecord& record, unsigned char bytes[kSerializedStateSize]) {
  const std::uint32_t payload_size = sizeof(InstanceRecord);
  unsigned char* at = bytes;
  std::memcpy(at, kStateMark, sizeof kStateMark);
  at += sizeof kStateMark;
  std::memcpy(at, &kStateFormat, 4);
  at += 4;
  std::memcpy(at, &payload_size, 4);
  at += 4;
  std::memcpy(at, &record, sizeof record);
  // Hashed before the pointer moves on, so the checksum covers the copied record bytes and not the
  // header.
  const std::uint64_t checksum = fnv1a(at, sizeof record);
  at += sizeof record;
  std::memcpy(at, &checksum, 8);
}

bool deserialize_record(const unsigned char* bytes, std::size_t size, InstanceRecord& record) {
  // The exact size is checked first because the reads below use fixed offsets up to the end of the
  // buffer.
  if (bytes == nullptr || size != kSerializedStateSize) return false;
  if (std::memcmp(bytes, kStateMark, sizeof kStateMark) != 0) return false;
  std::uint32_t format = 0, payload_size = 0;
  std::memcpy(&format, bytes + 8, 4);
  std::memcpy(&payload_size, bytes + 12, 4);
  if (format != kStateFormat || payload_size != sizeof(InstanceRecord)) return false;
  const unsigned char* payload = bytes + 16;
  std::uint64_t checksum = 0;
  std::memcpy(&checksum, payload + sizeof(InstanceRecord), 8);
  if (checksum != fnv1a(payload, sizeof(InstanceRecord))) return false;
  // Copying into a local removes any alignment demand on the bytes and leaves the caller's record
  // untouched if the tick is refused.
  InstanceRecord candidate;
  std::memcpy(&candidate, payload, sizeof candidate);
  // Same rule as in set_float64: a zero, negative or non-finite tick would upset the step count in
  // do_step.
  if (!(candidate.tick > 0.0) || !std::isfinite(candidate.tick)) return false;
  record = candidate;
  return true;
}

}  // namespace quorvane::fmu

// One FMU instance, whatever the FMI version: its own controller record, the
// inputs held between steps, the latest outputs, the calling phase and the
// log. The version's exported functions translate to and from this class.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/controller.h"
#include "variables.h"

namespace quorvane::fmu {

enum class Status { ok, warning, discard, error };

enum class Phase { instantiated, initialization, stepping, terminated };

// Everything an FMU state holds: plain data, copied as a block.
struct InstanceRecord {
  ControllerState controller;
  double inputs[QUORVANE_PU_INPUTS] = {};
  double outputs[QUORVANE_PU_OUTPUTS] = {};
  double duty[2] = {};  // duty1, duty2 of the latest step
  double tick = kDefaultTick;
  double time = 0.0;  // end of the latest step [s]
};

// Where the instance's messages go; `emit` may be null.
struct LogSink {
  void (*emit)(void* context, Status status, const char* category, const char* message) = nullptr;
  void* context = nullptr;
};

class ControllerInstance {
 public:
  ControllerInstance(const char* name, LogSink sink, bool logging_on);

  const char* name() const { return name_; }
  Phase phase() const { return phase_; }
  const InstanceRecord& record() const { return record_; }

  // Switches the named categories (all with none named) on or off. Errors are
  // always reported.
  Status set_debug_logging(bool on, std::size_t count, const char* const categories[]);

  // Status::ok in `phase`; otherwise the refusal, logged.
  Status require_phase(const char* call, Phase phase) const;

  Status enter_initialization(const char* call, double start_time);
  Status exit_initialization(const char* call);
  Status terminate(const char* call);
  Status reset(const char* call);

  Status get_float64(const char* call, const std::uint32_t references[], std::size_t count, double values[]) const;
  Status set_float64(const char* call, const std::uint32_t references[], std::size_t count, const double values[]);

  // `step_size` / tick controller calls with the inputs held.
  Status do_step(const char* call, double current_time, double step_size);

  // A get or set of a type the FMU has no variable of: fine for no reference.
  Status refuse_other_type(const char* call, const char* type, const std::uint32_t references[],
                           std::size_t count) const;

  // FMU state: the record as a whole.
  void restore(const InstanceRecord& record) { record_ = record; }

  // A refusal: logged under logStatusError, returns Status::error.
  Status refuse(const char* call, const char* format, ...) const __attribute__((format(printf, 3, 4)));
  // A message under `category` when it is switched on.
  void log(LogCategory category, Status status, const char* format, ...) const __attribute__((format(printf, 4, 5)));

 private:
  Status check_phase(const char* call, unsigned allowed_phases) const;

  const char* name_;
  LogSink sink_;
  unsigned enabled_categories_;
  Phase phase_ = Phase::instantiated;
  InstanceRecord record_;
};

// The serialised form of a record: what a master may store and hand back.
constexpr std::size_t kSerializedStateSize = 8 + 4 + 4 + sizeof(InstanceRecord) + 8;
void serialize_record(const InstanceRecord& record, unsigned char bytes[kSerializedStateSize]);
// False when `bytes` is not a state this FMU serialised (size, mark, checksum).
bool deserialize_record(const unsigned char* bytes, std::size_t size, InstanceRecord& record);

}  // namespace quorvane::fmu

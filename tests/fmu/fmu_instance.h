// One instance of an FMU driven through the standard's calls only, the same
// way for FMI 2.0 and FMI 3.0. Calls return the standard's status value (both
// versions number OK 0, Warning 1, Discard 2, Error 3); log messages are kept.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "fmu_binary.h"
#include "model_description.h"

namespace quorvane::fmu_import {

constexpr int kStatusOk = 0;
constexpr int kStatusError = 3;

struct LogEntry {
  int status;
  std::string category;
  std::string message;
};

class FmuInstance {
 public:
  virtual ~FmuInstance() = default;

  virtual void* handle() const = 0;
  virtual int set_debug_logging(bool on, const std::vector<const char*>& categories) = 0;
  virtual int enter_initialization(double start_time) = 0;
  virtual int exit_initialization() = 0;
  virtual int set_reals(const std::uint32_t* references, std::size_t count, const double* values) = 0;
  virtual int get_reals(const std::uint32_t* references, std::size_t count, double* values) = 0;
  virtual int do_step(double current_time, double step_size) = 0;
  // doStep with another handle than this instance's (a null one, say).
  virtual int do_step_on(void* handle, double current_time, double step_size) = 0;
  virtual int terminate() = 0;
  virtual int reset() = 0;
  virtual int get_state(void** state) = 0;
  virtual int set_state(void* state) = 0;
  virtual int free_state(void** state) = 0;
  virtual int serialize(void* state, std::vector<unsigned char>& bytes) = 0;
  virtual int deserialize(const std::vector<unsigned char>& bytes, void** state) = 0;
  // A get of a type the FMU has no variable of (Integer / Int32).
  virtual int get_integer(const std::uint32_t* references, std::size_t count) = 0;

  int initialize(double start_time = 0.0) {
    const int status = enter_initialization(start_time);
    return status != kStatusOk ? status : exit_initialization();
  }
  int set_real(std::uint32_t reference, double value) { return set_reals(&reference, 1, &value); }
  double get_real(std::uint32_t reference);  // throws when the call fails

  const std::vector<LogEntry>& log() const { return log_; }
  void clear_log() { log_.clear(); }
  // Called by the logger callback.
  void add_log(int status, const char* category, const char* message) {
    log_.push_back({status, category == nullptr ? "" : category, message == nullptr ? "" : message});
  }

 private:
  std::vector<LogEntry> log_;
};

// A new instance, or nullptr when the FMU refuses it (the reason then in `log`).
std::unique_ptr<FmuInstance> instantiate(const FmuBinary& binary, const ModelDescription& description,
                                         const std::string& name, bool logging_on = false,
                                         std::vector<LogEntry>* log = nullptr);
// The same with another token than the model description's.
std::unique_ptr<FmuInstance> instantiate_with_token(const FmuBinary& binary, const ModelDescription& description,
                                                    const std::string& token, std::vector<LogEntry>* log);

}  // namespace quorvane::fmu_import

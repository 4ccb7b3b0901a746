#include "fmu_instance.h"

#include <stdexcept>

namespace quorvane::fmu_import {

std::unique_ptr<FmuInstance> instantiate_fmi2(const FmuBinary& binary, const ModelDescription& description,
                                              const std::string& token, const std::string& name, bool logging_on,
                                              std::vector<LogEntry>* log);
std::unique_ptr<FmuInstance> instantiate_fmi3(const FmuBinary& binary, const ModelDescription& description,
                                              const std::string& token, const std::string& name, bool logging_on,
                                              std::vector<LogEntry>* log);

double FmuInstance::get_real(std::uint32_t reference) {
  double value = 0.0;
  if (get_reals(&reference, 1, &value) != kStatusOk) {
    throw std::runtime_error("get of value reference " + std::to_string(reference) + " failed");
  }
  return value;
}

std::unique_ptr<FmuInstance> instantiate(const FmuBinary& binary, const ModelDescription& description,
                                         const std::string& name, bool logging_on, std::vector<LogEntry>* log) {
  return description.is_fmi2() ? instantiate_fmi2(binary, description, description.token(), name, logging_on, log)
                               : instantiate_fmi3(binary, description, description.token(), name, logging_on, log);
}

std::unique_ptr<FmuInstance> instantiate_with_token(const FmuBinary& binary, const ModelDescription& description,
                                                    const std::string& token, std::vector<LogEntry>* log) {
  return description.is_fmi2() ? instantiate_fmi2(binary, description, token, "wrong_token", false, log)
                               : instantiate_fmi3(binary, description, token, "wrong_token", false, log);
}

}  // namespace quorvane::fmu_import

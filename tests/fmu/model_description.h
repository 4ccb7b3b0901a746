// What an importer reads from an FMU's modelDescription.xml (pugixml): the
// identity, the co-simulation capabilities, the variables and the structure.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace quorvane::fmu_import {

struct VariableInfo {
  std::string type;                                      // "Real" (FMI 2) or "Float64", ... (FMI 3)
  std::map<std::string, std::string> attributes;         // of the variable and (FMI 2) of its type element
  std::string attribute(const std::string& name) const;  // "" when absent
  bool has(const std::string& name) const { return attributes.count(name) != 0; }
};

struct StructureEntry {
  std::uint32_t value_reference;  // FMI 2's index resolved
  bool has_dependencies;
  std::string dependencies;
};

struct ModelDescription {
  std::map<std::string, std::string> root;           // attributes of fmiModelDescription
  std::map<std::string, std::string> co_simulation;  // attributes of CoSimulation
  std::map<std::string, std::string> default_experiment;
  std::vector<std::string> child_elements;  // of the root, in order
  std::vector<std::string> unit_names;
  std::vector<std::string> log_categories;
  std::vector<VariableInfo> variables;
  std::vector<StructureEntry> outputs;
  std::vector<StructureEntry> initial_unknowns;

  std::string fmi_version() const { return root.at("fmiVersion"); }
  bool is_fmi2() const { return fmi_version() == "2.0"; }
  std::string token() const { return root.at(is_fmi2() ? "guid" : "instantiationToken"); }
  std::string model_identifier() const { return co_simulation.at("modelIdentifier"); }
  const VariableInfo* find(const std::string& name) const;
  // The value reference of a variable, or throws.
  std::uint32_t reference(const std::string& name) const;
};

ModelDescription read_model_description(const std::string& path);  // throws std::runtime_error

}  // namespace quorvane::fmu_import

/*
 * Loads an FMU's XML description with pugixml and copies what an importer needs into plain
 * strings, maps and vectors, so the result keeps no tie to the parsed document. The version
 * attribute of the root picks the FMI 2 or FMI 3 layout once, and variables and structure are then
 * read by that layout. Variables must be read before the structure, because an FMI 2 structure
 * entry names its variable by position in that list. Later lookups by name scan the same list.
 */
#include "model_description.h"

#include <pugixml.hpp>

#include <stdexcept>

namespace quorvane::fmu_import {
namespace {

// An absent element gives a null node without attributes, so an optional element that is missing
// yields an empty map, not an error.
std::map<std::string, std::string> attributes_of(const pugi::xml_node& node) {
  std::map<std::string, std::string> attributes;
  for (const pugi::xml_attribute& attribute : node.attributes()) attributes[attribute.name()] = attribute.value();
  return attributes;
}

// stoul stops at the first character that is no digit, so comparing `used` with the length refuses
// "12x". The range check refuses 4294967296 rather than cutting it to 0.
std::uint32_t parse_unsigned(const std::string& text, const std::string& what) {
  std::size_t used = 0;
  const unsigned long value = std::stoul(text, &used);
  if (used != text.size() || value > 0xFFFFFFFFul) throw std::runtime_error("bad " + what + ": " + text);
  return static_cast<std::uint32_t>(value);
}

StructureEntry structure_entry(const pugi::xml_node& node, const std::vector<VariableInfo>& variables, bool fmi2) {
  StructureEntry entry{};
  if (fmi2) {
    // FMI 2 counts variables from 1: index 1 is variables[0]. Index 0 has to be refused before the
    // subtraction, which would wrap around.
    const std::uint32_t index = parse_unsigned(node.attribute("index").value(), "index");
    if (index < 1 || index > variables.size()) throw std::runtime_error("index out of range");
    entry.value_reference = parse_unsigned(variables[index - 1].attribute("valueReference"), "valueReference");
  } else {
    entry.value_reference = parse_unsigned(node.attribute("valueReference").value(), "valueReference");
  }
  // An empty list (depends on nothing) and an absent one (nothing stated) both read as "", so
  // presence is kept separately.
  entry.has_dependencies = static_cast<bool>(node.attribute("dependencies"));
  entry.dependencies = node.attribute("dependencies").value();
  return entry;
}

}  // namespace

// An attribute that is present but empty also gives ""; has() tells the two apart.
std::string VariableInfo::attribute(const std::string& name) const {
  const auto found = attributes.find(name);
  return found == attributes.end() ? std::string() : found->second;
}

// The pointer refers into `variables` and holds only while that vector is unchanged and alive.
// With duplicate names the first one wins.
const VariableInfo* ModelDescription::find(const std::string& name) const {
  for (const VariableInfo& variable : variables) {
    if (variable.attribute("name") == name) return &variable;
  }
  return nullptr;
}

std::uint32_t ModelDescription::reference(const std::string& name) const {
  const VariableInfo* variable = find(name);
  if (variable == nullptr) throw std::runtime_error("no variable named " + name);
  return parse_unsigned(variable->attribute("valueReference"), "valueReference");
}

ModelDescription read_model_description(const std::string& path) {
  pugi::xml_document document;
  const pugi::xml_parse_result parsed = document.load_file(path.c_str());
  if (!parsed) throw std::runtime_error(path + ": " + parsed.description());
  const pugi::xml_node root = document.child("fmiModelDescription");
  if (!root) throw std::runtime_error(path + ": no fmiModelDescription element");
  ModelDescription description;
  description.root = attributes_of(root);
  // Must come before is_fmi2(), whose at() would throw std::out_of_range without naming the file.
  if (description.root.count("fmiVersion") == 0) throw std::runtime_error(path + ": no fmiVersion");
  const bool fmi2 = description.is_fmi2();
  for (const pugi::xml_node& child : root.children()) {
    if (child.type() == pugi::node_element) description.child_elements.emplace_back(child.name());
  }
  description.co_simulation = attributes_of(root.child("CoSimulation"));
  description.default_experiment = attributes_of(root.child("DefaultExperiment"));
  for (const pugi::xml_node& unit : root.child("UnitDefinitions").children("Unit")) {
    description.unit_names.emplace_back(unit.attribute("name").value());
  }
  for (const pugi::xml_node& category : root.child("LogCategories").children("Category")) {
    description.log_categories.emplace_back(category.attribute("name").value());
  }
  for (const pugi::xml_node& node : root.child("ModelVariables").children()) {
    if (node.type() != pugi::node_element) continue;
    VariableInfo variable;
    variable.attributes = attributes_of(node);
    if (fmi2) {
      if (std::string(node.name()) != "ScalarVariable")
        throw std::runtime_error("unexpected " + std::string(node.name()));
      // Default parsing makes no nodes of comments or blank text, so the first child is the type
      // element, such as Real.
      const pugi::xml_node type = node.first_child();
      variable.type = type.name();
      // Start values and units sit on the type element in FMI 2. Merging them lets attribute()
      // serve both versions; on a shared name the type element's value wins.
      for (const auto& [name, value] : attributes_of(type)) variable.attributes[name] = value;
    } else {
      variable.type = node.name();
    }
    description.variables.push_back(variable);
  }
  const pugi::xml_node structure = root.child("ModelStructure");
  if (fmi2) {
    for (const pugi::xml_node& node : structure.child("Outputs").children("Unknown")) {
      description.outputs.push_back(structure_entry(node, description.variables, true));
    }
    for (const pugi::xml_node& node : structure.child("InitialUnknowns").children("Unknown")) {
      description.initial_unknowns.push_back(structure_entry(node, description.variables, true));
    }
  } else {
    // FMI 3 puts these elements directly under ModelStructure, with no Outputs or InitialUnknowns
    // wrapper, and gives value references instead of indices.
    for (const pugi::xml_node& node : structure.children("Output")) {
      description.outputs.push_back(structure_entry(node, description.variables, false));
    }
    for (const pugi::xml_node& node : structure.children("InitialUnknown")) {
      description.initial_unknowns.push_back(structure_entry(node, description.variables, false));
    }
  }
  return description;
}

}  // namespace quorvane::fmu_import

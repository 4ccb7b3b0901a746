// Each FMU's zip layout, every file by name, and what its model description
// must say: identity, capabilities, the host contract's variables under the
// header's names, units, the default experiment and the model structure.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <set>

#include "loaded_fmu.h"

namespace quorvane::fmu_import {
namespace {

class FmuLayout : public ::testing::TestWithParam<FmuUnderTest> {};

std::vector<std::string> expected_entries(const FmuUnderTest& fmu, bool with_windows) {
  const std::string id = fmu.model_identifier;
  std::vector<std::string> entries = {"binaries/" + std::string(fmu.platforms[0]) + "/" + id + ".so",
                                      "modelDescription.xml"};
  if (with_windows) {
    entries.push_back("binaries/" + std::string(fmu.platforms[1]) + "/" + id + ".dll");
    entries.push_back("binaries/" + std::string(fmu.platforms[2]) + "/" + id + ".dll");
  }
  std::sort(entries.begin(), entries.end());
  return entries;
}

// Files only: some zips list folders too.
std::vector<std::string> file_entries(const UnpackedFmu& unpacked) {
  std::vector<std::string> files;
  for (const std::string& entry : unpacked.entries()) {
    if (entry.back() != '/') files.push_back(entry);
  }
  std::sort(files.begin(), files.end());
  return files;
}

TEST_P(FmuLayout, ZipHoldsTheModelDescriptionAndTheBinariesByName) {
  const UnpackedFmu unpacked(GetParam().path);
  const std::vector<std::string> files = file_entries(unpacked);
  // The Windows binaries are there when the cross builds were (scripts/test-windows.sh checks they are).
  const bool with_windows = files.size() > 2;
  EXPECT_EQ(files, expected_entries(GetParam(), with_windows));
}

TEST_P(FmuLayout, ModelDescriptionNamesTheFmuAndItsCapabilities) {
  const LoadedFmu fmu(GetParam());
  const ModelDescription& d = fmu.description;
  const bool fmi2 = std::string(GetParam().label) == "fmi2";
  EXPECT_EQ(d.fmi_version(), fmi2 ? "2.0" : "3.0");
  EXPECT_EQ(d.root.at("modelName"), "quorvane_pu");
  EXPECT_TRUE(
      std::regex_match(d.token(), std::regex(R"(\{[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}\})")))
      << d.token();
  EXPECT_EQ(d.root.at("variableNamingConvention"), "flat");
  EXPECT_EQ(d.model_identifier(), GetParam().model_identifier);
  EXPECT_EQ(d.co_simulation.at("canBeInstantiatedOnlyOncePerProcess"), "false");
  EXPECT_EQ(d.co_simulation.at("canHandleVariableCommunicationStepSize"), "true");
  EXPECT_EQ(d.co_simulation.at(fmi2 ? "canGetAndSetFMUstate" : "canGetAndSetFMUState"), "true");
  EXPECT_EQ(d.co_simulation.at(fmi2 ? "canSerializeFMUstate" : "canSerializeFMUState"), "true");
  if (fmi2) {
    EXPECT_EQ(d.co_simulation.at("canNotUseMemoryManagementFunctions"), "false");
    EXPECT_EQ(d.co_simulation.at("canInterpolateInputs"), "false");
  } else {
    EXPECT_EQ(d.co_simulation.at("fixedInternalStepSize"), "1e-06");
    EXPECT_EQ(d.co_simulation.at("hasEventMode"), "false");
  }
  // Elements in the order the standard's schema has them.
  const std::vector<std::string> order = {"CoSimulation",      "UnitDefinitions", "LogCategories",
                                          "DefaultExperiment", "ModelVariables",  "ModelStructure"};
  EXPECT_EQ(d.child_elements, order);
  EXPECT_EQ(d.default_experiment.at("startTime"), "0");
  EXPECT_EQ(d.default_experiment.at("stopTime"), "0.02");
  EXPECT_EQ(d.default_experiment.at("stepSize"), "1e-06");
  EXPECT_EQ(d.log_categories, (std::vector<std::string>{"logStatusError", "logStatusWarning", "logCalls"}));
}

TEST_P(FmuLayout, VariablesAreTheHostContractsUnderTheHeadersNames) {
  const LoadedFmu fmu(GetParam());
  const ModelDescription& d = fmu.description;
  const std::string real_type = std::string(GetParam().label) == "fmi2" ? "Real" : "Float64";
  static const char* const input_names[QUORVANE_PU_INPUTS] = QUORVANE_PU_INPUT_NAMES;
  static const char* const output_names[QUORVANE_PU_OUTPUTS] = QUORVANE_PU_OUTPUT_NAMES;
  std::vector<std::string> expected_names = {"time", "tick"};
  expected_names.insert(expected_names.end(), std::begin(input_names), std::end(input_names));
  expected_names.insert(expected_names.end(), std::begin(output_names), std::end(output_names));
  expected_names.insert(expected_names.end(), {"duty1", "duty2"});
  std::vector<std::string> names;
  std::set<std::string> references;
  const std::set<std::string> units(d.unit_names.begin(), d.unit_names.end());
  for (const VariableInfo& v : d.variables) {
    names.push_back(v.attribute("name"));
    EXPECT_EQ(v.type, real_type) << v.attribute("name");
    EXPECT_TRUE(references.insert(v.attribute("valueReference")).second)
        << "repeated " << v.attribute("valueReference");
    EXPECT_FALSE(v.attribute("description").empty()) << v.attribute("name");
    if (v.has("unit")) {
      EXPECT_EQ(units.count(v.attribute("unit")), 1u) << "undefined unit " << v.attribute("unit");
    }
    const std::string causality = v.attribute("causality");
    if (causality == "input") {
      EXPECT_EQ(v.attribute("variability"), "continuous");
      EXPECT_TRUE(v.has("start")) << v.attribute("name");
      EXPECT_FALSE(v.has("initial"));
    } else if (causality == "output") {
      EXPECT_EQ(v.attribute("variability"), "discrete");
      EXPECT_EQ(v.attribute("initial"), "calculated");
      EXPECT_FALSE(v.has("start"));
    } else if (causality == "parameter") {
      EXPECT_EQ(v.attribute("name"), "tick");
      EXPECT_EQ(v.attribute("variability"), "fixed");
      EXPECT_EQ(v.attribute("initial"), "exact");
      EXPECT_EQ(v.attribute("start"), "1e-06");
      EXPECT_EQ(v.attribute("unit"), "s");
    } else {
      EXPECT_EQ(causality, "independent");
      EXPECT_EQ(v.attribute("name"), "time");
      EXPECT_FALSE(v.has("start"));
    }
  }
  EXPECT_EQ(names, expected_names);
  for (const char* name : input_names) EXPECT_EQ(d.find(name)->attribute("causality"), "input") << name;
  for (const char* name : output_names) EXPECT_EQ(d.find(name)->attribute("causality"), "output") << name;
  EXPECT_EQ(d.find("vdc")->attribute("unit"), "V");
  EXPECT_EQ(d.find("fsw")->attribute("unit"), "Hz");
  EXPECT_EQ(d.find("uk")->attribute("unit"), "pu");
  EXPECT_EQ(d.find("fsw")->attribute("start"), "10000");
}

TEST_P(FmuLayout, ModelStructureListsEveryOutputWithNoFeedthrough) {
  const LoadedFmu fmu(GetParam());
  const ModelDescription& d = fmu.description;
  std::vector<std::uint32_t> outputs;
  for (const VariableInfo& v : d.variables) {
    if (v.attribute("causality") == "output") outputs.push_back(d.reference(v.attribute("name")));
  }
  ASSERT_EQ(outputs.size(), QUORVANE_PU_OUTPUTS + 2u);
  for (const auto* list : {&d.outputs, &d.initial_unknowns}) {
    std::vector<std::uint32_t> listed;
    for (const StructureEntry& entry : *list) {
      listed.push_back(entry.value_reference);
      EXPECT_TRUE(entry.has_dependencies) << entry.value_reference;
      EXPECT_EQ(entry.dependencies, "") << entry.value_reference;
    }
    EXPECT_EQ(listed, outputs);
  }
}

INSTANTIATE_TEST_SUITE_P(Versions, FmuLayout, ::testing::ValuesIn(kFmusUnderTest), fmu_label);

}  // namespace
}  // namespace quorvane::fmu_import

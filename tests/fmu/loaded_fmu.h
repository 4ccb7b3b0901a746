// The FMUs under test, each unpacked, its model description read and its
// Linux binary loaded: what every FMU test starts from.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <ostream>
#include <string>

#include "fmu_binary.h"
#include "fmu_instance.h"
#include "model_description.h"
#include "quorvane_pu.h"
#include "unpacked_fmu.h"

namespace quorvane::fmu_import {

struct FmuUnderTest {
  const char* label;         // test name suffix
  const char* path;          // the .fmu file
  const char* platforms[3];  // Linux x86-64, Windows x86-64, Windows x86 folder names
  const char* model_identifier;
};

inline const FmuUnderTest kFmusUnderTest[] = {
    {"fmi3", QUORVANE_FMU3_PATH, {"x86_64-linux", "x86_64-windows", "x86-windows"}, "quorvane_pu_fmi3"},
    {"fmi2", QUORVANE_FMU2_PATH, {"linux64", "win64", "win32"}, "quorvane_pu_fmi2"},
};

inline std::ostream& operator<<(std::ostream& out, const FmuUnderTest& fmu) { return out << fmu.label; }
// Test names per FMU: Versions/Suite.Test/fmi3.
inline std::string fmu_label(const ::testing::TestParamInfo<FmuUnderTest>& param_info) {
  return param_info.param.label;
}

class LoadedFmu {
 public:
  explicit LoadedFmu(const FmuUnderTest& fmu)
      : unpacked(fmu.path),
        description(read_model_description(unpacked.dir() + "/modelDescription.xml")),
        binary(unpacked.dir() + "/binaries/" + fmu.platforms[0] + "/" + description.model_identifier() + ".so") {
    static const char* const input_names[QUORVANE_PU_INPUTS] = QUORVANE_PU_INPUT_NAMES;
    static const char* const output_names[QUORVANE_PU_OUTPUTS] = QUORVANE_PU_OUTPUT_NAMES;
    for (int i = 0; i < QUORVANE_PU_INPUTS; ++i)
      inputs[static_cast<std::size_t>(i)] = description.reference(input_names[i]);
    for (int j = 0; j < QUORVANE_PU_OUTPUTS; ++j) {
      outputs[static_cast<std::size_t>(j)] = description.reference(output_names[j]);
    }
    duty = {description.reference("duty1"), description.reference("duty2")};
    tick = description.reference("tick");
    time = description.reference("time");
  }

  // An instance in step mode (initialised at time 0).
  std::unique_ptr<FmuInstance> stepping_instance(const std::string& name) const {
    auto instance = instantiate(binary, description, name);
    if (!instance || instance->initialize() != kStatusOk) throw std::runtime_error("cannot initialise " + name);
    return instance;
  }

  UnpackedFmu unpacked;
  ModelDescription description;
  FmuBinary binary;
  std::array<std::uint32_t, QUORVANE_PU_INPUTS> inputs{};
  std::array<std::uint32_t, QUORVANE_PU_OUTPUTS> outputs{};
  std::array<std::uint32_t, 2> duty{};
  std::uint32_t tick = 0;
  std::uint32_t time = 0;
};

}  // namespace quorvane::fmu_import

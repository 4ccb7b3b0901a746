// Names of the controller's input and output slots, in slot order, from the
// public header: the column names of every trace that holds them.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "quorvane_pu.h"

namespace quorvane::trace {

constexpr std::array<const char*, QUORVANE_PU_INPUTS> kInputNames = QUORVANE_PU_INPUT_NAMES;
constexpr std::array<const char*, QUORVANE_PU_OUTPUTS> kOutputNames = QUORVANE_PU_OUTPUT_NAMES;

// `leading` followed by the output names: the header of a trace of outputs.
inline std::vector<std::string> with_output_names(std::vector<std::string> leading) {
  leading.insert(leading.end(), kOutputNames.begin(), kOutputNames.end());
  return leading;
}

// The names as one CSV header line (no newline).
template <typename Names>
std::string header_line(const Names& names) {
  std::string text;
  for (const auto& name : names) text += (text.empty() ? "" : ",") + std::string(name);
  return text;
}

}  // namespace quorvane::trace

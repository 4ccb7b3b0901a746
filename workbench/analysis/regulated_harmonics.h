// The harmonics the regulator has resonant sections on, read from its table:
// what the settling and the final tracking error are measured on, and what
// texts name. The library's table unless a tuning gives another.
#pragma once

#include <string>
#include <vector>

#include "quorvane/resonant_coefficients.h"

namespace quorvane::analysis {

// The table's harmonics in ascending order, each once (two sections on one
// harmonic regulate it once).
std::vector<int> regulated_harmonics(const RegulatorTable& table = kLibraryTable);

// "1, 3, 5, 7, 9, 11"
std::string harmonic_list_text(const std::vector<int>& harmonics);

}  // namespace quorvane::analysis

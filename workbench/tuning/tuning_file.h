// A tuning file: the regulator's parameters as JSON,
//   {"proportional_gain": -0.2, "control_period_s": 1e-4, "fundamental_Hz": 50,
//    "sections": [{"harmonic": 1, "gain": 400}, {"harmonic": 3, "gain": 20}]}
// (control_period_s and fundamental_Hz are optional, with these defaults).
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "tuning.h"

namespace quorvane::tuning {

// Throws std::invalid_argument naming the file and the entry at fault: an
// unreadable file, malformed JSON, an unknown or missing key, a value of the
// wrong type or out of range (a harmonic at or above half the control rate).
Tuning read_tuning_file(const std::string& path);

// The tuning as results record it (the file's keys, and the computed table).
nlohmann::json tuning_json(const Tuning& tuning, const std::string& path);

}  // namespace quorvane::tuning

// The power stage as the results' JSON records it (metrics.json, loop.json, ...).
#pragma once

#include <nlohmann/json.hpp>

#include "power_stage.h"

namespace quorvane::workbench {

// {"kind", and the kind's elements with their units in their names}.
nlohmann::json load_json(const plant::LoadParameters& load);
// The filter's values: {"L_H", "R_L_ohm", "C_F"}.
nlohmann::json filter_json(const plant::PowerStageParameters& stage);

}  // namespace quorvane::workbench

/*
 * Turns a power stage's load and filter values into JSON objects whose keys carry the units. The
 * load object starts with its kind, and the switch then adds just the fields that this kind uses,
 * so an open load has its kind alone.
 */
#include "stage_json.h"

#include "load_kinds.h"
#include "nonlinear_load_sizing.h"

namespace quorvane::workbench {

nlohmann::json load_json(const plant::LoadParameters& load) {
  nlohmann::json j = {{"kind", plant::load_kind_name(load.kind)}};
  switch (load.kind) {
    case plant::LoadKind::open:
      break;
    case plant::LoadKind::resistive:
      j["R_ohm"] = load.R;
      break;
    case plant::LoadKind::rl:
      j["R_ohm"] = load.R;
      j["L_H"] = load.L;
      break;
    case plant::LoadKind::nonlinear: {
      // Rs, R1 and C are derived from the load's parameters, so they are computed here, while S, U
      // and f are recorded as given. element_scale is written beside them to show how the elements
      // were reached.
      const auto e = plant::nonlinear_elements(load);
      j["S_VA"] = load.S;
      j["U_V"] = load.U;
      j["f_Hz"] = load.f;
      j["Rs_ohm"] = e.Rs;
      j["R1_ohm"] = e.R1;
      j["C_F"] = e.C;
      j["diode_on_resistance_ohm"] = load.diode_on_resistance;
      j["element_scale"] = load.element_scale;
      j["sized_as"] =
          "IEC 62040-3 Annex E: the design formulas' Rs, R1 and C scaled by element_scale (Rs and R1 times it, C "
          "over it) until the load draws S from an ideal supply of U at f (transcribed, not checked against a copy)";
      break;
    }
  }
  return j;
}

nlohmann::json filter_json(const plant::PowerStageParameters& stage) {
  return {{"L_H", stage.L}, {"R_L_ohm", stage.R_L}, {"C_F", stage.C}};
}

}  // namespace quorvane::workbench

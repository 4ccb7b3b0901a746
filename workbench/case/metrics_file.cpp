/*
 * Builds the whole metrics.json object: metrics_json supplies the figures and the verdict, and the
 * tool and run sections are then added to it. The netlist record comes in ready-made, so this step
 * neither reads nor hashes the netlist; the caller gets the record from netlist_json.
 */
#include "metrics_file.h"

#include <cmath>
#include <optional>

#include "build_info.h"
#include "file_digest.h"
#include "metrics_report.h"
#include "stage_json.h"

namespace quorvane::workbench {

nlohmann::json netlist_json(const RunOptions& o) {
  if (o.netlist.empty()) return nullptr;
  // Throws when the netlist cannot be read. No digest means a build without SHA-256: the hash is
  // then null, but the path and load values are still recorded.
  const std::optional<std::string> digest = file_sha256(o.netlist);
  const auto& l = o.stage.load;
  return {{"path", o.netlist},
          {"sha256", digest ? nlohmann::json(*digest) : nlohmann::json(nullptr)},
          // What reaches the netlist as .param lines; the netlist decides what it uses.
          {"load_parameters",
           {{"R_ohm", l.R},
            {"L_H", l.L},
            {"S_VA", l.S},
            {"U_V", l.U},
            {"diode_on_resistance_ohm", l.diode_on_resistance}}}};
}

nlohmann::json metrics_document(const RunSettings& s, const RunOutcome& outcome, const nlohmann::json& netlist_record,
                                const ControllerChoice& controller) {
  const RunOptions& o = s.options;
  nlohmann::json json = metrics_json(outcome.metrics, outcome.verdict);
  json["tool"] = {{"version", QUORVANE_TOOL_VERSION}, {"source_revision", QUORVANE_SOURCE_REVISION}};
  // Times are step counts multiplied by the step length: 200000 steps of 1e-6 s give a duration_s
  // of 0.2. A step_time that is not finite stands for no load step, so both the time and the
  // stepped load become null; with a netlist the stepped load is null even when the time is
  // recorded.
  json["run"] = {
      {"engine", o.engine},
      {"netlist", netlist_record},
      {"library", controller.library_json()},
      {"controller", controller.json()},
      {"duration_s", static_cast<double>(s.steps) * o.dt},
      {"dt_s", o.dt},
      {"steps", s.steps},
      {"fr_Hz", o.inputs.fr},
      {"vref_peak_V", o.inputs.reference_peak},
      {"fsw_Hz", o.inputs.fsw},
      {"vdc_V", o.inputs.vdc},
      {"vdc_ripple_V", o.inputs.vdc_ripple},
      {"vdc_ripple_frequency_Hz", o.inputs.vdc_ripple_frequency},
      {"filter", filter_json(o.stage)},
      // A netlist holds its own load: the built-in one is not recorded for it.
      {"load", o.netlist.empty() ? load_json(o.stage.load) : nlohmann::json(nullptr)},
      {"load_step_time_s", std::isfinite(o.step_time) ? nlohmann::json(o.step_time) : nlohmann::json(nullptr)},
      {"stepped_load",
       std::isfinite(o.step_time) && o.netlist.empty() ? load_json(o.stage.stepped_load) : nlohmann::json(nullptr)},
      {"waveforms",
       {{"full_rate_from_s", static_cast<double>(s.full_rate_from) * o.dt},
        {"decimation", o.decimation},
        {"rows", outcome.waveform_rows}}}};
  // Only when chosen: a run without it keeps the metrics.json of before.
  if (o.zoom_at) json["run"]["carrier_zoom_at_s"] = *o.zoom_at;
  return json;
}

}  // namespace quorvane::workbench

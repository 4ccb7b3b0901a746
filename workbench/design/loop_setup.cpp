/*
 * Binds the command-line options of the power stage, operating point and controller, checks them,
 * and hands them on as model conditions and JSON. add_options() ties the options to the members,
 * and check() must run before conditions() or json(): it validates the values they use and
 * completes the stage's load from the load's name and the reference frequency.
 */
#include "loop_setup.h"

#include <cmath>
#include <optional>

#include "load_kinds.h"
#include "number_format.h"
#include "option_checks.h"
#include "parameter_check.h"
#include "run_options.h"
#include "stage_json.h"

namespace quorvane::workbench {

namespace {

constexpr auto& number = trace::format_double_decimal;

}  // namespace

// CLI11 keeps references to the members bound here, so this object must stay in place until the
// command line has been parsed. The members' initial values serve as the displayed defaults.
void LoopSetup::add_options(CLI::App& c) {
  controller.add_options(c);
  TypedOptions typed(c);
  add_filter_options(typed, stage);
  c.add_option("--load", load, "load (linear: the loop is a linear model)")
      ->check(CLI::IsMember(plant::load_kind_names(plant::LoadSet::linear)))
      ->capture_default_str();
  add_linear_load_options(typed, stage.load);
  c.add_option("--vref-peak", inputs.reference_peak, "operating point: reference amplitude [V peak]")
      ->capture_default_str();
  c.add_option("--fsw", inputs.fsw, "switching frequency, input fsw [Hz]")->capture_default_str();
  c.add_option("--vdc", inputs.vdc, "DC-link voltage [V]")->capture_default_str();
  c.add_option("--dt", dt, "host step [s]")->capture_default_str();
}

void LoopSetup::check() {
  require(dt > 0.0 && dt <= 1e-4 && std::isfinite(dt),
          "--dt must be a positive number of seconds to 1e-4, got " + number(dt));
  require(inputs.fsw > 0.0 && std::isfinite(inputs.fsw),
          "--fsw must be a positive number of hertz, got " + number(inputs.fsw));
  // Host calls per carrier period: at 10 kHz and a step of 1e-6 s, 1e-4 / 1e-6 gives 100 calls.
  // Both divisors have passed their checks above.
  const double calls = (1.0 / inputs.fsw) / dt;
  require(calls >= 4.0 && calls <= 1e6,
          "(1 / --fsw) / --dt must give a carrier of 4 to 1e6 host calls, got " + number(calls));
  require(inputs.vdc > 0.0 && std::isfinite(inputs.vdc),
          "--vdc must be a positive number of volts, got " + number(inputs.vdc));
  require(inputs.reference_peak >= 0.0 && inputs.reference_peak < inputs.vdc,
          "--vref-peak must be 0 V or more and below --vdc (the model's modulation stays below 1), got " +
              number(inputs.reference_peak));
  // The name is looked up again although the option has its own check, because callers can also
  // set the load directly, without a command line.
  const std::optional<plant::LoadKind> kind = plant::load_kind_named(load, plant::LoadSet::linear);
  require(kind.has_value(),
          "--load must be " + plant::load_kind_list(plant::LoadSet::linear, " or ") + ", got " + load);
  // The load must be complete before check_parameters() sees the stage. The stepped load is made
  // equal to it, so both describe the same single load.
  stage.load.kind = *kind;
  stage.load.f = inputs.fr;
  stage.stepped_load = stage.load;
  plant::check_parameters(stage, 1, dt);
  controller.check();
}

analysis::LoopConditions LoopSetup::conditions() const {
  analysis::LoopConditions c;
  c.fsw = inputs.fsw;
  c.dt = dt;
  c.vdc = inputs.vdc;
  // Lies from 0 up to but not including 1 once check() has passed, and the division relies on vdc
  // being positive: 325 V on a 650 V link gives 0.5.
  c.modulation_depth = inputs.reference_peak / inputs.vdc;
  return c;
}

nlohmann::json LoopSetup::json() const {
  return {{"controller", controller.json()},
          {"filter", filter_json(stage)},
          {"load", load_json(stage.load)},
          {"vref_peak_V", inputs.reference_peak},
          {"fr_Hz", inputs.fr},
          {"fsw_Hz", inputs.fsw},
          {"vdc_V", inputs.vdc},
          {"dt_s", dt}};
}

}  // namespace quorvane::workbench

#include "run_settings.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <utility>

#include "engines.h"
#include "load_kinds.h"
#include "measurement_window.h"
#include "nonlinear_load_sizing.h"
#include "number_format.h"
#include "option_checks.h"
#include "run_size.h"

namespace quorvane::workbench {
namespace {

// Values in messages: the shortest decimal that reads back as the same double.
constexpr auto& number = trace::format_double_decimal;

std::int64_t grid_points(const RunOptions& o) {
  require(o.dt > 0.0 && std::isfinite(o.dt), "--dt must be a positive number of seconds, got " + number(o.dt));
  require(o.duration > 0.0 && std::isfinite(o.duration),
          "--duration must be a positive number of seconds, got " + number(o.duration));
  const double steps = std::round(o.duration / o.dt);
  require(steps >= 1.0 && steps <= 1e12, "--duration / --dt must give between 1 and 1e12 steps, got " + number(steps));
  return static_cast<std::int64_t>(steps);
}

// The load kind `flag` names (its CLI11 check admits only the table's names).
plant::LoadKind load_kind_of(const std::string& name, const char* flag) {
  const std::optional<plant::LoadKind> kind = plant::load_kind_named(name);
  require(kind.has_value(),
          std::string(flag) + " must be " + plant::load_kind_list(plant::LoadSet::all, " or ") + ", got " + name);
  return *kind;
}

void check_inputs(const RunOptions& o) {
  const auto& h = o.inputs;
  require(h.fr > 0.0 && std::isfinite(h.fr), "--fr must be a positive number of hertz, got " + number(h.fr));
  require(std::isfinite(h.reference_peak) && h.reference_peak >= 0.0,
          "--vref-peak must be zero or a positive number of volts, got " + number(h.reference_peak));
  require(h.fsw > 0.0 && std::isfinite(h.fsw), "--fsw must be a positive number of hertz, got " + number(h.fsw));
  require(h.vdc > 0.0 && std::isfinite(h.vdc), "--vdc must be a positive number of volts, got " + number(h.vdc));
  require(h.vdc_ripple >= 0.0 && h.vdc_ripple < h.vdc,
          "--vdc-ripple must be at least 0 V and below --vdc, got " + number(h.vdc_ripple));
  require(std::isfinite(h.vdc + h.vdc_ripple), "--vdc plus --vdc-ripple must be a finite number of volts");
  require(h.vdc_ripple_frequency > 0.0 && std::isfinite(h.vdc_ripple_frequency),
          "--vdc-ripple-frequency must be a positive number of hertz, got " + number(h.vdc_ripple_frequency));
  require(o.decimation >= 1, "--decimation must be at least 1");
  require(o.full_rate_cycles >= 0.0 && std::isfinite(o.full_rate_cycles), "--full-rate-cycles must be 0 or more");
  require(o.window_cycles >= 0 && o.window_cycles <= simulation::kMaxWindowCycles,
          "--window-cycles must be 0 (the IEC 61000-4-7 window) or 1 to 1000");
  require(!o.il_max || (*o.il_max > 0.0 && std::isfinite(*o.il_max)),
          "--il-max must be a positive number of amperes, got " + number(o.il_max.value_or(0.0)));
  require(!o.vo_max || (*o.vo_max > 0.0 && std::isfinite(*o.vo_max)),
          "--vo-max must be a positive number of volts, got " + number(o.vo_max.value_or(0.0)));
}

// A netlist run is named after its netlist; the load kinds are not its own.
std::string default_name(const RunOptions& o) {
  if (!o.netlist.empty()) return "netlist-" + std::filesystem::path(o.netlist).stem().string();
  std::string name = o.load;
  if (std::isfinite(o.step_time)) name += "-to-" + o.step_to;
  return name;
}

// A user's netlist holds its own load: the built-in load kinds cannot apply to it.
void check_netlist_options(const RunOptions& o) {
  if (o.netlist.empty()) return;
  require(!o.load_given, "--load " + o.load + " cannot apply to a netlist run: the netlist " + o.netlist +
                             " holds its own load (its values come from --load-R, --load-L, ... as .param lines)");
  require(!o.step_to_given, "--step-to " + o.step_to + " cannot apply to a netlist run: the netlist " + o.netlist +
                                " holds its own load (a step reaches it as t_step)");
}

// carrier.png is drawn from the full-rate rows: --zoom-at must lie among them.
void check_zoom_at(const RunOptions& o, std::int64_t steps, std::int64_t full_rate_from) {
  if (!o.zoom_at) return;
  const double from = static_cast<double>(full_rate_from) * o.dt;
  const double to = static_cast<double>(steps) * o.dt;
  if (std::isfinite(*o.zoom_at) && *o.zoom_at >= from && *o.zoom_at <= to) return;
  char span[64];
  std::snprintf(span, sizeof span, "%.6g to %.6g s", from, to);  // the grid's times, not their last bits
  throw std::invalid_argument("--zoom-at " + number(*o.zoom_at) + " s lies outside the full-rate rows (" + span +
                              "): give a time among them, or more --full-rate-cycles");
}

}  // namespace

RunSettings settings_from(RunOptions o) {
  RunSettings s;
  s.steps = grid_points(o);
  check_inputs(o);
  check_netlist_options(o);
  // The power stage's values are checked by the engine that runs them.
  o.stage.load.kind = load_kind_of(o.load, "--load");
  o.stage.stepped_load = o.stage.load;
  o.stage.stepped_load.kind = load_kind_of(o.step_to, "--step-to");
  o.stage.load_step_time = o.step_time;
  o.stage.load.f = o.stage.stepped_load.f = o.inputs.fr;
  // The reference non-linear load drawing its rated S (nonlinear_load_sizing.h).
  for (plant::LoadParameters* load : {&o.stage.load, &o.stage.stepped_load}) {
    if (load->kind == plant::LoadKind::nonlinear) load->element_scale = plant::rated_element_scale(*load);
  }

  s.metrics.steps = s.steps;
  s.metrics.dt = o.dt;
  s.metrics.fundamental = o.inputs.fr;
  s.metrics.reference_peak = o.inputs.reference_peak;
  s.metrics.window_cycles = simulation::window_cycles(o.window_cycles, o.inputs.fr);
  s.metrics.event_time = std::isfinite(o.step_time) ? o.step_time : 0.0;
  s.metrics.switching_frequency = o.inputs.fsw;
  s.metrics.regulated_harmonics = regulated_harmonics(o);
  s.metrics.analysis_threads = o.analysis_threads;

  const double steps_per_cycle = 1.0 / (o.inputs.fr * o.dt);
  // In [0, steps] whatever --full-rate-cycles is, so the conversion is exact.
  s.full_rate_from = static_cast<std::int64_t>(
      std::fmax(0.0, static_cast<double>(s.steps) - std::round(o.full_rate_cycles * steps_per_cycle)));
  check_zoom_at(o, s.steps, s.full_rate_from);
  check_run_size(o, s.steps);  // before any recorder allocates, and a cycle's steps are within range
  s.envelope_points = std::max<std::int64_t>(1, std::llround(0.5 * steps_per_cycle));
  s.folder = o.output.empty() ? std::filesystem::path("runs") / default_name(o) : std::filesystem::path(o.output);
  s.options = std::move(o);
  return s;
}

ControllerChoice run_controller(RunOptions& options) {
  ControllerChoice controller{options.library, options.tuning};
  controller.fmu_file = options.controller_fmu;
  // An FMU is loaded once, by the run's FreshController, before anything is written.
  controller.refuse_other_controllers();
  if (controller.tuned()) {
    controller.check();
    options.tuned_control_period = controller.tuning().control_period;
    options.tuned_fundamental = controller.tuning().fundamental;
    options.regulator_tuning = controller.tuning();
  }
  return controller;
}

std::unique_ptr<plant::PowerStageEngine> run_engine(const RunOptions& options) {
  EngineOptions engine_options;
  engine_options.netlist = options.netlist;
  engine_options.timeout = options.engine_timeout;
  return make_engine(options.engine, engine_options);
}

}  // namespace quorvane::workbench

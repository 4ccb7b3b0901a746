#include "case_run.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "load_kinds.h"
#include "measurement_window.h"
#include "slowest_mode.h"
#include "standards.h"
#include "tuned_controller.h"

namespace quorvane::workbench {
namespace {

// The load the analysis window sees, as the standards name their test conditions.
std::string load_condition(const RunOptions& o, double window_start) {
  if (!o.netlist.empty()) return "the netlist's own load";
  const bool stepped = std::isfinite(o.step_time) && o.step_time <= window_start;
  return plant::load_condition_name(stepped ? o.stage.stepped_load.kind : o.stage.load.kind);
}

simulation::RunConditions run_conditions(const RunOptions& o, double window_start) {
  simulation::RunConditions c;
  c.fr = o.inputs.fr;
  c.fsw = o.inputs.fsw;
  c.dt = o.dt;
  c.vdc_max = o.inputs.vdc + o.inputs.vdc_ripple;
  c.reference_peak = o.inputs.reference_peak;
  c.event_in_window = std::isfinite(o.step_time) && o.step_time > window_start;
  c.tuned_control_period = o.tuned_control_period;
  c.tuned_fundamental = o.tuned_fundamental;
  c.standard = analysis::standard_named(o.standard).value_or(analysis::StandardId::ieee519);
  c.load_condition = load_condition(o, window_start);
  return c;
}

// Host steps per carrier period, at least one.
std::int64_t carrier_steps(const RunOptions& o) {
  return std::max<std::int64_t>(1, std::llround(1.0 / (o.inputs.fsw * o.dt)));
}

// The peaks against the ratings; a diode-capacitor load's inrush is a peak within
// its first cycle, from start-up or the step to it.
simulation::RatingFigures rating_figures(const RunOptions& o, const simulation::PeakTimesRecorder& peaks) {
  simulation::RatingFigures r;
  r.il = peaks.il();
  r.vo = peaks.vo();
  r.il_max = o.il_max;
  r.vo_max = o.vo_max;
  if (!o.netlist.empty()) return r;
  const double cycle = 1.0 / o.inputs.fr;  // [s]
  const bool stepped = std::isfinite(o.step_time);
  const auto within_first_cycle = [&](double from) { return r.il.time >= from && r.il.time <= from + cycle; };
  if (o.stage.load.kind == plant::LoadKind::nonlinear && within_first_cycle(0.0)) {
    r.il_peak_is_inrush = true;
  } else if (stepped && o.stage.stepped_load.kind == plant::LoadKind::nonlinear && within_first_cycle(o.step_time)) {
    r.il_peak_is_inrush = true;
    r.inrush_from = o.step_time;
  }
  return r;
}

// The model of the stage as the run ends (after the step, if any); empty where the model cannot describe it.
std::optional<analysis::SlowestMode> loop_slowest_mode(const RunOptions& o) {
  if (!o.netlist.empty() || o.engine != "builtin") return std::nullopt;
  plant::PowerStageParameters stage = o.stage;
  if (std::isfinite(o.step_time)) stage.load = stage.stepped_load;
  analysis::LoopConditions conditions;
  conditions.fsw = o.inputs.fsw;
  conditions.dt = o.dt;
  conditions.vdc = o.inputs.vdc;
  conditions.modulation_depth = o.inputs.reference_peak / o.inputs.vdc;
  const tuning::ComputedTable table(o.regulator_tuning);
  return analysis::slowest_mode_of(stage, table.table(), conditions);
}

}  // namespace

CaseRun::CaseRun(const RunSettings& settings)
    : settings_(settings),
      metrics_(settings.metrics, 1.0 / settings.options.inputs.fsw),
      currents_(settings.steps - simulation::analysis_window_samples(settings.metrics), carrier_steps(settings.options),
                settings.options.dt),
      peaks_(settings.options.dt) {
  const RunOptions& o = settings.options;
  if (std::isfinite(o.step_time)) {
    const std::int64_t step_k = simulation::grid_point_at_or_after(o.step_time, o.dt, settings.steps);
    load_step_.emplace(step_k, settings.steps, carrier_steps(o), o.dt, o.inputs.reference_peak);
  }
}

RunOutcome CaseRun::run(plant::PowerStageEngine& engine, simuser_fn* entry,
                        std::vector<simulation::SampleSink*> sinks) {
  const RunOptions& o = settings_.options;
  std::vector<simulation::SampleSink*> recorders = {&metrics_, &currents_, &peaks_};
  if (load_step_) recorders.push_back(&*load_step_);
  sinks.insert(sinks.begin(), recorders.begin(), recorders.end());
  simulation::ClosedLoop loop(entry, o.dt, o.inputs, std::move(sinks));
  engine.run(o.stage, settings_.steps, o.dt, loop);
  RunOutcome outcome;
  outcome.metrics = metrics_.result();
  outcome.metrics.currents = currents_.result();
  outcome.metrics.pwm_resolution =
      simulation::pwm_resolution(o.inputs.fsw, o.dt, o.inputs.vdc, outcome.metrics.bin_width);
  if (const analysis::DeviationSeries* record = load_step_deviation()) {
    outcome.metrics.load_step = analysis::judge_load_step(*record);
  }
  outcome.metrics.ratings = rating_figures(o, peaks_);
  simulation::RunConditions conditions = run_conditions(o, metrics_.window_start());
  // The loop model's slowest mode tells a run still decaying from one that oscillates.
  if (!outcome.metrics.settling_time) conditions.slowest_mode = loop_slowest_mode(o);
  outcome.verdict = simulation::judge_run(outcome.metrics, conditions);
  return outcome;
}

// A step too near the end for one carrier period after it has no deviation to judge.
const analysis::DeviationSeries* CaseRun::load_step_deviation() const {
  return load_step_ && !load_step_->deviation().percent.empty() ? &load_step_->deviation() : nullptr;
}

}  // namespace quorvane::workbench

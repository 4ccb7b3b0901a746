/*
 * Turns the options of one closed-loop simulation into checked settings, runs the case and judges
 * it. Control starts in settings_from, which validates the values, completes both loads and
 * derives step counts and windows from them. CaseRun then builds its recorders from those
 * settings, lets the power-stage engine drive the loop, and gathers the recorders' figures into
 * metrics and a verdict. run_controller must come before settings_from, because the settings take
 * their own copy of the options and derive the regulated harmonics from the controller's tuning.
 * The add_..._options functions bind command-line names to the same option fields.
 */
#include "run_case.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <utility>

#include "engines.h"
#include "load_kinds.h"
#include "number_format.h"
#include "measurement_window.h"
#include "nonlinear_load_sizing.h"
#include "option_checks.h"
#include "regulated_harmonics.h"
#include "run_size.h"
#include "slowest_mode.h"
#include "standards.h"
#include "tuning_option.h"

namespace quorvane::cli {

namespace {

// Values in messages: the shortest decimal that reads back as the same double.
constexpr auto& number = trace::format_double_decimal;

// Number of host steps in the run. Both values are checked before the division, and the
// comparisons are written so that NaN fails them too.
std::int64_t grid_points(const RunOptions& o) {
  require(o.dt > 0.0 && std::isfinite(o.dt), "--dt must be a positive number of seconds, got " + number(o.dt));
  require(o.duration > 0.0 && std::isfinite(o.duration),
          "--duration must be a positive number of seconds, got " + number(o.duration));
  // Rounding absorbs the last-bit error of the division, which truncation could turn into a lost
  // step: 0.5 s at 1e-6 s gives 500000. A duration of 0.4 steps rounds to 0 and is refused. The
  // upper bound also rejects an infinite quotient and keeps the cast below within range.
  const double steps = std::round(o.duration / o.dt);
  require(steps >= 1.0 && steps <= 1e12, "--duration / --dt must give between 1 and 1e12 steps, got " + number(steps));
  return static_cast<std::int64_t>(steps);
}

// The load kind `flag` names (its CLI11 check admits only the table's names).
plant::LoadKind load_kind_of(const std::string& name, const char* flag) {
  const std::optional<plant::LoadKind> kind = plant::load_kind_named(name);
  // The check keeps the dereference below valid for a name that did not pass through the parser's
  // check. The flag serves the message alone, so that it names the option at fault.
  require(kind.has_value(),
          std::string(flag) + " must be " + plant::load_kind_list(plant::LoadSet::all, " or ") + ", got " + name);
  return *kind;
}

// Checks the values that later code divides by or sizes windows with, and throws with the option's
// name at the first one out of range. settings_from calls it before it divides by fr.
void check_inputs(const RunOptions& o) {
  const auto& h = o.inputs;
  require(h.fr > 0.0 && std::isfinite(h.fr), "--fr must be a positive number of hertz, got " + number(h.fr));
  require(std::isfinite(h.reference_peak) && h.reference_peak >= 0.0,
          "--vref-peak must be zero or a positive number of volts, got " + number(h.reference_peak));
  require(h.fsw > 0.0 && std::isfinite(h.fsw), "--fsw must be a positive number of hertz, got " + number(h.fsw));
  require(h.vdc > 0.0 && std::isfinite(h.vdc), "--vdc must be a positive number of volts, got " + number(h.vdc));
  // Ripple below the DC voltage keeps the link positive at its lowest point: 400 V with 20 V of
  // ripple swings between 380 and 420 V.
  require(h.vdc_ripple >= 0.0 && h.vdc_ripple < h.vdc,
          "--vdc-ripple must be at least 0 V and below --vdc, got " + number(h.vdc_ripple));
  // Two finite values can still overflow when added, and run_conditions uses this sum as the
  // highest DC voltage.
  require(std::isfinite(h.vdc + h.vdc_ripple), "--vdc plus --vdc-ripple must be a finite number of volts");
  // Checked even when the ripple amplitude is zero.
  require(h.vdc_ripple_frequency > 0.0 && std::isfinite(h.vdc_ripple_frequency),
          "--vdc-ripple-frequency must be a positive number of hertz, got " + number(h.vdc_ripple_frequency));
  require(o.decimation >= 1, "--decimation must be at least 1");
  require(o.full_rate_cycles >= 0.0 && std::isfinite(o.full_rate_cycles), "--full-rate-cycles must be 0 or more");
  require(o.window_cycles >= 0 && o.window_cycles <= simulation::kMaxWindowCycles,
          "--window-cycles must be 0 (the IEC 61000-4-7 window) or 1 to 1000");
  // An unset limit passes. The message is built before require sees the condition, so value_or is
  // needed there: dereferencing an empty optional would be undefined.
  require(!o.il_max || (*o.il_max > 0.0 && std::isfinite(*o.il_max)),
          "--il-max must be a positive number of amperes, got " + number(o.il_max.value_or(0.0)));
  require(!o.vo_max || (*o.vo_max > 0.0 && std::isfinite(*o.vo_max)),
          "--vo-max must be a positive number of volts, got " + number(o.vo_max.value_or(0.0)));
}

// A netlist run is named after its netlist; the load kinds are not its own.
std::string default_name(const RunOptions& o) {
  // A netlist at models/stage.cir gives netlist-stage. Otherwise the load names the run, and a
  // step adds its target, as in resistive-to-nonlinear.
  if (!o.netlist.empty()) return "netlist-" + std::filesystem::path(o.netlist).stem().string();
  std::string name = o.load;
  if (std::isfinite(o.step_time)) name += "-to-" + o.step_to;
  return name;
}

// A user's netlist holds its own load: the built-in load kinds cannot apply to it.
void check_netlist_options(const RunOptions& o) {
  if (o.netlist.empty()) return;
  // The test is on whether the option was given, not on its value, because load has a default that
  // would otherwise make every netlist run fail.
  require(!o.load_given, "--load " + o.load + " cannot apply to a netlist run: the netlist " + o.netlist +
                             " holds its own load (its values come from --load-R, --load-L, ... as .param lines)");
  require(!o.step_to_given, "--step-to " + o.step_to + " cannot apply to a netlist run: the netlist " + o.netlist +
                                " holds its own load (a step reaches it as t_step)");
}

// carrier.png is drawn from the full-rate rows: --zoom-at must lie among them.
void check_zoom_at(const RunOptions& o, std::int64_t steps, std::int64_t full_rate_from) {
  if (!o.zoom_at) return;
  // Both ends are grid times and both are allowed. With 500000 steps of 1e-6 s and full rate from
  // step 460000, the accepted span is 0.46 to 0.5 s.
  const double from = static_cast<double>(full_rate_from) * o.dt;
  const double to = static_cast<double>(steps) * o.dt;
  if (std::isfinite(*o.zoom_at) && *o.zoom_at >= from && *o.zoom_at <= to) return;
  char span[64];
  std::snprintf(span, sizeof span, "%.6g to %.6g s", from, to);  // the grid's times, not their last bits
  throw std::invalid_argument("--zoom-at " + number(*o.zoom_at) + " s lies outside the full-rate rows (" + span +
                              "): give a time among them, or more --full-rate-cycles");
}

// The load the analysis window sees, as the standards name their test conditions.
std::string load_condition(const RunOptions& o, double window_start) {
  if (!o.netlist.empty()) return "the netlist's own load";
  // A step exactly at the window's start counts as already made, so the window is named after the
  // new load. A later step leaves the first load's name, and run_conditions then sets
  // event_in_window with the complementary strict comparison.
  const bool stepped = std::isfinite(o.step_time) && o.step_time <= window_start;
  return plant::load_condition_name(load_kind_of(stepped ? o.step_to : o.load, stepped ? "--step-to" : "--load"));
}

// Collects what the verdict needs besides the metrics. The slowest mode is not filled in here;
// CaseRun::run adds it when the run has no settling time.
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
  // A name that standard_named does not know falls back to ieee519. The parser's check on
  // --standard keeps such names out for options that come through it.
  c.standard = analysis::standard_named(o.standard).value_or(analysis::StandardId::ieee519);
  c.load_condition = load_condition(o, window_start);
  return c;
}

}  // namespace

// Records the kind and the element values that matter for it, so an open load has no values at
// all. For the non-linear load both the ratings and the elements derived from them are written.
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
      // The elements depend on element_scale, which settings_from sets, so the load should come
      // from completed settings.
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

std::vector<int> regulated_harmonics(const RunOptions& options) {
  // The temporary table lives until the end of this full expression, long enough for the harmonics
  // to be read from it into the returned vector.
  return analysis::regulated_harmonics(tuning::ComputedTable(options.regulator_tuning).table());
}

// Takes the options by value and completes that copy. The order matters: dt, duration and fr are
// validated before anything divides by them, the loads are finished before they are stored, and
// the run size is checked before recorders can be built from the result.
RunSettings settings_from(RunOptions o) {
  RunSettings s;
  s.steps = grid_points(o);
  check_inputs(o);
  check_netlist_options(o);
  // The power stage's values are checked by the engine that runs them.
  o.stage.load.kind = load_kind_of(o.load, "--load");
  // The stepped load starts as a copy of the first, so both share their element values and differ
  // in kind alone. Changes to the element values must therefore come before this line.
  o.stage.stepped_load = o.stage.load;
  o.stage.stepped_load.kind = load_kind_of(o.step_to, "--step-to");
  o.stage.load_step_time = o.step_time;
  // Both loads take the reference frequency as their rated frequency. This has to precede the
  // scaling below, which sizes the non-linear load at that frequency.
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
  // Without a step the infinite step time is replaced by 0, the start of the run.
  s.metrics.event_time = std::isfinite(o.step_time) ? o.step_time : 0.0;
  s.metrics.switching_frequency = o.inputs.fsw;
  s.metrics.regulated_harmonics = regulated_harmonics(o);
  s.metrics.analysis_threads = o.analysis_threads;

  // Host steps in one fundamental cycle: 50 Hz at 1e-6 s gives 20000. Two full-rate cycles are
  // then 40000 steps, so a run of 500000 steps is written at full rate from step 460000.
  const double steps_per_cycle = 1.0 / (o.inputs.fr * o.dt);
  // In [0, steps] whatever --full-rate-cycles is, so the conversion is exact.
  s.full_rate_from = static_cast<std::int64_t>(
      std::fmax(0.0, static_cast<double>(s.steps) - std::round(o.full_rate_cycles * steps_per_cycle)));
  check_zoom_at(o, s.steps, s.full_rate_from);
  check_run_size(o, s.steps);  // before any recorder allocates, and a cycle's steps are within range
  // One envelope row covers half a fundamental cycle, 10000 points at 50 Hz and 1e-6 s. The lower
  // bound of 1 keeps a very coarse step from giving a row of no points.
  s.envelope_points = std::max<std::int64_t>(1, std::llround(0.5 * steps_per_cycle));
  s.folder = o.output.empty() ? std::filesystem::path("runs") / default_name(o) : std::filesystem::path(o.output);
  // Moved last, since the lines above still read o. The stored options hold the completed power
  // stage.
  s.options = std::move(o);
  return s;
}

namespace {

// Host steps per carrier period, at least one.
std::int64_t carrier_steps(const RunOptions& o) {
  // At 10 kHz and 1e-6 s this is 100. A step longer than two carrier periods would round to 0,
  // hence the lower bound.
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
  // With a netlist the stage's load fields do not describe what is connected, so no peak is marked
  // as inrush.
  if (!o.netlist.empty()) return r;
  const double cycle = 1.0 / o.inputs.fr;  // [s]
  const bool stepped = std::isfinite(o.step_time);
  // Both ends count: at 50 Hz a step at 0.3 s covers peaks from 0.3 to 0.32 s.
  const auto within_first_cycle = [&](double from) { return r.il.time >= from && r.il.time <= from + cycle; };
  // Start-up is tested first, so a peak that lies in both first cycles is attributed to start-up
  // if the initial load is non-linear. inrush_from is set just for the step and keeps its default
  // otherwise.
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
  // Works on a copy of the stage, so the settings keep their first load.
  if (std::isfinite(o.step_time)) stage.load = stage.stepped_load;
  analysis::LoopConditions conditions;
  conditions.fsw = o.inputs.fsw;
  conditions.dt = o.dt;
  conditions.vdc = o.inputs.vdc;
  // Peak reference over DC voltage: 320 V from a 400 V link gives 0.8.
  conditions.modulation_depth = o.inputs.reference_peak / o.inputs.vdc;
  const tuning::ComputedTable table(o.regulator_tuning);
  return analysis::slowest_mode_of(stage, table.table(), conditions);
}

}  // namespace

// Without a tuning file the options keep their defaults, which describe the library's own
// controller. With one, check() runs before the tuning is read, and three fields take its values:
// the control period and fundamental for the verdict, and the whole tuning for the loop model and
// the regulated harmonics.
ControllerChoice run_controller(RunOptions& options) {
  ControllerChoice controller{options.library, options.tuning};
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

// Keeps a reference to the settings, which must therefore outlive this object. The current
// recorder is given the grid point where the analysis window begins: a window of 200000 samples in
// 500000 steps begins at 300000.
CaseRun::CaseRun(const RunSettings& settings)
    : settings_(settings),
      metrics_(settings.metrics, 1.0 / settings.options.inputs.fsw),
      currents_(settings.steps - simulation::analysis_window_samples(settings.metrics), carrier_steps(settings.options),
                settings.options.dt),
      peaks_(settings.options.dt) {
  const RunOptions& o = settings.options;
  // The step recorder exists only for a run with a step; load_step_record relies on its absence to
  // return null.
  if (std::isfinite(o.step_time)) {
    const std::int64_t step_k = simulation::grid_point_at_or_after(o.step_time, o.dt, settings.steps);
    load_step_.emplace(step_k, settings.steps, carrier_steps(o), o.dt, o.inputs.reference_peak);
  }
}

// Runs the loop once and reads the recorders afterwards. They are members and are not reset here,
// so use a new CaseRun for each run. The waveform row counts in the outcome stay 0 for the caller
// to fill.
RunOutcome CaseRun::run(plant::PowerStageEngine& engine, simuser_fn* entry,
                        std::vector<simulation::SampleSink*> sinks) {
  const RunOptions& o = settings_.options;
  std::vector<simulation::SampleSink*> recorders = {&metrics_, &currents_, &peaks_};
  if (load_step_) recorders.push_back(&*load_step_);
  // Inserted at the front so that a caller's sink reading a recorder finds it already updated for
  // the same grid point.
  sinks.insert(sinks.begin(), recorders.begin(), recorders.end());
  simulation::ClosedLoop loop(entry, o.dt, o.inputs, std::move(sinks));
  // The engine drives the loop through the object passed here, and the recorders' results are read
  // after it returns.
  engine.run(o.stage, settings_.steps, o.dt, loop);
  RunOutcome outcome;
  outcome.metrics = metrics_.result();
  // Must follow the line above, which replaces the whole metrics object and would wipe these
  // figures. The PWM resolution below likewise needs the bin width that line brings.
  outcome.metrics.currents = currents_.result();
  outcome.metrics.pwm_resolution =
      simulation::pwm_resolution(o.inputs.fsw, o.dt, o.inputs.vdc, outcome.metrics.bin_width);
  if (const analysis::DeviationRecord* record = load_step_record()) {
    outcome.metrics.load_step = analysis::judge_load_step(*record);
  }
  outcome.metrics.ratings = rating_figures(o, peaks_);
  simulation::RunConditions conditions = run_conditions(o, metrics_.window_start());
  // The loop model's slowest mode tells a run still decaying from one that oscillates.
  if (!outcome.metrics.settling_time) conditions.slowest_mode = loop_slowest_mode(o);
  // Comes last because it judges the currents, load step, ratings and slowest mode gathered above.
  outcome.verdict = simulation::judge_run(outcome.metrics, conditions);
  return outcome;
}

// A step too near the end for one carrier period after it has no deviation to judge.
const analysis::DeviationRecord* CaseRun::load_step_record() const {
  // The pointer leads into the recorder held by this object, so it is valid no longer than the
  // CaseRun itself.
  return load_step_ && !load_step_->record().percent.empty() ? &load_step_->record() : nullptr;
}

void add_filter_options(TypedOptions& command, plant::PowerStageParameters& stage) {
  command.add("--L", stage.L, "filter inductance [H]")->capture_default_str();
  command.add("--R-L", stage.R_L, "inductor series resistance [ohm]")->capture_default_str();
  command.add("--C", stage.C, "filter capacitance [F]")->capture_default_str();
}

void add_linear_load_options(TypedOptions& command, plant::LoadParameters& load) {
  command.add("--load-R", load.R, "resistive and rl loads: resistance [ohm]")->capture_default_str();
  // The inductance default is set here as 0.1 H, where the neighbouring options show the value
  // their field already holds.
  command.add("--load-L", load.L, "rl load: inductance [H]")->default_val(0.1)->capture_default_str();
}

// Binds each option to a field of the given options, which must therefore stay in place until
// parsing is done. The load_given and step_to_given flags are not set here, although
// check_netlist_options depends on them.
void add_run_options(TypedOptions& command, RunOptions& options) {
  TypedOptions* c = &command;
  RunOptions* o = &options;
  c->add("--library", o->library, "controller library to load (default: the one built beside this program)");
  c->add("--tuning", o->tuning, kTuningOptionHelp);
  std::vector<std::string> engines = engine_names();
  c->add("--engine", o->engine, "power-stage engine")->check(CLI::IsMember(engines))->capture_default_str();
  c->add("--netlist", o->netlist,
         "ngspice engine: the power stage as your own netlist (following the netlist convention of "
         "docs/commands/ngspice.md; default: the shipped netlists)")
      ->check(CLI::ExistingFile);
  // The accepted range runs from one millisecond to one day.
  c->add("--engine-timeout", o->engine_timeout, "ngspice engine: end a run that serves no host step for this long [s]")
      ->check(CLI::Range(1e-3, 86400.0))
      ->capture_default_str();
  c->add("--duration", o->duration, "simulated time [s]")->capture_default_str();
  c->add("--dt", o->dt, "host step [s]")->capture_default_str();
  c->add("--fr", o->inputs.fr, "reference frequency, input fr [Hz]")->capture_default_str();
  c->add("--vref-peak", o->inputs.reference_peak, "reference amplitude [V peak]")->capture_default_str();
  c->add("--fsw", o->inputs.fsw, "switching frequency, input fsw [Hz] (the resonant sections are tuned for 10 kHz)")
      ->capture_default_str();
  c->add("--vdc", o->inputs.vdc, "DC-link voltage [V]")->capture_default_str();
  c->add("--vdc-ripple", o->inputs.vdc_ripple, "DC-link ripple amplitude [V peak]")->capture_default_str();
  c->add("--vdc-ripple-frequency", o->inputs.vdc_ripple_frequency, "DC-link ripple frequency [Hz]")
      ->capture_default_str();
  add_filter_options(*c, o->stage);
  // One list serves both --load and --step-to, so a step can lead to any kind the run can start
  // with.
  const std::vector<std::string> loads = plant::load_kind_names(plant::LoadSet::all);
  c->add("--load", o->load, "load from t = 0")->check(CLI::IsMember(loads))->capture_default_str();
  // The element values go into the first load; settings_from copies them to the stepped one.
  add_linear_load_options(*c, o->stage.load);
  c->add("--load-S", o->stage.load.S, "nonlinear load: rated apparent power [VA]")->capture_default_str();
  c->add("--load-U", o->stage.load.U, "nonlinear load: rated voltage [V rms]")->capture_default_str();
  c->add("--diode-resistance", o->stage.load.diode_on_resistance,
         "nonlinear load: on-resistance of a conducting diode [ohm]")
      ->capture_default_str();
  // The default is infinity, which the rest of the code reads as no step, so the help says so in
  // words instead of showing the value.
  c->add("--step-time", o->step_time, "time of a load step [s] (default: no step)");
  c->add("--step-to", o->step_to, "load after the step (same element values)")
      ->check(CLI::IsMember(loads))
      ->capture_default_str();
  c->add("--full-rate-cycles", o->full_rate_cycles,
         "waveforms.csv holds every step over this many last fundamental cycles [cycles]")
      ->capture_default_str();
  c->add("--decimation", o->decimation, "elsewhere, one row every this many steps")->capture_default_str();
  c->add("--waveforms", o->waveforms,
         "the waveform rows as csv (waveforms.csv) or npy (waveforms.npy, a NumPy structured array of the same "
         "columns; columns.json names the file)")
      ->check(CLI::IsMember({"csv", "npy"}))
      ->capture_default_str();
  c->add("--standard", o->standard, "what the output is judged by: " + analysis::standards_help())
      ->check(CLI::IsMember(analysis::standard_names()))
      ->capture_default_str();
  // Bound to an optional, so leaving the option out means no limit, which differs from a limit of
  // zero that check_inputs refuses.
  c->add("--il-max", o->il_max,
         "the inductor's saturation or current limit [A]: a peak of |il| above it fails the run");
  c->add("--vo-max", o->vo_max,
         "the capacitor's and switches' voltage rating [V]: a peak of |vo| above it fails the run");
  c->add("--window-cycles", o->window_cycles,
         "analysis window at the end of the run [fundamental cycles]; 0: IEC 61000-4-7's, the whole cycles "
         "nearest 200 ms (10 at 50 Hz, 12 at 60 Hz)")
      ->capture_default_str();
}

// Wraps the plain command and forwards, so both overloads register the same options.
void add_run_options(CLI::App& command, RunOptions& options) {
  TypedOptions typed(command);
  add_run_options(typed, options);
}

}  // namespace quorvane::cli

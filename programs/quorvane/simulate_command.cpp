#include "simulate_command.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "build_info.h"
#include "closed_loop.h"
#include "controller_library.h"
#include "current_metrics_recorder.h"
#include "engines.h"
#include "envelope_recorder.h"
#include "exit_status.h"
#include "file_digest.h"
#include "load_step_recorder.h"
#include "metrics_report.h"
#include "npy_writer.h"
#include "number_format.h"
#include "option_checks.h"
#include "plot_data.h"
#include "plot_runner.h"
#include "progress_bar.h"
#include "results_folder.h"
#include "run_metrics.h"
#include "run_verdict.h"
#include "trace_csv.h"
#include "tuning_option.h"
#include "waveform_columns.h"
#include "waveform_recorder.h"

namespace quorvane::cli {
namespace {

// Values in messages: the shortest decimal that reads back as the same double.
constexpr auto& number = trace::format_double_decimal;

const std::map<std::string, plant::LoadKind> kLoadKinds = {{"open", plant::LoadKind::open},
                                                           {"resistive", plant::LoadKind::resistive},
                                                           {"rl", plant::LoadKind::rl},
                                                           {"nonlinear", plant::LoadKind::nonlinear}};

const std::vector<std::string> kResultFiles = {"waveforms.csv", "envelope.csv", "metrics.json", "voltage.png",
                                               "carrier.png",   "spectrum.png", "envelope.png"};
// Beside them: the columns' units and meanings, and a load step's deviation.
const std::vector<std::string> kMoreResultFiles = {"columns.json", "load_step.csv", "load_step.png", "step.png"};

struct SimulateOptions {
  std::string library;
  std::string tuning;                            // --tuning: a tuning file run in place of the library
  double tuned_control_period = kControlPeriod;  // [s] of the tuning run (the library's by default)
  double tuned_fundamental = 50.0;               // [Hz] likewise
  std::string engine = "builtin";
  std::string netlist;           // ngspice engine: the user's netlist (empty: the shipped ones)
  double engine_timeout = 60.0;  // [s] ngspice engine: longest time without progress
  std::string output;
  double duration = 0.5;  // [s]
  double dt = 1e-6;       // [s]
  simulation::ControllerInputs inputs;
  plant::PowerStageParameters stage;
  std::string load = "resistive";
  std::string step_to = "resistive";
  double step_time = std::numeric_limits<double>::infinity();  // [s]
  double full_rate_cycles = 2.0;
  long decimation = 50;
  int window_cycles = 10;
  std::string python = kDefaultPython;
  std::optional<double> zoom_at;  // [s] carrier.png's centre (default: the peak of vo)
  bool no_plots = false;
  bool quiet = false;
  bool load_given = false;     // --load on the command line
  bool step_to_given = false;  // --step-to on the command line
};

class ProgressSink : public simulation::SampleSink {
 public:
  explicit ProgressSink(ProgressBar& bar) : bar_(bar) {}
  void on_sample(const simulation::GridSample& sample) override { bar_.update(sample.k); }

 private:
  ProgressBar& bar_;
};

std::int64_t grid_points(const SimulateOptions& o) {
  require(o.dt > 0.0 && std::isfinite(o.dt), "--dt must be a positive number of seconds, got " + number(o.dt));
  require(o.duration > 0.0 && std::isfinite(o.duration),
          "--duration must be a positive number of seconds, got " + number(o.duration));
  const double steps = std::round(o.duration / o.dt);
  require(steps >= 1.0 && steps <= 1e12, "--duration / --dt must give between 1 and 1e12 steps, got " + number(steps));
  return static_cast<std::int64_t>(steps);
}

void check_inputs(const SimulateOptions& o) {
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
  require(o.window_cycles >= 1 && o.window_cycles <= 1000, "--window-cycles must be 1 to 1000");
}

// carrier.png is drawn from the full-rate rows: --zoom-at must lie among them.
void check_zoom_at(const SimulateOptions& o, std::int64_t steps, std::int64_t full_rate_from) {
  if (!o.zoom_at) return;
  const double from = static_cast<double>(full_rate_from) * o.dt;
  const double to = static_cast<double>(steps) * o.dt;
  if (std::isfinite(*o.zoom_at) && *o.zoom_at >= from && *o.zoom_at <= to) return;
  char span[64];
  std::snprintf(span, sizeof span, "%.6g to %.6g s", from, to);  // the grid's times, not their last bits
  throw std::invalid_argument("--zoom-at " + number(*o.zoom_at) + " s lies outside the full-rate rows (" + span +
                              "): give a time among them, or more --full-rate-cycles");
}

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
      const auto e = plant::size_nonlinear_load(load.S, load.U, load.f);
      j["S_VA"] = load.S;
      j["U_V"] = load.U;
      j["f_Hz"] = load.f;
      j["Rs_ohm"] = e.Rs;
      j["R1_ohm"] = e.R1;
      j["C_F"] = e.C;
      j["diode_on_resistance_ohm"] = load.diode_on_resistance;
      break;
    }
  }
  return j;
}

// A netlist run is named after its netlist; the load kinds are not its own.
std::string default_name(const SimulateOptions& o) {
  if (!o.netlist.empty()) return "netlist-" + std::filesystem::path(o.netlist).stem().string();
  std::string name = o.load;
  if (std::isfinite(o.step_time)) name += "-to-" + o.step_to;
  return name;
}

// A user's netlist holds its own load: the built-in load kinds cannot apply to it.
void check_netlist_options(const SimulateOptions& o) {
  if (o.netlist.empty()) return;
  require(!o.load_given, "--load " + o.load + " cannot apply to a netlist run: the netlist " + o.netlist +
                             " holds its own load (its values come from --load-R, --load-L, ... as .param lines)");
  require(!o.step_to_given, "--step-to " + o.step_to + " cannot apply to a netlist run: the netlist " + o.netlist +
                                " holds its own load (a step reaches it as t_step)");
}

nlohmann::json netlist_json(const SimulateOptions& o) {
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

simulation::RunConditions run_conditions(const SimulateOptions& o, double window_start) {
  simulation::RunConditions c;
  c.fr = o.inputs.fr;
  c.fsw = o.inputs.fsw;
  c.dt = o.dt;
  c.vdc_max = o.inputs.vdc + o.inputs.vdc_ripple;
  c.reference_peak = o.inputs.reference_peak;
  c.event_in_window = std::isfinite(o.step_time) && o.step_time > window_start;
  c.tuned_control_period = o.tuned_control_period;
  c.tuned_fundamental = o.tuned_fundamental;
  return c;
}

// One run's settings, derived from the options and checked: what the engine,
// the recorders and the report are given.
struct SimulateSettings {
  SimulateOptions options;  // with the power stage completed from the load options
  std::int64_t steps = 0;
  std::int64_t full_rate_from = 0;   // first grid point written at full rate
  std::int64_t envelope_points = 1;  // grid points per envelope row
  simulation::MetricsSettings metrics;
  std::filesystem::path folder;
};

SimulateSettings settings_from(SimulateOptions o) {
  SimulateSettings s;
  s.steps = grid_points(o);
  check_inputs(o);
  check_netlist_options(o);
  // The power stage's values are checked by the engine that runs them.
  o.stage.load.kind = kLoadKinds.at(o.load);
  o.stage.stepped_load = o.stage.load;
  o.stage.stepped_load.kind = kLoadKinds.at(o.step_to);
  o.stage.load_step_time = o.step_time;
  o.stage.load.f = o.stage.stepped_load.f = o.inputs.fr;

  s.metrics.steps = s.steps;
  s.metrics.dt = o.dt;
  s.metrics.fundamental = o.inputs.fr;
  s.metrics.reference_peak = o.inputs.reference_peak;
  s.metrics.window_cycles = o.window_cycles;
  s.metrics.event_time = std::isfinite(o.step_time) ? o.step_time : 0.0;

  const double steps_per_cycle = 1.0 / (o.inputs.fr * o.dt);
  // In [0, steps] whatever --full-rate-cycles is, so the conversion is exact.
  s.full_rate_from = static_cast<std::int64_t>(
      std::fmax(0.0, static_cast<double>(s.steps) - std::round(o.full_rate_cycles * steps_per_cycle)));
  s.envelope_points = std::max<std::int64_t>(1, std::llround(0.5 * steps_per_cycle));
  check_zoom_at(o, s.steps, s.full_rate_from);
  s.folder = o.output.empty() ? std::filesystem::path("runs") / default_name(o) : std::filesystem::path(o.output);
  s.options = std::move(o);
  return s;
}

// load_step.csv: the deviation after the step, and each class's bounds at that time.
void write_load_step_csv(const analysis::DeviationRecord& record, const ResultsFolder& results) {
  std::vector<std::string> columns = {"t_after_step_s", "deviation_percent"};
  for (const auto& curve : analysis::kDynamicPerformanceCurves) {
    const std::string name = "class" + std::to_string(curve.dynamic_class);
    columns.push_back(name + "_upper_percent");
    columns.push_back(name + "_lower_percent");
  }
  std::ostringstream text;
  trace::CsvWriter writer(text, columns, trace::NumberForm::decimal);
  std::vector<double> row(columns.size());
  for (std::size_t i = 0; i < record.percent.size(); ++i) {
    const double t = static_cast<double>(i + 1) * record.period_s;  // [s] the end of the averaged period
    row[0] = t;
    row[1] = record.percent[i];
    std::size_t column = 2;
    for (const auto& curve : analysis::kDynamicPerformanceCurves) {
      const analysis::CurveSegment bound = analysis::curve_at(curve, t);
      row[column++] = bound.upper_percent;
      row[column++] = bound.lower_percent;
    }
    writer.write_row(row.data());
  }
  results.write_file("load_step.csv", text.str());
}

struct RunOutcome {
  simulation::RunMetrics metrics;
  simulation::Verdict verdict;
  std::int64_t waveform_rows = 0;
};

// The closed loop with its recorders; waveforms.csv and envelope.csv go into
// `results`, and with `plot_data` also what the plots draw.
RunOutcome run_closed_loop(const SimulateSettings& s, plant::PowerStageEngine& engine, simuser_fn* entry,
                           const ResultsFolder& results, bool plot_data) {
  const SimulateOptions& o = s.options;
  simulation::MetricsRecorder metrics(s.metrics, 1.0 / o.inputs.fsw);
  std::ofstream waveforms(results.file("waveforms.csv"), std::ios::binary);
  std::ofstream envelope(results.file("envelope.csv"), std::ios::binary);
  if (!waveforms || !envelope) throw std::runtime_error("cannot write into " + results.temporary().string());
  simulation::WaveformRecorder waveform_recorder(waveforms, s.full_rate_from, o.decimation);
  simulation::EnvelopeRecorder envelope_recorder(envelope, s.envelope_points, &metrics);
  std::optional<simulation::WaveformPlotData> waveform_plot;
  std::optional<trace::NpyWriter> envelope_plot;
  if (plot_data) {
    waveform_plot.emplace(results.temporary().string(), s.steps, s.full_rate_from, o.decimation);
    envelope_plot.emplace(results.file(simulation::kPlotEnvelopeFile).string(),
                          simulation::EnvelopeRecorder::column_names());
    waveform_recorder.also_into(&*waveform_plot);
    envelope_recorder.also_into(&*envelope_plot);
  }
  ProgressBar bar("simulating", s.steps, o.quiet ? ProgressBar::Shown::never : ProgressBar::Shown::on_terminal);
  ProgressSink progress(bar);
  std::vector<simulation::SampleSink*> sinks = {&metrics, &waveform_recorder, &envelope_recorder};
  if (bar.active()) sinks.push_back(&progress);  // a bar that is never drawn costs nothing per step
  const std::int64_t carrier_steps = std::max<std::int64_t>(1, std::llround(1.0 / (o.inputs.fsw * o.dt)));
  const std::int64_t window_samples = simulation::analysis_window_samples(s.metrics);
  simulation::CurrentMetricsRecorder currents(s.steps - window_samples, window_samples, carrier_steps, o.dt);
  sinks.push_back(&currents);
  std::optional<simulation::LoadStepRecorder> load_step;
  if (std::isfinite(o.step_time)) {
    const std::int64_t step_k = simulation::grid_point_at_or_after(o.step_time, o.dt, s.steps);
    load_step.emplace(step_k, s.steps, carrier_steps, o.dt, o.inputs.reference_peak);
    sinks.push_back(&*load_step);
  }
  simulation::ClosedLoop loop(entry, o.dt, o.inputs, sinks);
  engine.run(o.stage, s.steps, o.dt, loop);
  bar.finish();
  waveform_recorder.finish();
  envelope_recorder.finish();
  waveforms.close();
  envelope.close();
  if (!waveforms || !envelope)
    throw std::runtime_error("cannot write the waveforms into " + results.temporary().string());
  if (waveform_plot) waveform_plot->finish();
  if (envelope_plot) envelope_plot->finish();

  RunOutcome outcome;
  outcome.metrics = metrics.result();
  outcome.metrics.currents = currents.result();
  // A step too near the end for one carrier period after it has no deviation to judge.
  if (load_step && !load_step->record().percent.empty()) {
    outcome.metrics.load_step = analysis::judge_load_step(load_step->record());
    write_load_step_csv(load_step->record(), results);
  }
  results.write_file("columns.json", simulation::waveform_columns_json());
  outcome.verdict = simulation::judge_run(outcome.metrics, run_conditions(o, metrics.window_start()));
  outcome.waveform_rows = waveform_recorder.rows();
  return outcome;
}

// metrics.json: the figures, the verdict, and what the run was.
void write_metrics(const SimulateSettings& s, const RunOutcome& outcome, const nlohmann::json& netlist_record,
                   const ControllerChoice& controller, const ResultsFolder& results) {
  const SimulateOptions& o = s.options;
  nlohmann::json json = metrics_json(outcome.metrics, outcome.verdict);
  json["tool"] = {{"version", QUORVANE_TOOL_VERSION}, {"source_revision", QUORVANE_SOURCE_REVISION}};
  json["run"] = {
      {"engine", o.engine},
      {"netlist", netlist_record},
      {"library", controller.tuned() ? nlohmann::json(nullptr) : nlohmann::json(controller.library_path())},
      {"controller", controller.record()},
      {"duration_s", static_cast<double>(s.steps) * o.dt},
      {"dt_s", o.dt},
      {"steps", s.steps},
      {"fr_Hz", o.inputs.fr},
      {"vref_peak_V", o.inputs.reference_peak},
      {"fsw_Hz", o.inputs.fsw},
      {"vdc_V", o.inputs.vdc},
      {"vdc_ripple_V", o.inputs.vdc_ripple},
      {"vdc_ripple_frequency_Hz", o.inputs.vdc_ripple_frequency},
      {"filter", {{"L_H", o.stage.L}, {"R_L_ohm", o.stage.R_L}, {"C_F", o.stage.C}}},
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
  results.write_file("metrics.json", json.dump(2) + "\n");
}

// The plots' data, and a figure a killed script left unfinished: no run's files.
void remove_plot_files(const ResultsFolder& results) {
  std::vector<std::string> names = {simulation::kPlotWindowFile, simulation::kPlotOverviewFile,
                                    simulation::kPlotEnvelopeFile};
  std::vector<std::string> files = kResultFiles;
  files.insert(files.end(), kMoreResultFiles.begin(), kMoreResultFiles.end());
  for (const std::string& file : files) {
    if (file.size() > 4 && file.compare(file.size() - 4, 4, ".png") == 0) names.push_back("." + file + ".partial");
  }
  for (const std::string& name : names) {
    std::error_code ec;
    std::filesystem::remove(results.file(name), ec);
  }
}

std::string run_title(const SimulateSettings& s) {
  const SimulateOptions& o = s.options;
  std::string title = "quorvane simulate: " + (o.netlist.empty() ? o.load + " load" : "netlist " + o.netlist);
  if (std::isfinite(o.step_time)) title += ", step to " + o.step_to + " at " + number(o.step_time) + " s";
  title +=
      " (" + o.engine + " engine, " + number(static_cast<double>(s.steps) * o.dt) + " s at dt " + number(o.dt) + " s)";
  return title;
}

void run_simulate(SimulateOptions options) {
  ControllerChoice controller{options.library, options.tuning};
  if (controller.tuned()) {
    controller.check();
    options.tuned_control_period = controller.tuning().control_period;
    options.tuned_fundamental = controller.tuning().fundamental;
  }
  const SimulateSettings s = settings_from(options);
  const SimulateOptions& o = s.options;
  // The engine checks a user's netlist, and the library is loaded, before anything is written.
  EngineOptions engine_options;
  engine_options.netlist = o.netlist;
  engine_options.timeout = o.engine_timeout;
  const auto engine = make_engine(o.engine, engine_options);
  const nlohmann::json netlist_record = o.netlist.empty() ? nlohmann::json(nullptr) : netlist_json(o);
  const FreshController fresh(controller, loader::LoadAs::shared_image);
  std::vector<std::string> result_files = kResultFiles;
  result_files.insert(result_files.end(), kMoreResultFiles.begin(), kMoreResultFiles.end());
  ResultsFolder results(s.folder, result_files);
  // Started now, so Python imports while the loop runs; stopped first if the run fails.
  std::optional<PlotProcess> plots;
  if (!o.no_plots) plots.emplace(o.python, "plot_run.py", std::vector<std::string>{results.temporary().string()});

  const RunOutcome outcome = run_closed_loop(s, *engine, fresh.entry(), results, plots.has_value());
  write_metrics(s, outcome, netlist_record, controller, results);
  if (plots) plots->start_drawing();
  const std::string title = run_title(s) + (controller.tuned() ? "\n  " + controller.label() : "");
  if (!o.quiet) std::fputs(metrics_table(outcome.metrics, outcome.verdict, title).c_str(), stdout);
  if (plots) {
    plots->finish();
    remove_plot_files(results);
  }
  results.commit();
  if (!o.quiet) std::printf("results in %s\n", results.path().string().c_str());
  if (!outcome.verdict.passed) {
    std::string message = "the run failed its checks (results in " + results.path().string() + "):";
    for (const std::string& reason : outcome.verdict.reasons) message += "\n  " + reason;
    throw ChecksFailed(message);
  }
}

}  // namespace

void add_simulate_command(CLI::App& app) {
  auto o = std::make_shared<SimulateOptions>();
  CLI::App* c = app.add_subcommand(
      "simulate",
      "Run the controller library in closed loop with an inverter power stage (H-bridge, LC filter, load),\n"
      "one simuser call per host step, and write waveforms.csv (its columns in columns.json), envelope.csv,\n"
      "metrics.json, load_step.csv after a load step, and plots.");
  c->add_option("--library", o->library, "controller library to load (default: the one built beside this program)");
  c->add_option("--tuning", o->tuning, kTuningOptionHelp);
  std::vector<std::string> engines = engine_names();
  c->add_option("--engine", o->engine, "power-stage engine")->check(CLI::IsMember(engines))->capture_default_str();
  c->add_option("--netlist", o->netlist,
                "ngspice engine: the power stage as your own netlist (see the README's netlist convention; "
                "default: the shipped netlists)")
      ->check(CLI::ExistingFile);
  c->add_option("--engine-timeout", o->engine_timeout,
                "ngspice engine: end a run that serves no host step for this long [s]")
      ->check(CLI::Range(1e-3, 86400.0))
      ->capture_default_str();
  c->add_option("-o,--output", o->output,
                "results folder (default: runs/<load>[-to-<load>], runs/netlist-<name> for a netlist)");
  c->add_option("--duration", o->duration, "simulated time [s]")->capture_default_str();
  c->add_option("--dt", o->dt, "host step [s]")->capture_default_str();
  c->add_option("--fr", o->inputs.fr, "reference frequency, input fr [Hz]")->capture_default_str();
  c->add_option("--vref-peak", o->inputs.reference_peak, "reference amplitude [V peak]")->capture_default_str();
  c->add_option("--fsw", o->inputs.fsw,
                "switching frequency, input fsw [Hz] (the resonant sections are tuned for 10 kHz)")
      ->capture_default_str();
  c->add_option("--vdc", o->inputs.vdc, "DC-link voltage [V]")->capture_default_str();
  c->add_option("--vdc-ripple", o->inputs.vdc_ripple, "DC-link ripple amplitude [V peak]")->capture_default_str();
  c->add_option("--vdc-ripple-frequency", o->inputs.vdc_ripple_frequency, "DC-link ripple frequency [Hz]")
      ->capture_default_str();
  c->add_option("--L", o->stage.L, "filter inductance [H]")->capture_default_str();
  c->add_option("--R-L", o->stage.R_L, "inductor series resistance [ohm]")->capture_default_str();
  c->add_option("--C", o->stage.C, "filter capacitance [F]")->capture_default_str();
  std::vector<std::string> loads;
  for (const auto& [name, kind] : kLoadKinds) loads.push_back(name);
  c->add_option("--load", o->load, "load from t = 0")->check(CLI::IsMember(loads))->capture_default_str();
  c->add_option("--load-R", o->stage.load.R, "resistive and rl loads: resistance [ohm]")->capture_default_str();
  c->add_option("--load-L", o->stage.load.L, "rl load: inductance [H]")->default_val(0.1)->capture_default_str();
  c->add_option("--load-S", o->stage.load.S, "nonlinear load: rated apparent power [VA]")->capture_default_str();
  c->add_option("--load-U", o->stage.load.U, "nonlinear load: rated voltage [V rms]")->capture_default_str();
  c->add_option("--diode-resistance", o->stage.load.diode_on_resistance,
                "nonlinear load: on-resistance of a conducting diode [ohm]")
      ->capture_default_str();
  c->add_option("--step-time", o->step_time, "time of a load step [s] (default: no step)");
  c->add_option("--step-to", o->step_to, "load after the step (same element values)")
      ->check(CLI::IsMember(loads))
      ->capture_default_str();
  c->add_option("--full-rate-cycles", o->full_rate_cycles,
                "waveforms.csv holds every step over this many last fundamental cycles [cycles]")
      ->capture_default_str();
  c->add_option("--decimation", o->decimation, "elsewhere, one row every this many steps")->capture_default_str();
  c->add_option("--window-cycles", o->window_cycles, "analysis window at the end of the run [fundamental cycles]")
      ->capture_default_str();
  c->add_option("--python", o->python, "Python interpreter with matplotlib, for the plots")->capture_default_str();
  c->add_option("--zoom-at", o->zoom_at,
                "carrier.png: centre its two carrier periods on this time, among the full-rate rows [s] "
                "(default: the peak of vo there)");
  c->add_flag("--no-plots", o->no_plots, "write no plots");
  c->add_flag("-q,--quiet", o->quiet, "print neither progress nor the metrics table");
  c->callback([o, c] {
    o->load_given = c->count("--load") > 0;
    o->step_to_given = c->count("--step-to") > 0;
    run_simulate(*o);
  });
}

}  // namespace quorvane::cli

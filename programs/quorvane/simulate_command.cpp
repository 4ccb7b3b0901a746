#include "simulate_command.h"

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
#include "engines.h"
#include "exit_status.h"
#include "file_digest.h"
#include "metrics_report.h"
#include "number_format.h"
#include "option_checks.h"
#include "parent_watch.h"
#include "plot_data.h"
#include "plot_runner.h"
#include "progress_bar.h"
#include "results_folder.h"
#include "run_case.h"
#include "run_metrics.h"
#include "run_recording.h"
#include "report_command.h"
#include "report_folder.h"
#include "run_verdict.h"
#include "trace_csv.h"
#include "verdict_edges_report.h"
#include "tuning_option.h"
#include "waveform_columns.h"

namespace quorvane::cli {
namespace {

using SimulateOptions = RunOptions;
using SimulateSettings = RunSettings;

// Values in messages: the shortest decimal that reads back as the same double.
constexpr auto& number = trace::format_double_decimal;

const std::vector<std::string> kResultFiles = {"waveforms.csv", "envelope.csv", "metrics.json", "voltage.png",
                                               "carrier.png",   "spectrum.png", "envelope.png"};
// Beside them: the columns' units and meanings, and a load step's deviation.
const std::vector<std::string> kMoreResultFiles = {"waveforms.npy", "columns.json", "load_step.csv", "load_step.png",
                                                   "step.png"};

class ProgressSink : public simulation::SampleSink {
 public:
  explicit ProgressSink(ProgressBar& bar) : bar_(bar) {}
  void on_sample(const simulation::GridSample& sample) override { bar_.update(sample.k); }
  void on_block(const simulation::SampleColumns& block) override {
    if (block.count > 0) bar_.update(block.first_k + static_cast<std::int64_t>(block.count) - 1);
  }

 private:
  ProgressBar& bar_;
};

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

// The closed loop with its recorders; waveforms.csv and envelope.csv go into
// `results`, and with `plot_data` also what the plots draw.
RunOutcome run_closed_loop(const SimulateSettings& s, plant::PowerStageEngine& engine, simuser_fn* entry,
                           const ResultsFolder& results, bool plot_data) {
  const SimulateOptions& o = s.options;
  CaseRun run(s);
  const bool npy = o.waveforms == "npy";
  const std::string waveform_file = npy ? "waveforms.npy" : "waveforms.csv";
  std::ofstream waveforms;  // the CSV text; a .npy file is written by its recorder
  if (!npy) waveforms.open(results.file(waveform_file), std::ios::binary);
  std::ofstream envelope(results.file("envelope.csv"), std::ios::binary);
  if ((!npy && !waveforms) || !envelope) throw std::runtime_error("cannot write into " + results.temporary().string());
  simulation::RecordingLayout layout{s.steps, s.full_rate_from, o.decimation, s.envelope_points, std::nullopt};
  if (o.zoom_at) {
    // Two carrier periods around the centre, and one more each side for the compare levels before them.
    const double carrier = std::trunc((1.0 / o.inputs.fsw) / o.dt) * o.dt;  // [s]
    const double half = 2.0 * carrier + 2.0 * o.dt;
    layout.zoom = simulation::PlotZoom{*o.zoom_at - half, *o.zoom_at + half};
  }
  const std::string plot_folder = plot_data ? results.temporary().string() : std::string();
  std::optional<simulation::RunRecording> recording_into;
  if (npy) {
    recording_into.emplace(results.file(waveform_file).string(), envelope, layout, &run.metrics(), plot_folder);
  } else {
    recording_into.emplace(waveforms, envelope, layout, &run.metrics(), plot_folder);
  }
  simulation::RunRecording& recording = *recording_into;
  ProgressBar bar("simulating", s.steps, o.quiet ? ProgressBar::Shown::never : ProgressBar::Shown::on_terminal);
  ProgressSink progress(bar);
  std::vector<simulation::SampleSink*> sinks = recording.sinks();
  if (bar.active()) sinks.push_back(&progress);  // a bar that is never drawn costs nothing per step
  RunOutcome outcome = run.run(engine, entry, sinks);
  bar.finish();
  recording.finish_rows();
  if (!npy) waveforms.close();
  envelope.close();
  if ((!npy && !waveforms) || !envelope)
    throw std::runtime_error("cannot write the waveforms into " + results.temporary().string());
  recording.finish_plot_data();
  if (const analysis::DeviationRecord* record = run.load_step_record()) write_load_step_csv(*record, results);
  results.write_file("columns.json", simulation::waveform_columns_json(waveform_file));
  outcome.waveform_rows = recording.waveform_rows();
  outcome.plot_window_rows_left_out = recording.plot_window_rows_left_out();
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
  results.write_file("metrics.json", json.dump(2) + "\n");
}

// The plots' data, and a figure a killed script left unfinished: no run's files.
void remove_plot_files(const ResultsFolder& results) {
  std::vector<std::string> names = {simulation::kPlotWindowFile, simulation::kPlotOverviewFile,
                                    simulation::kPlotEnvelopeFile, simulation::kPlotZoomFile};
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

}  // namespace

void run_simulate(const RunOptions& given, bool write_report) {
  RunOptions options = given;
  const ControllerChoice controller = run_controller(options);
  const SimulateSettings s = settings_from(options);
  const SimulateOptions& o = s.options;
  // The engine checks a user's netlist, and the library is loaded, before anything is written.
  const auto engine = run_engine(o);
  const nlohmann::json netlist_record = o.netlist.empty() ? nlohmann::json(nullptr) : netlist_json(o);
  const FreshController fresh(controller, loader::LoadAs::shared_image);
  std::vector<std::string> result_files = kResultFiles;
  result_files.insert(result_files.end(), kMoreResultFiles.begin(), kMoreResultFiles.end());
  result_files.emplace_back(report::kReportFile);
  ResultsFolder results(s.folder, result_files);
  // Started now, so Python imports while the loop runs; stopped first if the run fails.
  std::optional<PlotProcess> plots;
  if (!o.no_plots) plots.emplace(o.python, "plot_run.py", std::vector<std::string>{results.temporary().string()});

  const RunOutcome outcome = run_closed_loop(s, *engine, fresh.entry(), results, plots.has_value());
  write_metrics(s, outcome, netlist_record, controller, results);
  if (plots) plots->start_drawing();
  const std::string title = run_title(s) + (controller.tuned() ? "\n  " + controller.label() : "");
  if (!o.quiet) std::fputs(metrics_table(outcome.metrics, outcome.verdict, title).c_str(), stdout);
  if (plots && !o.quiet && outcome.plot_window_rows_left_out > 0) {
    std::printf(
        "plots: voltage.png and spectrum.png draw the last %lld full-rate rows (%s s); waveforms.%s "
        "holds all of them\n",
        static_cast<long long>(simulation::kMaxPlotWindowRows),
        number(static_cast<double>(simulation::kMaxPlotWindowRows) * o.dt).c_str(), o.waveforms.c_str());
  }
  if (plots) {
    plots->finish();
    remove_plot_files(results);
  }
  if (write_report) write_folder_report(results.temporary(), results.path());
  results.commit();
  if (!o.quiet) std::printf("results in %s\n", results.path().string().c_str());
  if (!outcome.verdict.passed) {
    std::string message = "the run failed its checks (results in " + results.path().string() + "):";
    for (const std::string& reason : outcome.verdict.reasons) message += "\n  " + reason;
    throw ChecksFailed(message);
  }
  if (outcome.verdict.inconclusive) throw ChecksFailed(inconclusive_message(outcome.verdict, results.path()));
}

void add_simulate_command(CLI::App& app) {
  auto o = std::make_shared<SimulateOptions>();
  CLI::App* c = app.add_subcommand(
      "simulate",
      "Run the controller library in closed loop with an inverter power stage (H-bridge, LC filter, load),\n"
      "one simuser call per host step, and write waveforms.csv (its columns in columns.json), envelope.csv,\n"
      "metrics.json, load_step.csv after a load step, and plots.");
  add_run_options(*c, *o);
  c->add_option("-o,--output", o->output,
                "results folder (default: runs/<load>[-to-<load>], runs/netlist-<name> for a netlist)");
  c->add_option("--python", o->python, "Python interpreter with matplotlib, for the plots")->capture_default_str();
  c->add_option("--zoom-at", o->zoom_at,
                "carrier.png: centre its two carrier periods on this time, among the full-rate rows [s] "
                "(default: the peak of vo there)");
  c->add_flag("--no-plots", o->no_plots, "write no plots (report.html is still written)");
  auto no_report = std::make_shared<bool>(false);
  c->add_flag("--no-report", *no_report, "write no report.html");
  c->add_flag("-q,--quiet", o->quiet, "print neither progress nor the metrics table");
  c->callback([o, c, no_report] {
    o->load_given = c->count("--load") > 0;
    o->step_to_given = c->count("--step-to") > 0;
    // Here, not in run_simulate: a sweep's worker runs that in a process of its own already.
    loader::watch_run_from_parent();  // an _exit inside the library is then seen, and its debris removed
    run_simulate(*o, !*no_report);
  });
}

}  // namespace quorvane::cli

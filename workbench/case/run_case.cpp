#include "run_case.h"

#include <cmath>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "dynamic_performance_curves.h"
#include "grid_sample_row.h"
#include "held_waveform_rows.h"
#include "metrics_file.h"
#include "plot_data.h"
#include "plot_runner.h"
#include "report_folder.h"
#include "results_folder.h"
#include "run_page.h"
#include "waveform_files.h"
#include "trace_csv.h"
#include "waveform_columns.h"

namespace quorvane::workbench {
namespace {

const std::vector<std::string> kResultFiles = {
    "waveforms.csv", "envelope.csv", "metrics.json", "voltage.png", "carrier.png", "spectrum.png", "envelope.png",
    // the columns' units and meanings, and a load step's deviation
    "waveforms.npy", "columns.json", "load_step.csv", "load_step.png", "step.png", report::kReportFile,
    // each decimated row's every-step least and largest values
    simulation::kWaveformExtremesFile};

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

// load_step.csv: the deviation after the step, and each class's bounds at that time.
void write_load_step_csv(const analysis::DeviationSeries& record, const ResultsFolder& results) {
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

// The sinks every run has besides the recorders: the caller's, and a progress bar that is drawn.
std::vector<simulation::SampleSink*> with_progress(std::vector<simulation::SampleSink*> sinks, ProgressBar& bar,
                                                   ProgressSink& progress) {
  if (bar.active()) sinks.push_back(&progress);  // a bar that is never drawn costs nothing per step
  return sinks;
}

// The closed loop with its recorders; waveforms and envelope.csv go into
// `results`, with `plot_data` also what the plots draw, and the waveform rows
// also into `held` (may be null).
RunOutcome run_into_folder(const RunSettings& s, plant::PowerStageEngine& engine, simuser_fn* entry,
                           const ResultsFolder& results, bool plot_data, HeldWaveformRows* held,
                           const CaseRequest& request) {
  const RunOptions& o = s.options;
  CaseRun run(s);
  const bool npy = o.waveforms == "npy";
  const std::string waveform_file = npy ? "waveforms.npy" : "waveforms.csv";
  std::ofstream waveforms;  // the CSV text; a .npy file is written by its recorder
  if (!npy) waveforms.open(results.file(waveform_file), std::ios::binary);
  std::ofstream envelope(results.file("envelope.csv"), std::ios::binary);
  if ((!npy && !waveforms) || !envelope) throw std::runtime_error("cannot write into " + results.temporary().string());
  simulation::RecordingLayout layout{s.steps,      s.full_rate_from,
                                     o.decimation, s.envelope_points,
                                     std::nullopt, results.file(simulation::kWaveformExtremesFile).string()};
  if (o.zoom_at) {
    // Two carrier periods around the centre, and one more each side for the compare levels before them.
    const double carrier = std::trunc((1.0 / o.inputs.fsw) / o.dt) * o.dt;  // [s]
    const double half = 2.0 * carrier + 2.0 * o.dt;
    layout.zoom = simulation::PlotZoom{*o.zoom_at - half, *o.zoom_at + half};
  }
  const std::string plot_folder = plot_data ? results.temporary().string() : std::string();
  std::optional<simulation::WaveformFiles> recording_into;
  if (npy) {
    recording_into.emplace(results.file(waveform_file).string(), envelope, layout, &run.metrics(), plot_folder);
  } else {
    recording_into.emplace(waveforms, envelope, layout, &run.metrics(), plot_folder);
  }
  simulation::WaveformFiles& recording = *recording_into;
  recording.also_into(held);
  ProgressBar bar("simulating", s.steps, request.progress);
  ProgressSink progress(bar);
  std::vector<simulation::SampleSink*> sinks = recording.sinks();
  sinks.insert(sinks.end(), request.sinks.begin(), request.sinks.end());
  RunOutcome outcome = run.run(engine, entry, with_progress(std::move(sinks), bar, progress));
  bar.finish();
  recording.finish_rows();
  if (!npy) waveforms.close();
  envelope.close();
  if ((!npy && !waveforms) || !envelope)
    throw std::runtime_error("cannot write the waveforms into " + results.temporary().string());
  recording.finish_plot_data();
  if (const analysis::DeviationSeries* record = run.load_step_deviation()) write_load_step_csv(*record, results);
  results.write_file("columns.json", simulation::waveform_columns_json(waveform_file));
  outcome.waveform_rows = recording.waveform_rows();
  outcome.plot_window_rows_left_out = recording.plot_window_rows_left_out();
  return outcome;
}

RunOutcome run_without_folder(const RunSettings& s, plant::PowerStageEngine& engine, simuser_fn* entry,
                              const CaseRequest& request) {
  CaseRun run(s);
  ProgressBar bar("simulating", s.steps, request.progress);
  ProgressSink progress(bar);
  RunOutcome outcome = run.run(engine, entry, with_progress(request.sinks, bar, progress));
  bar.finish();
  return outcome;
}

// The plots' data, and a figure a killed script left unfinished: no run's files.
void remove_plot_files(const ResultsFolder& results) {
  std::vector<std::string> names = {simulation::kPlotWindowFile, simulation::kPlotOverviewFile,
                                    simulation::kPlotEnvelopeFile, simulation::kPlotZoomFile};
  for (const std::string& file : kResultFiles) {
    if (file.size() > 4 && file.compare(file.size() - 4, 4, ".png") == 0) names.push_back("." + file + ".partial");
  }
  for (const std::string& name : names) {
    std::error_code ec;
    std::filesystem::remove(results.file(name), ec);
  }
}

}  // namespace

const std::vector<std::string>& result_file_names() { return kResultFiles; }

CaseResult run_case(const RunOptions& given, const CaseRequest& request) {
  RunOptions options = given;
  const ControllerChoice controller = run_controller(options);
  CaseResult result;
  result.settings = settings_from(options);
  result.controller_label = controller.label();
  result.not_the_library = controller.tuned() || controller.from_fmu();
  const RunSettings& s = result.settings;
  const RunOptions& o = s.options;
  // The engine checks a user's netlist, and the library is loaded, before anything is written.
  const auto engine = run_engine(o);
  const bool document = request.results_folder || request.metrics_document;
  const nlohmann::json netlist_record = document ? netlist_json(o) : nlohmann::json(nullptr);
  const FreshController fresh(controller, request.load_as);
  if (!request.results_folder) {
    result.outcome = run_without_folder(s, *engine, fresh.entry(), request);
    if (request.metrics_document) result.metrics = metrics_document(s, result.outcome, netlist_record, controller);
    if (request.on_measured) request.on_measured(result);
    return result;
  }
  ResultsFolder results(s.folder, kResultFiles);
  // Started now, so Python imports while the loop runs; stopped first if the run fails.
  std::optional<PlotProcess> plots;
  if (!o.no_plots) plots.emplace(o.python, "plot_run.py", std::vector<std::string>{results.temporary().string()});
  // The page's rows as the run writes them, unless the page is not wanted.
  std::optional<HeldWaveformRows> held;
  if (!o.no_report) {
    const std::int64_t decimation = std::max<std::int64_t>(1, o.decimation);
    // As the recorder writes them: a row per interval before the full-rate rows, then every point.
    const std::int64_t before = s.full_rate_from / decimation + (s.full_rate_from % decimation != 0 ? 1 : 0);
    const auto rows = static_cast<std::size_t>(before + (s.steps - s.full_rate_from));
    held.emplace(simulation::grid_sample_names(), report::drawn_waveform_columns(),
                 o.waveforms == "npy" ? "waveforms.npy" : "waveforms.csv", rows);
  }
  result.outcome =
      run_into_folder(s, *engine, fresh.entry(), results, plots.has_value(), held ? &*held : nullptr, request);
  result.metrics = metrics_document(s, result.outcome, netlist_record, controller);
  results.write_file("metrics.json", result.metrics.dump(2) + "\n");
  if (plots) plots->start_drawing();
  result.folder = results.path();
  if (request.on_measured) request.on_measured(result);
  // The page while the plots draw: it reads none of their files.
  if (held) report::write_report_beside_results(results.temporary(), results.path(), held->table());
  if (plots) {
    plots->finish();
    remove_plot_files(results);
  }
  results.commit();
  return result;
}

}  // namespace quorvane::workbench

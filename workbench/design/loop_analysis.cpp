/*
 * Judges the control loop from a linear model and, where the model is stable, measures the same
 * loop in closed-loop runs and compares the two. The options are checked against the computed
 * regulator table and the control rate before the results folder is set up. The judgement is then
 * built in steps: the model fills in poles and margins, the measurement adds the largest
 * differences, and loop.json records both. Plots and report are made from the temporary folder, so
 * they come after the data files and before the commit.
 */
#include "loop_analysis.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "builtin_engine.h"
#include "loop_figures.h"
#include "loop_margins.h"
#include "loop_measurement.h"
#include "loop_poles.h"
#include "number_format.h"
#include "option_checks.h"
#include "plot_runner.h"
#include "progress_bar.h"
#include "report_folder.h"
#include "regulator_response.h"
#include "response_amplitude.h"
#include "results_folder.h"
#include "trace_csv.h"
#include "tuned_controller.h"

namespace quorvane::workbench {
namespace {

constexpr auto& number = trace::format_double_decimal;
constexpr int kPredictedPoints = 3000;
constexpr double kMaxWindow = 1000.0;           // [s]
constexpr double kDelaySearched = 2e-3;         // the delay margin is looked for up to this [s]
// The smaller of the two limits applies, see judge_model.
constexpr double kDelaySearchedPeriods = 50.0;  // and up to this many control periods

// The model's frequencies for predicted.csv: a log grid from `from` to `top` [Hz], with each resonance
// approached from both sides down to a millionth of its frequency, so the peaks are drawn at their height.
std::vector<double> predicted_frequencies(double from, double top, const std::vector<double>& resonances) {
  std::vector<double> f;
  for (int i = 0; i < kPredictedPoints; ++i) {
    // Dividing by one less than the count puts the first point on `from` and the last on `top`.
    // From 1 to 4000 Hz neighbours lie about 0.28 % apart, too coarse for a sharp resonance.
    f.push_back(from * std::pow(top / from, static_cast<double>(i) / (kPredictedPoints - 1)));
  }
  for (const double r : resonances) {
    // Gives up to 42 more points per resonance: around 1000 Hz they run from 900 and 1100 Hz in to
    // 999.999 and 1000.001 Hz. The resonance itself is not added, and points outside the range are
    // dropped.
    for (int k = 4; k <= 24; ++k) {
      const double offset = std::pow(10.0, -0.25 * k);  // 0.1 .. 1e-6 of the resonance
      for (const double side : {-1.0, 1.0}) {
        const double near = r * (1.0 + side * offset);
        if (near > from && near < top) f.push_back(near);
      }
    }
  }
  // The added points were appended behind the grid; the rows of predicted.csv need rising
  // frequencies.
  std::sort(f.begin(), f.end());
  return f;
}

void check(const LoopOptions& o, double nyquist, const RegulatorTable& table) {
  // The conditions here are written as what must hold, so a NaN fails them too, because
  // comparisons with NaN are false.
  require(o.from > 0.0 && o.to > o.from && std::isfinite(o.to), "--from and --to must satisfy 0 < from < to [Hz]");
  require(o.to < nyquist, "--to must lie below half the control rate (" + number(nyquist) + " Hz)");
  require(o.points >= 2 && o.points <= 1000, "--points must be 2 to 1000");
  const auto& m = o.measurement;
  require(o.amplitude >= 0.0 && std::isfinite(o.amplitude),
          "--amplitude must be 0 (the defaults) or a positive number");
  // The limit depends on the regulator table, which is why the table must be computed before the
  // options can be checked. An amplitude of 0 passes, as the defaults are chosen later.
  const double floor = simulation::smallest_measurable_amplitude(table);  // [V]
  require(
      o.amplitude == 0.0 || o.amplitude >= floor,
      "--amplitude " + number(o.amplitude) + " cannot be measured: below " + trace::format_figure("%.3g", floor) +
          " V (or A) the tone, in per unit through the regulator's smallest coefficient, falls into subnormal numbers");
  // For example, 37 Hz over 2 s makes exactly 74 periods; over 1.5 s it would make 55.5, and the
  // DFT would leak.
  require(m.window >= 1.0 && m.window <= kMaxWindow && m.window == std::round(m.window),
          "--window must be a whole number of seconds from 1 to 1000 (whole periods of every whole-hertz tone)");
  require(m.settle >= 0.0 && m.settle <= 100.0, "--settle must be 0 to 100 s");
}

// The model's verdict: its poles, margins and delay margin.
LoopJudgement judge_model(const LoopOptions& o, const analysis::LoopModel& model, const RegulatorTable& table) {
  LoopJudgement judgement;
  judgement.radius = model.spectral_radius();
  // A discrete-time loop is stable when its poles lie inside the unit circle, so a radius of
  // exactly 1 counts as unstable.
  judgement.stable = judgement.radius < 1.0;
  judgement.unstable = analysis::unstable_poles(o.setup.stage, table, o.setup.conditions());
  judgement.margins = analysis::loop_margins(model, table);
  judgement.sections = analysis::section_margins(model, table);
  // With a control period of 100 us, 50 periods are 5 ms and the 2 ms limit wins; with 20 us the
  // search ends at 1 ms.
  judgement.delay_searched = std::fmin(kDelaySearched, kDelaySearchedPeriods * model.control_period());
  judgement.delay_margin = analysis::delay_margin(model, judgement.delay_searched);
  // An unstable loop has no steady state to measure; run_loop_analysis skips the measurement on
  // this flag.
  judgement.measured = judgement.stable;
  return judgement;
}

// predicted.csv: the model's curves from 1 Hz (or --from below it) to past --to.
void write_predicted(const LoopOptions& o, const analysis::LoopModel& model, const RegulatorTable& table,
                     double nyquist, const ResultsFolder& results) {
  std::ofstream predicted_file(results.file("predicted.csv"), std::ios::binary);
  trace::CsvWriter predicted(predicted_file,
                             {"f_Hz", "loop_gain_dB", "loop_phase_deg", "closed_loop_dB", "closed_loop_deg",
                              "impedance_ohm", "impedance_deg", "open_loop_impedance_ohm", "sensitivity_dB"},
                             trace::NumberForm::decimal);
  // Reaches at least 4000 Hz where the control rate allows, but stays just below half of it: with
  // 5000 Hz there, a --to of 1000 Hz gives 4000 Hz.
  const double top = std::fmin(0.998 * nyquist, std::fmax(o.to, 4000.0));
  const std::vector<double> resonances = analysis::resonant_frequencies(table, model.control_period());
  for (const double f : predicted_frequencies(std::fmin(1.0, o.from), top, resonances)) {
    const auto l = model.loop_gain(f), t = model.reference_to_output(f), z = model.output_impedance(f);
    // Values match the column names above by position alone. The last is the sensitivity 1 / (1 +
    // L), whose gain in dB is that of 1 + L with the sign turned.
    const double row[] = {f,
                          gain_db(l),
                          phase_deg(l),
                          gain_db(t),
                          phase_deg(t),
                          std::abs(z),
                          phase_deg(z),
                          std::abs(model.open_loop_impedance(f)),
                          -gain_db(1.0 + l)};
    predicted.write_row(row);
  }
  // Closing flushes what is still buffered, so a late failure such as a full disk shows in the
  // test that follows.
  predicted_file.close();
  if (!predicted_file) throw std::runtime_error("cannot write into " + results.temporary().string());
}

// The three quantities at one frequency, each through a fresh controller in the closed loop.
void measure_point(const LoopOptions& o, const analysis::LoopModel& model, double f, std::complex<double> (&m)[3],
                   ProgressBar& bar, std::int64_t& done) {
  // This order is relied on by measure, which reads m[0], m[1] and m[2] as loop gain, closed loop
  // and impedance.
  const analysis::LoopQuantity quantities[] = {analysis::LoopQuantity::loop_gain,
                                               analysis::LoopQuantity::reference_to_output,
                                               analysis::LoopQuantity::output_impedance};
  for (int q = 0; q < 3; ++q) {
    // Controller and engine are created inside the loop, so no state left by one quantity's run
    // reaches the next.
    const FreshController controller(o.setup.controller);
    plant::BuiltinEngine engine;
    // A copy, since the amplitude chosen below holds for this quantity and frequency only. An
    // amplitude given by the user applies to all three alike.
    analysis::LoopMeasurementSettings settings = o.measurement;
    settings.amplitude =
        o.amplitude > 0.0
            ? o.amplitude
            : analysis::default_amplitude(quantities[q], std::abs(model.open_loop_impedance(f)), model.count_voltage());
    m[q] = analysis::measure_loop(controller.entry(), engine, o.setup.stage, quantities[q], f, settings);
    // A zero is refused along with NaN and infinity because it has no finite gain in dB and no
    // phase to compare.
    if (!std::isfinite(m[q].real()) || !std::isfinite(m[q].imag()) || m[q] == 0.0) {
      throw std::runtime_error("the loop at " + number(f) + " Hz measures " + number(m[q].real()) + " + " +
                               number(m[q].imag()) + "i: not a finite, non-zero ratio");
    }
    bar.update_now(++done);
  }
}

// loop.csv: each frequency measured beside the model; the largest differences go into `judgement`.
void measure(const LoopOptions& o, const analysis::LoopModel& model, const std::vector<double>& frequencies,
             LoopJudgement& judgement, const ResultsFolder& results) {
  std::ofstream measured_file(results.file("loop.csv"), std::ios::binary);
  trace::CsvWriter measured(
      measured_file,
      {"f_Hz", "loop_gain_dB", "loop_phase_deg", "predicted_loop_gain_dB", "predicted_loop_phase_deg", "closed_loop_dB",
       "closed_loop_deg", "predicted_closed_loop_dB", "predicted_closed_loop_deg", "impedance_ohm", "impedance_deg",
       "predicted_impedance_ohm", "predicted_impedance_deg"},
      trace::NumberForm::decimal);
  // Three steps per frequency, one for each quantity: 40 frequencies make 120. The counter `done`
  // is passed by reference so that it runs on from one frequency to the next.
  ProgressBar bar("measuring", static_cast<std::int64_t>(3 * frequencies.size()),
                  o.quiet ? ProgressBar::Shown::never : ProgressBar::Shown::on_terminal);
  std::int64_t done = 0;
  for (const double f : frequencies) {
    std::complex<double> m[3];
    measure_point(o, model, f, m, bar, done);
    const auto l = model.loop_gain(f), t = model.reference_to_output(f), z = model.output_impedance(f);
    // The measured value goes first and the model's second, for all three quantities.
    judgement.loop.add(m[0], l);
    judgement.closed.add(m[1], t);
    judgement.impedance.add(m[2], z);
    const double row[] = {
        f,          gain_db(m[0]), phase_deg(m[0]), gain_db(l),      phase_deg(l), gain_db(m[1]), phase_deg(m[1]),
        gain_db(t), phase_deg(t),  std::abs(m[2]),  phase_deg(m[2]), std::abs(z),  phase_deg(z)};
    measured.write_row(row);
  }
  bar.finish();
  measured_file.close();
  if (!measured_file) throw std::runtime_error("cannot write into " + results.temporary().string());
}

// loop.json: the setup, the judgement, and the measurement (null when the loop is unstable).
void write_loop_json(const LoopOptions& o, const analysis::LoopModel& model, const std::vector<double>& frequencies,
                     const LoopJudgement& judgement, const ResultsFolder& results) {
  nlohmann::json json = o.setup.json();
  json["control_period_s"] = model.control_period();
  add_judgement(json, judgement);
  // The differences are read only where the measurement has filled them in, so an unmeasured loop
  // cannot pass for one that agrees. "frequencies" is their number, not the list.
  json["measurement"] =
      judgement.measured ? nlohmann::json{{"settle_s", o.measurement.settle},
                                          {"window_s", o.measurement.window},
                                          {"frequencies", frequencies.size()},
                                          {"agrees_with_model", judgement.agrees()},
                                          {"tolerance", {{"gain_dB", kAgreementGain}, {"phase_deg", kAgreementPhase}}},
                                          {"largest_difference",
                                           {{"loop_gain", judgement.loop.json()},
                                            {"closed_loop", judgement.closed.json()},
                                            {"output_impedance", judgement.impedance.json()}}}}
                         : nlohmann::json(nullptr);
  results.write_file("loop.json", json.dump(2) + "\n");
}

}  // namespace

// Takes the options by value because it completes them itself, copying the setup's time step and
// inputs into the measurement settings.
LoopAnalysis run_loop_analysis(LoopOptions o) {
  o.setup.check();
  const tuning::ComputedTable table(o.setup.controller.tuning());
  const analysis::LoopModel model(o.setup.stage, table.table(), o.setup.conditions());
  // Half the control rate: a period of 100 us gives 5000 Hz.
  const double nyquist = 0.5 / model.control_period();
  check(o, nyquist, table.table());
  LoopAnalysis result;
  result.frequencies = analysis::loop_frequencies(o.from, o.to, o.points);
  // A narrow range can be empty: 49 to 51 Hz lies wholly within 3 Hz of 50 Hz.
  require(!result.frequencies.empty(),
          "--from " + number(o.from) + " to --to " + number(o.to) +
              " Hz holds no frequency to measure (whole hertz, 3 Hz or more from a multiple of 50 Hz)");
  // Must be set before measure, which hands these settings to each closed-loop run.
  o.measurement.dt = o.setup.dt;
  o.measurement.inputs = o.setup.inputs;

  ResultsFolder results(o.output, {"loop.csv", "predicted.csv", "loop.json", "loop_gain.png", "nyquist.png",
                                   "sensitivity.png", "closed_loop.png", "output_impedance.png", report::kReportFile});
  result.judgement = judge_model(o, model, table.table());
  write_predicted(o, model, table.table(), nyquist, results);
  if (result.judgement.measured) measure(o, model, result.frequencies, result.judgement, results);
  write_loop_json(o, model, result.frequencies, result.judgement, results);
  // The caller hears the judgement before the plots and the report are made; the result's folder
  // is not yet set at this point.
  if (o.on_judged) o.on_judged(result);
  if (!o.no_plots) draw_plots(o.python, "plot_loop.py", {results.temporary().string()});
  if (!o.no_report) report::write_report_beside_results(results.temporary(), results.path());
  // Comes last, so that an exception in an earlier step leaves the results uncommitted.
  results.commit();
  result.folder = results.path();
  return result;
}

}  // namespace quorvane::workbench

/*
 * Measures the regulator's gain and phase at a set of whole-hertz frequencies and compares them
 * with what its coefficient table predicts. The options are checked first, and a tuning then fixes
 * the carrier frequency, because the measurement and the JSON both use that setting. One computed
 * table serves the choice of frequencies, the comparison, the fine predicted curve and the list of
 * peaks. Results go into a folder that is committed last, after the callback and the plot.
 */
#include "response_analysis.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <fstream>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <vector>

#include "loop_figures.h"
#include "number_format.h"
#include "option_checks.h"
#include "progress_bar.h"
#include "regulator_response.h"
#include "response_amplitude.h"
#include "results_folder.h"
#include "trace_csv.h"
#include "tuned_controller.h"

namespace quorvane::workbench {
namespace {

// Values in messages: the shortest decimal that reads back as the same double.
constexpr auto& number = trace::format_double_decimal;

constexpr int kPredictedPoints = 4000;

constexpr double kMaxWindow = 1000.0;  // [s]: 1e9 calls per frequency, far beyond any useful sweep

// The conditions are written as what must hold, so a NaN, for which every comparison is false, is
// refused as well. Runs before carrier_from_tuning() and uses the control period of the tuning,
// not the fsw setting.
void check(const ResponseOptions& o, double control_period) {
  require(o.from > 0.0 && o.to > o.from && std::isfinite(o.to), "--from and --to must satisfy 0 < from < to [Hz]");
  // The regulator computes once per control period, so a tone at or above half that rate could not
  // be told from a lower one. A period of 1e-4 s puts the limit at 5000 Hz.
  require(o.to < 0.5 / control_period,
          "--to must lie below half the control rate (" + number(0.5 / control_period) + " Hz)");
  require(o.points >= 2 && o.points <= 1000, "--points must be 2 to 1000");
  require(o.settings.amplitude > 0.0 && std::isfinite(o.settings.amplitude),
          "--amplitude must be a positive number of volts");
  require(
      o.settings.window >= 1.0 && o.settings.window <= kMaxWindow && o.settings.window == std::round(o.settings.window),
      "--window must be a whole number of seconds from 1 to 1000 (whole periods of every whole-hertz tone)");
  require(o.settings.settle >= 0.0 && o.settings.settle <= 100.0, "--settle must be 0 to 100 s");
}

// Below this the tone is lost in subnormal numbers inside the regulator.
void check_amplitude(const ResponseOptions& o) {
  const tuning::ComputedTable measured_table(o.controller.tuning());
  // The limit depends on the coefficients, so it is worked out from the table of the chosen
  // controller and is not a fixed number.
  const double floor = simulation::smallest_measurable_amplitude(measured_table.table());  // [V]
  require(o.settings.amplitude >= floor,
          "--amplitude " + number(o.settings.amplitude) + " V cannot be measured: below " +
              trace::format_figure("%.3g", floor) +
              " V the tone, in per unit through the regulator's smallest coefficient, falls into subnormal numbers");
}

// A tuning's control period sets the carrier: one computation per carrier period.
void carrier_from_tuning(ResponseOptions& o, double period) {
  const double calls = period / o.settings.dt;
  // The distance to the nearest even number is compared with a relative tolerance, since the
  // division rarely comes out exact. 100 calls give a distance of 0 and pass; 101 calls are
  // compared with 102, miss by 1 and are refused.
  require(std::fabs(calls - 2.0 * std::round(calls / 2.0)) <= 1e-9 * calls && calls >= 4.0,
          "the tuning's control_period_s must be an even number (4 or more) of host steps of " + number(o.settings.dt) +
              " s, got " + number(calls));
  o.settings.fsw = 1.0 / period;
  // The library truncates (1 / fsw) / dt: a quotient a rounding below the whole number loses a call.
  const double whole = std::round(calls);
  // Lowering fsw by one representable step lengthens 1 / fsw, until the truncated quotient reaches
  // the whole number again. Only rounding has to be made up for, so a few steps are allowed and
  // the loop cannot run on.
  for (int i = 0; i < 8 && std::trunc((1.0 / o.settings.fsw) / o.settings.dt) < whole; ++i) {
    o.settings.fsw = std::nextafter(o.settings.fsw, 0.0);
  }
}

// The sweep's whole-hertz frequencies, never on a section's own resonance, where the gain is unbounded.
std::vector<double> measured_frequencies(const ResponseOptions& o, const RegulatorTable& table, double period) {
  std::vector<double> frequencies = simulation::sweep_frequencies(o.from, o.to, o.points);
  for (const double peak : analysis::resonant_frequencies(table, period)) {
    // Removes the points less than 0.5 Hz from a peak: one at 250.3 Hz takes out 250 Hz (0.3 away)
    // and leaves 251 Hz (0.7 away).
    frequencies.erase(
        std::remove_if(frequencies.begin(), frequencies.end(), [peak](double f) { return std::fabs(f - peak) < 0.5; }),
        frequencies.end());
  }
  require(!frequencies.empty(), "--from " + number(o.from) + " to --to " + number(o.to) +
                                    " Hz holds no whole-hertz frequency to measure (the sweep rounds to whole hertz)");
  return frequencies;
}

// response.csv: each frequency measured through a fresh library image, beside the table's prediction.
ResponseDifference measure(const ResponseOptions& o, const std::vector<double>& frequencies,
                           const RegulatorTable& table, double period, const ResultsFolder& results) {
  std::ofstream measured_file(results.file("response.csv"), std::ios::binary);
  trace::CsvWriter measured(
      measured_file, {"f_Hz", "measured_gain_dB", "measured_phase_deg", "predicted_gain_dB", "predicted_phase_deg"},
      trace::NumberForm::decimal);
  ProgressBar bar("measuring", static_cast<std::int64_t>(frequencies.size()),
                  o.quiet ? ProgressBar::Shown::never : ProgressBar::Shown::on_terminal);
  // Starts at zero and grows to the largest deviation in gain and in phase, which may come from
  // different frequencies.
  ResponseDifference worst;
  for (std::size_t i = 0; i < frequencies.size(); ++i) {
    const double f = frequencies[i];
    // A private copy per frequency: each measurement starts from the load state.
    const FreshController controller(o.controller);
    const std::complex<double> m = simulation::measure_response(controller.entry(), f, o.settings);
    // A ratio of exactly zero is refused together with the values that are not finite, because its
    // logarithm would be minus infinity. The test stands before the first use of gain_db(m).
    if (!std::isfinite(m.real()) || !std::isfinite(m.imag()) || m == 0.0) {
      // No gain in dB to give: the run failed, and writes nothing.
      throw std::runtime_error("the response at " + number(f) + " Hz measures " + number(m.real()) + " + " +
                               number(m.imag()) + "i: not a finite, non-zero ratio uk/rd");
    }
    const std::complex<double> p = analysis::predicted_regulator_response(f, table, period);
    const double row[] = {f, gain_db(m), phase_deg(m), gain_db(p), phase_deg(p)};
    measured.write_row(row);
    worst.gain = std::fmax(worst.gain, std::fabs(gain_db(m) - gain_db(p)));
    // The phases wrap at 180 deg, so the difference is brought back to the nearest turn: 178
    // against -179 counts as 3 deg, not 357.
    worst.phase = std::fmax(worst.phase, std::fabs(std::remainder(phase_deg(m) - phase_deg(p), 360.0)));
    bar.update_now(static_cast<std::int64_t>(i + 1));
  }
  bar.finish();
  // The file is closed before its state is tested, because buffered rows may reach the disk only
  // then and a failed write would otherwise go unseen.
  measured_file.close();
  if (!measured_file) throw std::runtime_error("cannot write into " + results.temporary().string());
  return worst;
}

// predicted.csv: the table's response on a fine log grid from --from to --to.
void write_predicted(const ResponseOptions& o, const RegulatorTable& table, double period,
                     const ResultsFolder& results) {
  std::ofstream predicted_file(results.file("predicted.csv"), std::ios::binary);
  trace::CsvWriter predicted(predicted_file, {"f_Hz", "gain_dB", "phase_deg"}, trace::NumberForm::decimal);
  for (int i = 0; i < kPredictedPoints; ++i) {
    // Equal ratios between neighbours, with both ends included: i = 0 gives --from and the last i
    // gives --to. From 10 to 2000 Hz the second point is 10 * 200^(1/3999), about 10.013 Hz.
    // Resonances are not left out here, unlike in the measured list.
    const double f = o.from * std::pow(o.to / o.from, static_cast<double>(i) / (kPredictedPoints - 1));
    const std::complex<double> p = analysis::predicted_regulator_response(f, table, period);
    const double row[] = {f, gain_db(p), phase_deg(p)};
    predicted.write_row(row);
  }
  predicted_file.close();
  if (!predicted_file) throw std::runtime_error("cannot write into " + results.temporary().string());
}

// Records the settings in use, so fsw_Hz is the carrier derived from the tuning where there is
// one.
void write_response_json(const ResponseOptions& o, const std::vector<double>& peaks, const ResponseDifference& worst,
                         const ResultsFolder& results) {
  nlohmann::json json = {{"library", o.controller.library_json()},
                         {"controller", o.controller.json()},
                         {"dt_s", o.settings.dt},
                         {"fsw_Hz", o.settings.fsw},
                         {"amplitude_V", o.settings.amplitude},
                         {"settle_s", o.settings.settle},
                         {"window_s", o.settings.window},
                         {"resonant_peaks_Hz", peaks},
                         {"largest_difference", {{"gain_dB", worst.gain}, {"phase_deg", worst.phase}}}};
  results.write_file("response.json", json.dump(2) + "\n");
}

}  // namespace

// Takes the options by value because carrier_from_tuning() changes them. The checks of the options
// stand before the results folder is set up.
ResponseAnalysis run_response_analysis(ResponseOptions o) {
  o.controller.check();                                        // a bad library or tuning file fails before any output
  const double period = o.controller.tuning().control_period;  // [s]
  check(o, period);
  check_amplitude(o);
  // Only a tuning dictates the carrier; otherwise the fsw setting stays as given. This has to come
  // before measure() and write_response_json(), which both read it.
  if (o.controller.tuned()) carrier_from_tuning(o, period);
  const tuning::ComputedTable table(o.controller.tuning());
  ResultsFolder results(o.output, {"response.csv", "predicted.csv", "response.json", "bode.png"});

  ResponseAnalysis result;
  result.frequencies = measured_frequencies(o, table.table(), period);
  result.worst = measure(o, result.frequencies, table.table(), period, results);
  write_predicted(o, table.table(), period, results);
  result.peaks = analysis::resonant_frequencies(table.table(), period);
  write_response_json(o, result.peaks, result.worst, results);
  // The callback sees the frequencies, peaks and worst differences, but result.folder is still
  // empty: it is set after the commit.
  if (o.on_measured) o.on_measured(result);
  // The script is given the temporary folder, since the results have not been committed yet. An
  // exception up to this point leaves commit() uncalled.
  if (!o.no_plots) draw_plots(o.python, "plot_response.py", {results.temporary().string()});
  results.commit();
  result.folder = results.path();
  return result;
}

}  // namespace quorvane::workbench

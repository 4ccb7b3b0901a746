/*
 * Assembles the page of one simulation run from metrics.json, the waveform rows and a few optional
 * files. run_page puts the verdict, the headline metrics and a note about the waveforms in the
 * body, the long tables in the tail, and the chart inputs in page.data. Absent metrics become NaN
 * or JSON null on the way, so an older or partial metrics.json can still give a page. A field of
 * the wrong type may throw a JSON exception, which is left to the caller.
 */
#include "run_page.h"

#include <cmath>

#include "folder_json.h"
#include "folder_table.h"
#include "html_text.h"
#include "plain_sections.h"
#include "table_data.h"
#include "waveform_rows.h"

namespace quorvane::report {
namespace fs = std::filesystem;
namespace {

// The run's headline figures, in the order the printed table gives them.
const std::vector<MetricRow> kRunMetrics = {
    {"/fundamental/amplitude_V", "fundamental amplitude", 0, "V peak"},
    {"/fundamental/amplitude_error_percent", "fundamental amplitude error", 0, "%"},
    {"/fundamental/phase_vs_reference_deg", "phase against the reference", 0, "deg"},
    {"/thd_percent/up_to_40", "THD up to the 40th", 0, "%"},
    {"/thd_percent/up_to_50", "THD up to the 50th", 0, "%"},
    {"/rms_tracking_error_V", "RMS tracking error", 0, "V"},
    {"/peak_inductor_current_A/steady_state", "peak inductor current (window)", 0, "A"},
    {"/peak_inductor_current_A/whole_run", "peak inductor current (whole run)", 0, "A"},
    {"/peak_modulation_index/steady_state", "peak modulation index (window)", 0, "1"},
    {"/peak_output_voltage_V/whole_run", "peak output voltage (whole run)", 0, "V"},
    {"/settling/time_s", "settling time", 0, "s"},
    {"/currents/inductor/ripple_peak_to_peak_A/max", "inductor ripple, largest", 0, "A p-p"},
    {"/currents/load/rms_A", "load current RMS", 0, "A"},
    {"/power/output_W", "output power", 0, "W"},
    {"/power/load_power_factor", "load power factor", 0, "1"},
    {"/distortion/above_harmonic_band/percent", "content above the harmonic band", 0, "%"},
    {"/load_step/max_deviation_percent", "load step: largest deviation", 0, "%"},
    {"/load_step/recovery_s", "load step: recovery time", 0, "s"},
};

// Each decimated row's every-step least and largest values, where the run wrote them.
constexpr const char* kExtremesFile = "waveform_extremes.npy";

// Maps the result to its displayed form: "fail" becomes "FAIL", an unknown word passes through
// unchanged, and an absent or non-string result reads "missing". Only "pass" is drawn as good.
Verdict run_verdict(const nlohmann::json& metrics) {
  Verdict v;
  // The conditional yields a temporary copy, not a reference into metrics; binding it to a const
  // reference keeps it alive until the function returns.
  const nlohmann::json& verdict = metrics.contains("verdict") ? metrics["verdict"] : nlohmann::json::object();
  const std::string result = verdict.contains("result") && verdict["result"].is_string()
                                 ? verdict["result"].get<std::string>()
                                 : std::string("missing");
  v.result = result == "pass" ? "pass" : result == "fail" ? "FAIL" : result == "inconclusive" ? "INCONCLUSIVE" : result;
  v.good = result == "pass";
  // Only an explicit false counts as not settled; an absent or non-boolean field adds no detail.
  if (verdict.contains("settled") && verdict["settled"].is_boolean() && !verdict["settled"].get<bool>()) {
    v.detail = "not settled";
  }
  v.reasons = strings_of(verdict.value("reasons", nlohmann::json::array()));
  v.warnings = strings_of(verdict.value("warnings", nlohmann::json::array()));
  v.undecided = strings_of(verdict.value("undecided", nlohmann::json::array()));
  return v;
}

// A run without a standard has null here and gets no section. The heading falls back from title to
// name to "none".
std::string standard_section(const nlohmann::json& standard) {
  if (!standard.is_object()) return "";
  std::string html = "<section id=\"standard\"><h2>Standard applied: ";
  html += escape_html(standard.value("title", standard.value("name", std::string("none")))) + "</h2><dl>";
  for (const auto& [key, value] : standard.items()) {
    // The title is already in the heading; every other key, name included, becomes a list entry,
    // with non-string values as JSON text.
    if (key == "title") continue;
    html += "<dt>" + escape_html(key) + "</dt><dd>" +
            escape_html(value.is_string() ? value.get<std::string>() : value.dump()) + "</dd>";
  }
  return html + "</dl></section>\n";
}

}  // namespace

// "t" has to stay first, because run_page reads drawn.columns[0] as time. The static vector is
// built once, so the returned reference and pointers to it stay valid.
const std::vector<std::string>& drawn_waveform_columns() {
  static const std::vector<std::string> columns = {"t", "vo", "vref", "il", "i_load", "pwm1", "pwm2", "uk"};
  return columns;
}

Page run_page(const fs::path& folder, const std::string& shown_name, const Table* held_waveforms) {
  const nlohmann::json metrics = read_folder_json(folder / "metrics.json");
  const nlohmann::json columns =
      fs::exists(folder / "columns.json") ? read_folder_json(folder / "columns.json") : nlohmann::json::object();
  const nlohmann::json run = metrics.value("run", nlohmann::json::object());
  // NaN when the run recorded no step length; it is handed to page_rows as it is.
  const double dt = number_at(metrics, "/run/dt_s");

  Page page;
  page.kind = "run";
  const Verdict verdict = run_verdict(metrics);
  page.title = "quorvane simulate: " + shown_name + " (" + verdict.result + ")";

  std::vector<MetricRow> rows;
  // Each row is copied, since the shared table is const and its zeros are only placeholders. The
  // row's key doubles as the JSON pointer its value is read from.
  for (MetricRow row : kRunMetrics) {
    row.value = number_at(metrics, row.key);
    const bool step_row = row.key.rfind("/load_step/", 0) == 0;
    // Other metrics keep their row when the value is missing, so the reader sees that it was not
    // measured.
    if (step_row && !std::isfinite(row.value)) continue;  // only a load step's run has them
    rows.push_back(row);
  }
  page.body += verdict_section(verdict);
  page.body += metrics_section("Metrics over the analysis window", rows);
  page.tail += standard_section(metrics.value("standard", nlohmann::json()));

  // The waveforms: waveforms.csv or waveforms.npy, as columns.json names.
  std::string rows_file = columns.value("file", std::string("waveforms.csv"));
  // Whatever else columns.json names is treated as waveforms.csv, so that field cannot send the
  // reader to another path.
  if (rows_file != "waveforms.npy") rows_file = "waveforms.csv";
  // If the named file is absent the other one is tried; with neither present the name ends up as
  // waveforms.csv. With held rows the name serves only the text of the note.
  if (!fs::exists(folder / rows_file))
    rows_file = fs::exists(folder / "waveforms.npy") ? "waveforms.npy" : "waveforms.csv";
  const WaveformRows drawn = [&] {  // the readers and their buffers gone once the rows are made
    // Held rows, or the file a block at a time: the page's memory does not grow with the run's length.
    const std::unique_ptr<TableBlocks> waveform_blocks =
        held_waveforms != nullptr      ? table_blocks(*held_waveforms)
        : rows_file == "waveforms.npy" ? npy_blocks(folder / rows_file, &drawn_waveform_columns())
                                       : csv_blocks(folder / rows_file, &drawn_waveform_columns());
    // Where the run wrote them, the decimated rows are drawn as their steps' extremes rather than their means.
    const bool with_extremes = fs::exists(folder / kExtremesFile);
    // Declared before the reader that is given its address, so it is destroyed after it.
    const std::vector<std::string> extremes_wanted = extremes_columns(drawn_waveform_columns());
    const std::unique_ptr<TableBlocks> extremes =
        with_extremes ? npy_blocks(folder / kExtremesFile, &extremes_wanted) : nullptr;
    // A null extremes pointer tells page_rows that there are no extremes to draw.
    return page_rows(*waveform_blocks, extremes.get(), drawn_waveform_columns(), dt);
  }();
  page.data["waves"] = rows_json(drawn, columns);
  std::string about = "Waveforms: " + std::to_string(drawn.rows_in_folder) + " rows of " + rows_file + ".";
  // True only if the full-rate start lies strictly inside the rows: of 100 rows, a start at 60
  // gives two parts, while 0 or 100 gives one.
  const bool full_rate_part = drawn.full_rate_from > 0 && drawn.full_rate_from < drawn.columns[0].size();
  if (full_rate_part) {
    // The sentence stops at "one" on purpose: one of the two branches below completes it with "
    // row per decimation interval". Change these texts together.
    about += " Every step from t = " + shown_number(drawn.columns[0][drawn.full_rate_from], 6) + " s; before it one";
  } else if (drawn.extremes_before) {
    about += " One";  // every row decimated (no full-rate cycles)
  }
  if (drawn.extremes_before) {
    about += " row per decimation interval, drawn as each step's least and largest value over the interval (" +
             std::string(kExtremesFile) + ") rather than its means, so no peak between rows is lost.";
  } else if (full_rate_part) {
    about += " row per decimation interval, its measured signals the interval's means (columns.json).";
  }
  if (full_rate_part || drawn.extremes_before) {
    about += " Zoomed out, each pixel column shows the least and the largest value it covers.";
  }
  // Each min/max pair takes two rows, so with 10000 rows on the page and 3000 pairs, the last
  // 10000 - 2 * 3000 = 4000 are single rows.
  if (drawn.pairs_before > 0) {
    about += " The page holds at most " + std::to_string(kMaxPageRows) + " rows: the rows before the last " +
             std::to_string(drawn.columns[0].size() - 2 * drawn.pairs_before) + " are given as " +
             std::to_string(drawn.pairs_before) + " min/max pairs; " + rows_file + " holds every row.";
  }
  page.body += note(about);

  // The envelope and load step curves are optional; without the file the key is left out of
  // page.data altogether.
  if (fs::exists(folder / "envelope.csv")) page.data["envelope"] = table_data(read_csv_table(folder / "envelope.csv"));
  if (fs::exists(folder / "load_step.csv")) {
    page.data["load_step_curve"] = table_data(read_csv_table(folder / "load_step.csv"));
  }
  // These keys are always set, with null for a metric the run lacks, so the script can tell
  // absence by value.
  page.data["harmonic_limits"] = metrics.value("harmonic_limits", nlohmann::json());
  page.data["harmonics"] = metrics.value("harmonics", nlohmann::json());
  page.data["fundamental"] = metrics.value("fundamental", nlohmann::json());
  page.data["thd_percent"] = metrics.value("thd_percent", nlohmann::json());
  page.data["standard_name"] = metrics.contains("standard") && metrics["standard"].is_object()
                                   ? metrics["standard"].value("name", std::string())
                                   : std::string();
  const nlohmann::json distortion = metrics.value("distortion", nlohmann::json());
  if (distortion.is_object()) {
    // Only these three fields are passed on for the charts; the full distortion object still
    // appears in the table of every metric.
    page.data["distortion"] = {{"harmonics", distortion.value("harmonics", nlohmann::json())},
                               {"thdg_percent", distortion.value("thdg_percent", nlohmann::json())},
                               {"thds_percent", distortion.value("thds_percent", nlohmann::json())}};
  }
  page.data["load_step"] = metrics.value("load_step", nlohmann::json());
  // The JSON library writes NaN as null, so a missing amplitude needs no special case here.
  page.data["vref_peak"] = number_at(metrics, "/reference_amplitude_V");

  // The run and tool tables start open; the complete metrics table is long and starts collapsed.
  page.tail += parameters_section("Run parameters", run, true);
  page.tail += parameters_section("Tool", metrics.value("tool", nlohmann::json::object()), true);
  page.tail += parameters_section("Every metric (metrics.json)", metrics, false);
  return page;
}

}  // namespace quorvane::report

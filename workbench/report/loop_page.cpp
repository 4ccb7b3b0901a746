/*
 * Builds the page of a loop folder from loop.json and two optional CSV files. The verdict and
 * margins go into the body, the curves into the data for the charts, and the parameter tables into
 * the tail. loop.json must be readable, while an absent CSV only leaves its key out of the data.
 */
#include "loop_page.h"

#include <cmath>

#include "folder_json.h"
#include "folder_table.h"
#include "plain_sections.h"
#include "table_data.h"

namespace quorvane::report {
namespace fs = std::filesystem;

Page loop_page(const fs::path& folder, const std::string& shown_name) {
  const nlohmann::json loop = read_folder_json(folder / "loop.json");
  // A file without this key counts as unstable.
  const bool stable = loop.value("stable", false);
  const nlohmann::json verdict = loop.value("verdict", nlohmann::json::object());
  Page page;
  page.kind = "loop";
  page.title = std::string("quorvane loop: ") + shown_name + (stable ? " (stable)" : " (UNSTABLE)");

  Verdict v;
  v.result = stable ? "stable" : "UNSTABLE";
  // A stable loop whose margins do not hold still reads "stable", but is not marked good.
  v.good = stable && verdict.value("margins_hold", false);
  if (verdict.is_object()) {
    v.detail = verdict.value("headline", std::string());
    if (verdict.contains("reason") && verdict["reason"].is_string()) {
      const std::string reason = verdict["reason"].get<std::string>();
      // A good verdict gets its reason on the headline's line, as "headline: reason"; otherwise
      // the reason goes into the list of reasons.
      if (v.good) {
        v.detail += (v.detail.empty() ? "" : ": ") + reason;
      } else {
        v.reasons.push_back(reason);
      }
    }
  }
  page.body += verdict_section(v);
  std::vector<MetricRow> rows = {
      {"/margins/phase_margin_deg", "phase margin", number_at(loop, "/margins/phase_margin_deg"), "deg"},
      {"/margins/phase_margin_f_Hz", "at", number_at(loop, "/margins/phase_margin_f_Hz"), "Hz"},
      {"/margins/gain_margin_dB", "gain margin", number_at(loop, "/margins/gain_margin_dB"), "dB"},
      {"/margins/gain_margin_f_Hz", "at", number_at(loop, "/margins/gain_margin_f_Hz"), "Hz"},
      {"/margins/modulus_margin", "modulus margin", number_at(loop, "/margins/modulus_margin"), "1"},
      {"/margins/delay_margin_us", "delay margin", number_at(loop, "/margins/delay_margin_us"), "us"},
      {"/model/spectral_radius", "closed-loop spectral radius", number_at(loop, "/model/spectral_radius"), "1"}};
  // Where a margin is not given (an unstable loop), neither is the frequency it would be at.
  for (std::size_t i = rows.size(); i-- > 1;) {
    // An "at" row belongs to the margin just above it, so that order in `rows` matters. Walking
    // from the end keeps an erase from shifting rows still to be visited, and stopping at index 1
    // keeps i - 1 valid. If the gain margin at index 2 is not finite, row 3 goes.
    if (rows[i].label == "at" && !std::isfinite(rows[i - 1].value))
      rows.erase(rows.begin() + static_cast<std::ptrdiff_t>(i));
  }
  page.body += metrics_section("Margins (the model's)", rows);
  if (fs::exists(folder / "predicted.csv"))
    page.data["predicted"] = table_data(read_csv_table(folder / "predicted.csv"));
  if (fs::exists(folder / "loop.csv")) {
    page.data["measured"] = table_data(read_csv_table(folder / "loop.csv"));
  } else {
    page.body +=
        note("Not measured: the model's loop is unstable, so no margin is given and only the prediction is drawn.");
  }
  // Null when loop.json has no margins, so the key is present either way.
  page.data["margins"] = loop.value("margins", nlohmann::json());
  page.data["stable"] = stable;
  nlohmann::json parameters = loop;
  // Taken out of the copy because the margins get a section of their own below; `loop` itself must
  // keep them for that.
  parameters.erase("margins");
  page.tail += parameters_section("Loop parameters and model", parameters, true);
  page.tail +=
      parameters_section("Margins in full (loop.json)", loop.value("margins", nlohmann::json::object()), false);
  return page;
}

}  // namespace quorvane::report

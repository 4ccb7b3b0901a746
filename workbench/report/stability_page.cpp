/*
 * Makes the page of a stability map from stability.json, which holds the summary, axes and
 * boundary, and stability.csv, which holds the map's points. The verdict line states how many
 * points are stable, but its good or bad colour depends only on the power stage's own point. Chart
 * inputs go to page.data and the remaining parameters to a collapsed table.
 */
#include "stability_page.h"

#include "folder_json.h"
#include "folder_table.h"
#include "html_text.h"
#include "plain_sections.h"
#include "table_data.h"

namespace quorvane::report {
namespace fs = std::filesystem;

Page stability_page(const fs::path& folder, const std::string& shown_name) {
  const nlohmann::json map = read_folder_json(folder / "stability.json");
  Page page;
  page.kind = "stability";
  page.title = "quorvane stability: " + shown_name;
  const double points = number_at(map, "/points"), stable_points = number_at(map, "/stable_points");
  Verdict v;
  v.result = "map of " + shown_number(points, 10) + " points";
  // The page counts as good unless stage_point says stable is false; a missing or non-boolean
  // field leaves it good.
  v.good = true;
  v.detail = shown_number(stable_points, 10) + " of them stable";
  const nlohmann::json stage = map.value("stage_point", nlohmann::json::object());
  if (stage.is_object() && stage.contains("stable") && stage["stable"].is_boolean() && !stage["stable"].get<bool>()) {
    v.good = false;
    v.reasons.push_back("the power stage's own point is unstable");
  }
  page.body += verdict_section(v);
  // Each pointer is written twice, as the row's key and as the place its value is read from, and
  // the two must agree. A missing margin keeps its row with NaN.
  page.body += metrics_section(
      "The power stage's own point",
      {{"/stage_point/L", "L", number_at(map, "/stage_point/L"), "H"},
       {"/stage_point/C", "C", number_at(map, "/stage_point/C"), "F"},
       {"/stage_point/spectral_radius", "spectral radius", number_at(map, "/stage_point/spectral_radius"), "1"},
       {"/stage_point/phase_margin_deg", "phase margin", number_at(map, "/stage_point/phase_margin_deg"), "deg"},
       {"/stage_point/gain_margin_dB", "gain margin", number_at(map, "/stage_point/gain_margin_dB"), "dB"},
       {"/stage_point/modulus_margin", "modulus margin", number_at(map, "/stage_point/modulus_margin"), "1"}});
  page.data["map"] = table_data(read_csv_table(folder / "stability.csv"));
  page.data["x"] = map.value("x", nlohmann::json());
  page.data["y"] = map.value("y", nlohmann::json());
  page.data["boundary"] = map.value("boundary", nlohmann::json());
  page.data["stage_point"] = stage;
  // Works on a copy, because the two bulky keys are erased to keep them from being flattened into
  // rows. Erasing a key that is not there does nothing.
  nlohmann::json parameters = map;
  parameters.erase("boundary");
  parameters.erase("layers");
  page.tail += parameters_section("Map parameters (stability.json)", parameters, false);
  return page;
}

}  // namespace quorvane::report

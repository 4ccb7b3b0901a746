/*
 * Puts a finished run's verdict and peak figures into words for the table and into JSON for
 * metrics.json; the verdict itself arrives ready made. One pair of helpers states a peak against
 * its rating, once as JSON and once as a text line, with the same margin formula and the same
 * comparison, so a change to one belongs in the other. Nothing is kept between calls, and the
 * functions that take a JSON object add to it in place.
 */
#include "verdict_edges_report.h"

#include <cmath>

#include "number_format.h"

namespace quorvane::workbench {
namespace {

using trace::format_figure;

// JSON has no notation for infinity or NaN, so a non-finite value becomes an explicit null.
nlohmann::json figure(double value) { return std::isfinite(value) ? nlohmann::json(value) : nlohmann::json(nullptr); }

// The margin is the share of the rating left over: a peak of 18 against a rating of 20 gives 10 %,
// a peak of 22 gives -10 %. A peak equal to the rating is still within it. Without a rating the
// last three entries are null, which is not the same as false.
nlohmann::json rating_json(const simulation::PeakAt& peak, const std::optional<double>& rating) {
  return {{"peak", figure(peak.value)},
          {"at_s", peak.time},
          {"rating", rating ? nlohmann::json(*rating) : nlohmann::json(nullptr)},
          {"margin_percent", rating ? figure(100.0 * (*rating - peak.value) / *rating) : nlohmann::json(nullptr)},
          {"within", rating ? nlohmann::json(peak.value <= *rating) : nlohmann::json(nullptr)}};
}

std::string rating_line(const char* label, const simulation::PeakAt& peak, const std::optional<double>& rating,
                        const char* unit, const std::string& note) {
  std::string t = std::string("  ") + label + format_figure("%9.2f", peak.value) + " " + unit + " peak at " +
                  format_figure("%.4f", peak.time) + " s";
  if (rating) {
    t += ", rating " + format_figure("%g", *rating) + " " + unit + ", margin " +
         format_figure("%+.1f", 100.0 * (*rating - peak.value) / *rating) + " %" +
         (peak.value <= *rating ? "" : " (ABOVE)");
  }
  return t + note + "\n";
}

}  // namespace

std::string inconclusive_message(const simulation::Verdict& v, const std::filesystem::path& results) {
  std::string message = "the run is inconclusive, too short to judge (results in " + results.string() + ")";
  // A non-finite duration is left out of the sentence; either form ends in a colon because the
  // undecided reasons follow, one per line.
  message += std::isfinite(v.needed_duration)
                 ? ": it needs at least " + format_figure("%.4g", v.needed_duration) + " s (--duration):"
                 : ":";
  for (const std::string& reason : v.undecided) message += "\n  " + reason;
  return message;
}

void add_inconclusive_json(nlohmann::json& j, const simulation::Verdict& v) {
  j["result"] = simulation::verdict_result(v);
  j["undecided"] = v.undecided;
  j["needed_duration_s"] = figure(v.needed_duration);
}

void refuse_steady_state_json(nlohmann::json& m, const simulation::Verdict& v) {
  const bool refused = !v.steady_state_refused.empty();
  // The figures stay (the plots draw them), marked as not judged, with the reason.
  m["steady_state"] = {{"judged", !refused},
                       {"refused_because", refused ? nlohmann::json(v.steady_state_refused) : nlohmann::json(nullptr)}};
  // The contains test matters: indexing a missing key would create a "thd_percent" entry holding
  // nothing but this null.
  if (refused && m.contains("thd_percent")) m["thd_percent"]["within_ieee519_limit"] = nullptr;
}

std::string steady_state_refused_lines(const simulation::Verdict& v) {
  return "  steady-state figures     refused: " + v.steady_state_refused + "\n";
}

nlohmann::json ratings_json(const simulation::RatingFigures& r) {
  return {{"inductor_current_A", rating_json(r.il, r.il_max)},
          {"output_voltage_V", rating_json(r.vo, r.vo_max)},
          {"inductor_peak_is_inrush", r.il_peak_is_inrush},
          {"inrush_from_s", r.il_peak_is_inrush ? nlohmann::json(r.inrush_from) : nlohmann::json(nullptr)}};
}

std::string rating_lines(const simulation::RatingFigures& r) {
  std::string t;
  // A start above 0 s is a load step and is named with its time; otherwise the inrush belongs to
  // start-up.
  const std::string inrush =
      r.il_peak_is_inrush ? std::string(r.inrush_from > 0.0 ? " (the non-linear load's inrush after the step at " +
                                                                  format_figure("%g", r.inrush_from) + " s"
                                                            : " (the non-linear load's start-up inrush") +
                                ", its capacitor charging from 0 V)"
                          : "";
  // An inrush peak is printed even without a current rating, so that its explanation is not lost;
  // the voltage line needs a rating.
  if (r.il_max || r.il_peak_is_inrush) t += rating_line("inductor current rating  ", r.il, r.il_max, "A", inrush);
  if (r.vo_max) t += rating_line("output voltage rating    ", r.vo, r.vo_max, "V", "");
  return t;
}

}  // namespace quorvane::workbench

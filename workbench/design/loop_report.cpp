/*
 * Turns a finished LoopJudgement into words: a headline, a block of JSON and a printed summary. No
 * pole or margin is computed here; the values arrive filled in, and the small helpers word them.
 * Measured points go through Difference::add first, since headline(), add_judgement() and
 * print_judgement() rest on agrees() and margins_hold(), which compare the gathered maxima with
 * the tolerances. Both outputs put stability before margins and withhold the margins of an
 * unstable loop as results, so a change of verdict logic belongs in the LoopJudgement methods, not
 * in one of the outputs.
 */
#include "loop_report.h"

#include <cmath>

#include "loop_figures.h"
#include "number_format.h"

namespace quorvane::workbench {

namespace {

constexpr auto& figure = trace::format_figure;

// English suffixes follow the last digit except for 11 to 13, so the last two digits are tested
// first: 21 gives "21st", while 11 and 112 give "11th" and "112th".
std::string ordinal(int h) {
  const int tens = h % 100;
  const char* suffix = (tens >= 11 && tens <= 13) ? "th"
                       : h % 10 == 1              ? "st"
                       : h % 10 == 2              ? "nd"
                       : h % 10 == 3              ? "rd"
                                                  : "th";
  return std::to_string(h) + suffix;
}

// Words the place of the pole first, then its cause. An empty section list is a result of its own:
// the pole cannot be moved inside by taking out one section.
std::string causes_text(const analysis::UnstablePole& pole) {
  std::string text = pole.beside_resonance ? "beside the " + ordinal(pole.nearest_harmonic) + " harmonic's resonance"
                                           : "away from the resonances (the filter's mode)";
  if (pole.sections.empty()) return text + "; no section's removal alone moves it inside";
  std::string named;
  for (std::size_t i = 0; i < pole.sections.size(); ++i) {
    // The last name is joined by "and", those before it by commas: sections 5, 7 and 11 read "5th,
    // 7th and 11th", and a single section gets no separator.
    named += (i == 0 ? "" : i + 1 == pole.sections.size() ? " and " : ", ") + ordinal(pole.sections[i]);
  }
  return text + "; caused by the " + named + " harmonic's section" + (pole.sections.size() > 1 ? "s" : "") +
         " (without " + (pole.sections.size() > 1 ? "either" : "it") + " the pole moves inside)";
}

// The margin's unit depends on the kind of crossover, so the caller passes it: degrees where the
// gain is 1, decibels where the phase crosses.
nlohmann::json crossovers_json(const std::vector<analysis::Crossover>& crossovers, const char* unit) {
  nlohmann::json list = nlohmann::json::array();
  for (const analysis::Crossover& c : crossovers) {
    list.push_back({{"f_Hz", c.frequency}, {"margin", c.margin}, {"unit", unit}});
  }
  return list;
}

// A loop can have a limit in both directions. The upward one is reported even when there is none,
// because its absence is a statement; the downward one is added only when it is finite.
std::string gain_margins_text(const analysis::LoopMargins& m) {
  std::string text = std::isfinite(m.gain_margin)
                         ? figure("%.2f", m.gain_margin) + " dB at " + figure("%.1f", m.gain_margin_frequency) +
                               " Hz (the gain may rise)"
                         : std::string("none upward");
  if (std::isfinite(m.lower_gain_margin)) {
    text += ", " + figure("%.2f", m.lower_gain_margin) + " dB at " + figure("%.1f", m.lower_gain_margin_frequency) +
            " Hz (it may fall)";
  }
  return text;
}

// The two special values are told apart before formatting: NaN means that no delay margin applies,
// infinity that the search ended without finding one, so the text gives the searched span as a
// lower bound. A finite 2.5e-5 s prints as "25.0 us".
std::string delay_text(const LoopJudgement& j) {
  if (std::isnan(j.delay_margin)) return "not applicable";
  if (std::isinf(j.delay_margin)) return "more than " + figure("%.0f", j.delay_searched * 1e6) + " us";
  return figure("%.1f", j.delay_margin * 1e6) + " us";
}

}  // namespace

// Keeps running maxima, so the order of the points does not matter. Gain and phase are tracked
// separately, and their two maxima may come from different frequencies.
void Difference::add(std::complex<double> measured, std::complex<double> predicted) {
  gain = std::fmax(gain, std::fabs(gain_db(measured) - gain_db(predicted)));
  // Both phases lie within -180 to 180 deg, so a plain difference can be a full turn too large.
  // Measured 179 against predicted -179 gives 358, which the remainder brings to -2, and 2 deg is
  // kept.
  phase = std::fmax(phase, std::fabs(std::remainder(phase_deg(measured) - phase_deg(predicted), 360.0)));
}

nlohmann::json Difference::json() const {
  return {{"gain_dB", gain}, {"phase_deg", phase}, {"within_tolerance", within_tolerance()}};
}

// The order of the tests matters: margins_hold() is false for an unstable loop too, so instability
// must be answered first. Past both returns, a measured loop is known to agree with its model.
std::string LoopJudgement::headline() const {
  if (!stable) return "UNSTABLE";
  if (!margins_hold()) return "MODEL NOT CONFIRMED: the measurement disagrees";
  return measured ? "stable, measurement confirms the model" : "stable (model, not measured)";
}

// Adds its four keys to the object the caller passes and leaves the other keys there alone.
void add_judgement(nlohmann::json& json, const LoopJudgement& j) {
  json["stable"] = j.stable;
  std::string reason = j.stable
                           ? "every closed-loop pole lies inside the unit circle"
                           : std::to_string(j.unstable.size()) + " closed-loop pole pair(s) outside the unit circle";
  // Only a stable loop has its reason replaced by the disagreement; an unstable one keeps the
  // count of its poles as the reason, whatever was measured.
  if (j.stable && j.measured && !j.agrees()) {
    reason = "measured and predicted differ beyond " + figure("%g", kAgreementGain) + " dB or " +
             figure("%g", kAgreementPhase) + " deg: the model's margins are not the result";
  }
  json["verdict"] = {{"headline", j.headline()}, {"margins_hold", j.margins_hold()}, {"reason", reason}};
  nlohmann::json poles = nlohmann::json::array();
  for (const analysis::UnstablePole& p : j.unstable) {
    poles.push_back({{"f_Hz", p.frequency},
                     {"magnitude", p.magnitude},
                     {"damping", p.damping},
                     {"growth_per_s", p.growth_rate},
                     {"caused_by_sections", p.sections},
                     {"nearest_section", p.nearest_harmonic},
                     {"beside_resonance", p.beside_resonance}});
  }
  json["model"] = {{"spectral_radius", j.radius},
                   {"stable", j.stable},
                   {"unstable_poles", poles},
                   {"cause_method",
                    "a section causes a pole when the loop without it has no pole outside the unit circle within "
                    "25 Hz of the pole"}};
  const analysis::LoopMargins& m = j.margins;
  // An unstable loop has no margins: its crossovers are kept as angles and levels, not as margins.
  const auto held = [&j](double value) { return j.stable ? json_figure(value) : nlohmann::json(nullptr); };
  nlohmann::json sections = nlohmann::json::array();
  for (const analysis::SectionMargin& s : j.sections) {
    sections.push_back(
        {{"harmonic", s.harmonic}, {"f_Hz", s.frequency}, {"phase_deg", s.phase}, {"margin_deg", s.margin}});
  }
  // For a stable loop, a null delay_margin_us means that none was found up to
  // delay_margin_searched_to_us. The smallest distance to -1 is written twice: as modulus_margin
  // it is withheld when the loop is unstable, as least_distance_from_minus_one it stays, because
  // it is a plain distance that exists either way.
  json["margins"] = {
      {"hold", j.margins_hold()},
      {"note", j.stable ? (j.margins_hold() ? "margins of a stable loop"
                                            : "the model's margins, not confirmed by the measurement")
                        : "the loop is unstable: no margin holds; crossovers and sections show where it fails"},
      {"phase_margin_deg", held(m.phase_margin)},
      {"phase_margin_f_Hz", m.phase_margin_frequency},
      {"gain_margin_dB", held(m.gain_margin)},
      {"gain_margin_f_Hz", m.gain_margin_frequency},
      {"lower_gain_margin_dB", held(m.lower_gain_margin)},
      {"lower_gain_margin_f_Hz", m.lower_gain_margin_frequency},
      {"modulus_margin", held(m.modulus_margin)},
      {"modulus_margin_f_Hz", m.modulus_margin_frequency},
      {"least_distance_from_minus_one", m.modulus_margin},
      {"delay_margin_us", held(j.delay_margin * 1e6)},
      {"delay_margin_searched_to_us", j.delay_searched * 1e6},
      {"gain_crossovers", crossovers_json(m.gain_crossovers, "deg")},
      {"phase_crossovers", crossovers_json(m.phase_crossovers, "dB")},
      {"sections", sections}};
}

// The crossovers and sections are printed for both verdicts, but the line that introduces them
// changes: margins for a stable loop, angles that show where it fails for an unstable one.
void print_judgement(std::FILE* out, const LoopJudgement& j) {
  const analysis::LoopMargins& m = j.margins;
  if (!j.stable) {
    std::fprintf(out, "  UNSTABLE: closed-loop poles reach %.6f; outside the unit circle:\n", j.radius);
    for (const analysis::UnstablePole& p : j.unstable) {
      std::fprintf(out, "    %.1f Hz, |z| %.6f, damping %.5f (grows %.1f /s):\n      %s\n", p.frequency, p.magnitude,
                   p.damping, p.growth_rate, causes_text(p).c_str());
    }
    std::fprintf(out, "  no margin holds for an unstable loop; where the loop gain meets |L| = 1 (angle to -1):\n");
  } else {
    std::fprintf(out, "  closed-loop poles: largest magnitude %.6f (stable)\n", j.radius);
    // The model's margins are still printed when the measurement disagrees, but with this warning
    // before them and a qualifier in front of the figures, so that they cannot be read as the
    // result.
    if (!j.margins_hold()) {
      std::fprintf(
          out, "  MODEL NOT CONFIRMED: the measurement disagrees (below); the model's margins are not the result\n");
    }
    std::fprintf(
        out, "  %sphase margin %.1f deg at %.1f Hz; gain margin %s; modulus margin %.3f at %.1f Hz; delay margin %s\n",
        j.margins_hold() ? "" : "the model's, not the result: ", m.phase_margin, m.phase_margin_frequency,
        gain_margins_text(m).c_str(), m.modulus_margin, m.modulus_margin_frequency, delay_text(j).c_str());
    std::fprintf(out, "  every gain crossover (|L| = 1) with its phase margin:\n");
  }
  std::string line = "   ";
  for (std::size_t i = 0; i < m.gain_crossovers.size(); ++i) {
    line += " " + figure("%.1f", m.gain_crossovers[i].frequency) + " Hz " +
            figure("%.1f", m.gain_crossovers[i].margin) + " deg" + (i + 1 < m.gain_crossovers.size() ? ";" : "");
    // The line is printed once it passes 100 characters or holds the last crossover, so it breaks
    // between entries and not inside one. Without crossovers the loop does not run and nothing is
    // printed.
    if (line.size() > 100 || i + 1 == m.gain_crossovers.size()) {
      std::fprintf(out, "%s\n", line.c_str());
      line = "   ";
    }
  }
  std::fprintf(out, "  resonant sections, the plant's phase as each sees it and its margin to +-90 deg%s:\n",
               j.stable ? "" : " (negative: it leaves the unit circle)");
  line = "   ";
  for (std::size_t i = 0; i < j.sections.size(); ++i) {
    line += " h" + std::to_string(j.sections[i].harmonic) + " " + figure("%.1f", j.sections[i].phase) + " -> " +
            figure("%.1f", j.sections[i].margin) + " deg" + (i + 1 < j.sections.size() ? ";" : "");
  }
  std::fprintf(out, "%s\n", line.c_str());
}

}  // namespace quorvane::workbench

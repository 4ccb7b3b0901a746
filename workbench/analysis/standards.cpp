/*
 * Keeps one constant table with the limits, wording and sources of the standards, and answers
 * lookups by id or name from it. The name list and the help text walk the same table, so a new row
 * reaches them without further edits. The limit between harmonics is worked out from a row's flags
 * rather than stored in it.
 */
#include "standards.h"

#include <algorithm>
#include <cmath>

#include "harmonic_limits.h"

namespace quorvane::analysis {
namespace {

// Values are matched to Standard's members by position. The three bools are on_subgroups,
// levels_fail and ieee519_individual: swapping two still compiles but changes the verdict.
constexpr Standard kStandards[] = {
    {StandardId::ieee519, "ieee519", "IEEE 519-2014, point of common coupling",
     "a source feeding a low-voltage bus (at most 1 kV), judged where it couples to others: THD 8 % and 5 % for "
     "each harmonic (single bins); IEC 61000-2-2 levels as warnings",
     8.0, 50, false, false, true, "IEEE 519-2014 Table 1, bus voltage at most 1 kV: THD 8 %",
     "IEEE 519-2014 Table 1, bus voltage at most 1 kV: individual harmonic 5 %"},
    {StandardId::iec62040_3, "iec62040-3", "IEC 62040-3 UPS output, waveform class S",
     "the output of a UPS under linear and reference non-linear loads, waveform class S: the IEC 61000-2-2 "
     "compatibility levels as limits (THD to the 40th 8 %, each harmonic its level) on IEC 61000-4-7 subgroups",
     8.0, 40, true, true, false,
     "IEC 62040-3 waveform class S: IEC 61000-2-2:2002 THD compatibility level 8 % (harmonics 2 .. 40)",
     "IEC 62040-3 waveform class S: IEC 61000-2-2:2002 Table 1 compatibility levels, on IEC 61000-4-7 subgroups"},
};

}  // namespace

const char* const kNonHarmonicLimitSource =
    "neither standard sets a level for a component between harmonics or above the 50th at these frequencies: "
    "held to the individual limit of the harmonics beside it (the lower of the two; the 50th's above it)";

const Standard& standard(StandardId id) {
  for (const Standard& s : kStandards) {
    if (s.id == id) return s;
  }
  // An id without a row gets the first one, so ieee519 has to stay on top.
  return kStandards[0];
}

std::optional<StandardId> standard_named(const std::string& name) {
  for (const Standard& s : kStandards) {
    if (name == s.name) return s.id;
  }
  return std::nullopt;
}

std::vector<std::string> standard_names() {
  std::vector<std::string> names;
  for (const Standard& s : kStandards) names.emplace_back(s.name);
  return names;
}

std::string standards_help() {
  std::string text;
  for (const Standard& s : kStandards) text += std::string(text.empty() ? "" : "; ") + s.name + ": " + s.purpose;
  return text;
}

double non_harmonic_limit(const Standard& s, double order) {
  if (!s.levels_fail) return kIeee519IndividualLimit;
  // Written as a negation so that a NaN order also returns here and never reaches the cast to int.
  if (!(order < kIec61000_2_2HighestHarmonic)) return iec61000_2_2_level(kIec61000_2_2HighestHarmonic);
  // Order 7.4 compares the levels of 7 and 8; anything below 2, such as 0.5, takes those of 2 and
  // 3.
  const int below = std::max(2, static_cast<int>(std::floor(order)));
  return std::fmin(iec61000_2_2_level(below), iec61000_2_2_level(std::min(below + 1, kIec61000_2_2HighestHarmonic)));
}

}  // namespace quorvane::analysis

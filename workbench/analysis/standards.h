// The standards a run's output can be judged by, with each limit and its source.
// - ieee519: IEEE 519-2014 at the point of common coupling (bus voltage at most
//   1 kV): THD 8 % and 5 % for each harmonic, on single bins at the harmonics;
//   IEC 61000-2-2's compatibility levels beside them as warnings.
// - iec62040_3: the output of a UPS by IEC 62040-3, waveform class S: the
//   IEC 61000-2-2 compatibility levels as limits (THD up to the 40th 8 %, each
//   harmonic its Table 1 level), on IEC 61000-4-7 harmonic subgroups, under
//   linear and reference non-linear loads.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace quorvane::analysis {

enum class StandardId { ieee519, iec62040_3 };

struct Standard {
  StandardId id = StandardId::ieee519;
  const char* name = "";           // as --standard takes it
  const char* title = "";          // what the table prints
  const char* purpose = "";        // what it is for (--help, metrics.json)
  double thd_limit = 8.0;          // [% of the fundamental]
  int thd_up_to = 50;              // highest harmonic in the THD
  bool on_subgroups = false;       // harmonics measured as IEC 61000-4-7 subgroups (else single bins)
  bool levels_fail = false;        // IEC 61000-2-2 levels fail the run (else warn)
  bool ieee519_individual = true;  // IEEE 519's 5 % per harmonic fails the run
  const char* thd_source = "";
  const char* harmonic_source = "";
};

const Standard& standard(StandardId id);
std::optional<StandardId> standard_named(const std::string& name);
std::vector<std::string> standard_names();
// "NAME: purpose; NAME: purpose" for --help.
std::string standards_help();

// The limit of a component that is not a harmonic up to the 50th, at `order`
// = its frequency / the fundamental [% of the fundamental]. Neither standard
// gives one: IEEE 519's individual 5 %, or the lower IEC 61000-2-2 level of
// the two harmonics beside it (h50's above the 50th), is held against it.
double non_harmonic_limit(const Standard& s, double order);
extern const char* const kNonHarmonicLimitSource;

}  // namespace quorvane::analysis

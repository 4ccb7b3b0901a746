// Adds checks to a verdict: a failing check fails the run (or warns), an
// undecided one leaves the run inconclusive with the duration it would need.
#pragma once

#include <cmath>
#include <string>

#include "run_verdict.h"

namespace quorvane::simulation {

class Judge {
 public:
  explicit Judge(Verdict& verdict) : verdict_(verdict) {}
  // A check that fails the run when it does not hold (or warns, if !fails_run).
  // `report` false: recorded, but its message is not repeated among the reasons or warnings.
  void add(const char* name, bool holds, bool fails_run, double value, double limit, const char* unit,
           const std::string& message, bool report = true) {
    verdict_.checks.push_back({name, holds, fails_run, value, limit, unit, holds ? std::string() : message});
    if (holds || !report) return;
    if (fails_run) {
      verdict_.passed = false;
      verdict_.reasons.push_back(message);
    } else {
      verdict_.warnings.push_back(message);
    }
  }
  // A check the run is too short to decide: neither a pass nor a failure of the controller.
  // `needed` [s]: the duration a run needs to decide it (NaN: not known).
  void undecided(const char* name, double value, double limit, const char* unit, const std::string& message,
                 double needed) {
    verdict_.checks.push_back({name, false, false, value, limit, unit, message});
    verdict_.inconclusive = true;
    verdict_.undecided.push_back(message);
    if (std::isfinite(needed) && !(needed <= verdict_.needed_duration)) verdict_.needed_duration = needed;
  }
  Verdict& verdict() { return verdict_; }

 private:
  Verdict& verdict_;
};

}  // namespace quorvane::simulation

// The error of a run that ngspice could not do.
#pragma once

#include <stdexcept>

namespace quorvane::ngspice {

// The message carries ngspice's own words, or why its worker ended.
class NgspiceError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace quorvane::ngspice

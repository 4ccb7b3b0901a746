// A private copy of the built controller library, loaded as a host loads it,
// so that every instance starts from the load state.
#pragma once

#include "controller_library.h"

namespace quorvane::testing {

class PrivateLibrary {
 public:
  PrivateLibrary() : library_(QUORVANE_PU_LIBRARY_PATH, loader::LoadAs::private_copy) {}

  void step(double t, double dt, double* in, double* out) const { library_.entry()(t, dt, in, out); }
  simuser_fn* entry() const { return library_.entry(); }

 private:
  loader::ControllerLibrary library_;
};

}  // namespace quorvane::testing

// The benchmark's floor: an entry with simuser's signature that does no control
// work, only moves six inputs to the outputs, so that a call costs what any
// host-to-library step costs.
#include "quorvane_pu.h"

extern "C" QUORVANE_PU_API void simuser(double t, double dt, double* in, double* out) {
  static_cast<void>(t);
  static_cast<void>(dt);
  for (int i = 0; i < 6; ++i) out[i] = in[i];
}

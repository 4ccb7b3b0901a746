// The controller's host file compiled into a Windows FMU binary: the step
// function the instances call, with the DLL's entry (defined in the same file)
// left a plain function, not exported. An FMU exports the FMI functions only;
// on Linux the version scripts hide the entry instead.
#include "quorvane_pu.h"  // declares the entry as imported: no QUORVANE_PU_BUILDING here

#undef QUORVANE_PU_API
#define QUORVANE_PU_API
// GCC notes that the definition drops the import marking, and drops it.
#pragma GCC diagnostic ignored "-Wattributes"
#include "host/quorvane_pu.cpp"  // NOLINT(bugprone-suspicious-include)

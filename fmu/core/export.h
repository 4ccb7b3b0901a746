// How the FMU's binaries export the FMI functions, and only those (the
// version scripts hide everything else on Linux).
#pragma once

#if defined(_WIN32)
#  define QUORVANE_FMI_EXPORT extern "C" __declspec(dllexport)
#else
#  define QUORVANE_FMI_EXPORT extern "C" __attribute__((visibility("default")))
#endif

/* Quorvane PU: digital controller of a single-phase two-leg inverter, called
 * by a circuit-simulation host once per fixed time step. */
#ifndef QUORVANE_PU_H
#define QUORVANE_PU_H

#if defined(_WIN32) || defined(__CYGWIN__)
#  if defined(QUORVANE_PU_BUILDING)
#    define QUORVANE_PU_API __declspec(dllexport)
#  else
#    define QUORVANE_PU_API __declspec(dllimport)
#  endif
#else
#  define QUORVANE_PU_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Number of doubles the host must provide in each vector. */
enum { QUORVANE_PU_INPUTS = 6, QUORVANE_PU_OUTPUTS = 9 };

/* One controller step.
 *   t    simulation time [s], not read
 *   dt   host step [s]; call with a fixed step, the carrier advances one count per call
 *   in   fr [Hz], vref [V], fsw [Hz], vdc [V], vo [V], il [A]
 *   out  pwm1, pwm2, uk [pu], rd [pu], umi_1k [pu], ek [pu], muestra, contador, calculo_u
 * The controller state lives from library load to unload; there is no reset. */
QUORVANE_PU_API void simuser(double t, double dt, double *in, double *out);

/* The entry's type, for hosts that resolve "simuser" at run time:
 *   simuser_fn *step = (simuser_fn *)dlsym(handle, "simuser"); */
typedef void simuser_fn(double t, double dt, double *in, double *out);

#ifdef __cplusplus
}
#endif

#endif /* QUORVANE_PU_H */

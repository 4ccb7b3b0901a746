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

/* Slots of the input vector. */
enum quorvane_pu_input {
  QUORVANE_PU_IN_FR = 0,   /* fr [Hz], not read: the tuning is fixed */
  QUORVANE_PU_IN_VREF = 1, /* voltage reference, instantaneous [V]; read on computation calls */
  QUORVANE_PU_IN_FSW = 2,  /* switching frequency [Hz]; read on every call */
  QUORVANE_PU_IN_VDC = 3,  /* DC-link voltage [V]; read on every call */
  QUORVANE_PU_IN_VO = 4,   /* measured output voltage, instantaneous [V]; read on sampling calls */
  QUORVANE_PU_IN_IL = 5    /* inductor current [A], not read */
};

/* Slots of the output vector, all written on every call. */
enum quorvane_pu_output {
  QUORVANE_PU_OUT_PWM1 = 0,     /* gate of leg 1, 0.0 or 1.0 */
  QUORVANE_PU_OUT_PWM2 = 1,     /* gate of leg 2, 0.0 or 1.0 */
  QUORVANE_PU_OUT_UK = 2,       /* regulator output [pu] */
  QUORVANE_PU_OUT_RD = 3,       /* voltage reference [pu] */
  QUORVANE_PU_OUT_UMI_1K = 4,   /* output of the fundamental resonant section [pu] */
  QUORVANE_PU_OUT_EK = 5,       /* regulator error [pu] */
  QUORVANE_PU_OUT_MUESTRA = 6,  /* 1.0 on the call the counter reached 0 (sampling) */
  QUORVANE_PU_OUT_CONTADOR = 7, /* carrier counter [counts] */
  QUORVANE_PU_OUT_CALCULO_U = 8 /* 1.0 on a sampling call: a computation runs on the next call */
};

/* Names of the input and output slots in slot order, as initialisers of
 * string tables (for CSV column names):
 *   static const char *const names[QUORVANE_PU_OUTPUTS] = QUORVANE_PU_OUTPUT_NAMES; */
#define QUORVANE_PU_INPUT_NAMES \
  { "fr", "vref", "fsw", "vdc", "vo", "il" }
#define QUORVANE_PU_OUTPUT_NAMES \
  { "pwm1", "pwm2", "uk", "rd", "umi_1k", "ek", "muestra", "contador", "calculo_u" }

/* Voltage base of the per-unit signals uk, rd, umi_1k and ek [V]. */
#define QUORVANE_PU_VOLTAGE_BASE 311.0
/* Control period the resonant sections are tuned for [s]: one computation per
 * carrier period, so the switching frequency must be 1 / this (10 kHz) for the
 * sections to sit on 50, 150, ..., 550 Hz. */
#define QUORVANE_PU_CONTROL_PERIOD 100e-6

/* One controller step.
 *   t    simulation time [s], not read
 *   dt   host step [s]; call with a fixed step, the carrier advances one count per call
 *   in   QUORVANE_PU_INPUTS doubles, slots QUORVANE_PU_IN_*
 *   out  QUORVANE_PU_OUTPUTS doubles, slots QUORVANE_PU_OUT_*
 * The controller state lives from library load to unload; there is no reset. */
QUORVANE_PU_API void simuser(double t, double dt, double* in, double* out);

/* The entry's type, for hosts that resolve "simuser" at run time:
 *   simuser_fn *step = (simuser_fn *)dlsym(handle, "simuser"); */
typedef void simuser_fn(double t, double dt, double* in, double* out);

#ifdef __cplusplus
}
#endif

#endif /* QUORVANE_PU_H */

// The inverter's power stage as the host simulates it: an H-bridge of ideal
// switches, an LC output filter and a load. Every engine (built-in, ngspice)
// takes the same parameters and runs the same grid-point loop, so runs of two
// engines can be compared value for value.
#pragma once

#include <cstdint>
#include <limits>
#include <string>

#include "load_kinds.h"

namespace quorvane::plant {

// Elements of the IEC 62040-3 reference non-linear load: a diode bridge
// feeding C parallel with R1, through the series resistor Rs.
struct NonlinearLoadElements {
  double Rs;  // series resistor [ohm]
  double R1;  // resistor parallel to the capacitor [ohm]
  double C;   // DC capacitor [F]
};

// Sized for a rated apparent power S [VA] at the rated rms voltage U [V] and
// frequency f [Hz]: Uc = 1.22 U, Rs = 0.04 U^2 / S, R1 = Uc^2 / (0.66 S), C = 7.5 / (f R1).
inline NonlinearLoadElements size_nonlinear_load(double S, double U, double f) {
  const double Uc = 1.22 * U;
  const double R1 = Uc * Uc / (0.66 * S);
  return {0.04 * U * U / S, R1, 7.5 / (f * R1)};
}

struct LoadParameters {
  LoadKind kind = LoadKind::resistive;
  double R = 48.4;                    // resistive and rl: resistance [ohm] (1 kW at 220 V rms)
  double L = 0.1;                     // rl: series inductance [H]
  double S = 1000.0;                  // nonlinear: rated apparent power [VA]
  double U = 220.0;                   // nonlinear: rated rms voltage [V]
  double f = 50.0;                    // nonlinear: rated frequency [Hz]
  double diode_on_resistance = 1e-3;  // nonlinear: conducting diode [ohm]
  // nonlinear: the design elements' impedance scale (Rs and R1 times it, C over
  // it) that sizes the load to draw S at U (nonlinear_load_sizing.h); 1: the design formulas as they are.
  double element_scale = 1.0;
};

// The load's elements: the design formulas' at S, U and f, scaled by element_scale.
inline NonlinearLoadElements nonlinear_elements(const LoadParameters& load) {
  const NonlinearLoadElements design = size_nonlinear_load(load.S, load.U, load.f);
  return {design.Rs * load.element_scale, design.R1 * load.element_scale, design.C / load.element_scale};
}

struct PowerStageParameters {
  double L = 1e-3;                                                  // filter inductance [H]
  double R_L = 0.05;                                                // inductor series resistance [ohm]
  double C = 20e-6;                                                 // filter capacitance [F]
  LoadParameters load;                                              // from t = 0 until load_step_time
  LoadParameters stepped_load;                                      // from load_step_time on
  double load_step_time = std::numeric_limits<double>::infinity();  // [s]; infinity: no step
};

// The plant's values at a grid point t = k dt.
struct PlantValues {
  double vo = 0.0;      // output (capacitor) voltage [V]
  double il = 0.0;      // filter inductor current [A]
  double i_load = 0.0;  // current into the load [A]
  // Integral of il over the step that ends here, exact for the held bridge
  // voltage [A s]; NaN where the engine gives grid-point values only.
  double il_step_integral = std::numeric_limits<double>::quiet_NaN();
};

// What the bridge applies from one grid point to the next.
struct BridgeCommand {
  int gate1 = 0;     // leg 1 at vdc when 1, at 0 V when 0
  int gate2 = 0;     // leg 2 likewise
  double vdc = 0.0;  // DC-link voltage [V], held over the step
};

// The host side of the loop: called exactly once per grid point, in order.
class GridController {
 public:
  virtual ~GridController() = default;
  // values at t = k dt (t computed as k times dt); returns the command held until (k + 1) dt.
  virtual BridgeCommand on_grid_point(std::int64_t k, double t, const PlantValues& values) = 0;
  // After the last grid point of a run that ended normally (a controller that holds points back hands them on).
  virtual void on_run_end() {}
};

// Runs grid points k = 0 .. steps - 1 from a de-energised plant (all zero).
// Throws std::runtime_error with a clear message if the engine fails.
class PowerStageEngine {
 public:
  virtual ~PowerStageEngine() = default;
  virtual void run(const PowerStageParameters& parameters, std::int64_t steps, double dt,
                   GridController& controller) = 0;
};

}  // namespace quorvane::plant

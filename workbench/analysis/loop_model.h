// The voltage loop as the controller closes it, predicted from a discrete
// model: the regulator's table C(z), the linear power stage (LC filter, the
// inductor's resistance, an open, resistive or rl load) and the call
// sequence's timing. vo is sampled on the counter's zero call (t_n), uk is
// computed on the next call from the reference of that call, and the compare
// registers take it at the next top, so it acts from the top (half a period
// after t_n) to the following top, as pulses centred on the next zero. The
// pulses' edges move with uk: each edge's share is placed on the host calls
// where it falls, averaged over the fundamental (the modulation index swings
// as M sin), so the model carries the modulator's delay and its spread exactly
// on the call grid. Linear and time-invariant at the control rate: the
// sidebands the swing of the edges makes around the fundamental are left out,
// as are the compare registers' whole counts (they act as noise).
#pragma once

#include <Eigen/Dense>
#include <complex>
#include <vector>

#include "power_stage.h"
#include "quorvane/resonant_coefficients.h"

namespace quorvane::analysis {

struct LoopConditions {
  double fsw = 10000.0;                     // switching frequency, input fsw [Hz]
  double dt = 1e-6;                         // host step [s]
  double vdc = 400.0;                       // DC link [V]
  double modulation_depth = 311.0 / 400.0;  // peak modulation index of the operating point (vref peak / vdc)
};

class LoopModel {
 public:
  // The stage's first load (`stage.load`) must be open, resistive or rl;
  // throws std::invalid_argument otherwise or for a carrier shorter than 4 calls.
  LoopModel(const plant::PowerStageParameters& stage, const RegulatorTable& table, const LoopConditions& conditions);

  double control_period() const { return period_; }  // T: one carrier period [s]
  // Bridge voltage of one compare count, averaged over a period: 2 vdc / top [V].
  double count_voltage() const { return count_voltage_; }
  // C(z) at z = exp(i 2 pi f T), uk over the error [pu/pu].
  std::complex<double> controller(double f) const;
  // The loop gain at the measurement, sampled vo over the measurement the controller reads: C(z) P(z).
  std::complex<double> loop_gain(double f) const;
  // The output vo (as a continuous signal) over a small reference added to vref [V/V].
  std::complex<double> reference_to_output(double f) const;
  // The output vo over a small current injected into the output node [ohm], closed loop.
  std::complex<double> output_impedance(double f) const;
  // The same with the controller's output held (open loop) [ohm].
  std::complex<double> open_loop_impedance(double f) const;
  // The plant as the controller sees it: uk [pu] to the sampled vo [pu], the aliases included; L = C(z) P(z).
  std::complex<double> plant(double f) const;
  // The closed loop's poles at the control rate (z-plane), with `extra_delay` [s] added to the loop: the
  // bridge's volts act that much later (0 to 100 control periods; std::invalid_argument otherwise). The delay is
  // resolved on the host calls, a fraction of a call shared between the two calls beside it, so z^-n of whole periods
  // and the rest come out of one model.
  std::vector<std::complex<double>> closed_loop_poles(double extra_delay = 0.0) const;
  // Largest magnitude of the closed loop's poles at the control rate: below 1 is stable.
  double spectral_radius(double extra_delay = 0.0) const;

 private:
  // uk [pu] to the sampled vo [V], the aliases included.
  std::complex<double> sampled_plant(double f) const;
  // uk [pu] to the component of the continuous vo at f [V]: the bridge's pulses' spectrum through the filter.
  std::complex<double> continuous_plant(double f) const;
  // The state update's drive over whole periods: entry j carries u_(n-j) into x(t_n+1) [V/pu], from the
  // bridge's volts per pu on each call after the sampling call.
  std::vector<Eigen::VectorXd> drives(const std::vector<double>& weights) const;
  // The closed loop's state matrix with those drives.
  Eigen::MatrixXd loop_matrix(const std::vector<Eigen::VectorXd>& drives) const;

  RegulatorTable table_;
  double period_;
  double dt_;
  double count_voltage_;
  int states_;
  Eigen::MatrixXd a_;  // continuous: dx/dt = A x + b vb + e i
  Eigen::VectorXd b_, e_;
  int calls_;                    // host calls in one control period
  Eigen::MatrixXd phi_dt_;       // over one host call
  Eigen::VectorXd gamma_dt_;     // one call's bridge volts into x [1]
  Eigen::MatrixXd phi_;          // over one control period
  Eigen::VectorXd g_now_;        // x(t_n+1) from u_n [V/pu]
  Eigen::VectorXd g_late_;       // x(t_n+2) from u_n, the pulse's part after t_n+1 [V/pu]
  std::vector<double> weights_;  // bridge volts per pu of uk on each call after the sampling call
};

}  // namespace quorvane::analysis

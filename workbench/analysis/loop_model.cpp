#include "loop_model.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>

#include "angles.h"
#include "circuit_model.h"
#include "linear_step.h"
#include "load_kinds.h"
#include "quorvane_pu.h"
#include "regulator_response.h"

namespace quorvane::analysis {
namespace {

constexpr double kVbase = QUORVANE_PU_VOLTAGE_BASE;  // [V]
constexpr int kSwingSamples = 720;                   // points over the fundamental for the edges' spread
constexpr double kMaxExtraPeriods = 100.0;           // the longest extra delay, in control periods

// The library's carrier length: (1 / fsw) / dt truncated (checked before the conversion).
std::int32_t carrier_length(double fsw, double dt) {
  const double calls = (1.0 / fsw) / dt;
  if (!(calls >= 4.0 && calls < 2147483647.0)) {
    throw std::invalid_argument("the loop model needs a carrier of 4 or more host calls, (1 / fsw) / dt is " +
                                std::to_string(calls));
  }
  return static_cast<std::int32_t>(calls);
}

std::vector<std::complex<double>> eigenvalues(const Eigen::MatrixXd& m) {
  const Eigen::VectorXcd values = Eigen::EigenSolver<Eigen::MatrixXd>(m, false).eigenvalues();
  return {values.data(), values.data() + values.size()};
}

}  // namespace

LoopModel::LoopModel(const plant::PowerStageParameters& stage, const RegulatorTable& table,
                     const LoopConditions& conditions)
    : table_(table), dt_(conditions.dt) {
  if (!plant::is_linear(stage.load.kind)) {
    throw std::invalid_argument("the loop model needs a linear load (" +
                                plant::load_kind_list(plant::LoadSet::linear, " or ") + "), not the " +
                                plant::load_kind_name(stage.load.kind) + " one");
  }
  const std::int32_t ncont = carrier_length(conditions.fsw, conditions.dt);
  const int top = ncont / 2;
  const int centre = ncont / 4;
  const int calls = 2 * top;  // one carrier period, sampling call to sampling call
  period_ = calls * dt_;
  count_voltage_ = 2.0 * conditions.vdc / top;

  // Per pu of uk each compare register moves by centre Vbase / vdc counts, and
  // each count turns one call of vdc on or off at each end of its pulse: the
  // edge of a register at x counts sits x - 1 calls from the next zero (the
  // truncation's half count on average, and the call that turns). Both legs,
  // both ends, over the swing of the operating point.
  weights_.assign(2 * static_cast<std::size_t>(calls), 0.0);
  const double share = centre * kVbase / kSwingSamples;  // [V calls per pu] per edge and point
  for (int j = 0; j < kSwingSamples; ++j) {
    const double m = conditions.modulation_depth * std::sin(kTwoPi * (j + 0.5) / kSwingSamples);
    for (const double leg : {1.0, -1.0}) {
      const double x = centre * (1.0 + leg * m);  // the register's value [counts]
      if (x < 1.0 || x > top) continue;           // a gate held on or off: no edge moves
      for (const double side : {1.0, -1.0}) {
        const double position = calls + side * (x - 1.0);  // [calls after the sampling call]
        const int below = static_cast<int>(std::floor(position));
        const double above_share = position - below;
        weights_[static_cast<std::size_t>(below)] += share * (1.0 - above_share);
        if (above_share > 0.0) weights_[static_cast<std::size_t>(below) + 1] += share * above_share;
      }
    }
  }

  const plant::LinearCircuit circuit = plant::make_circuit(stage, stage.load);
  states_ = circuit.n;
  a_.resize(states_, states_);
  b_.resize(states_);
  e_ = Eigen::VectorXd::Zero(states_);
  e_(1) = 1.0 / stage.C;  // a current into the output node charges the capacitor
  for (int i = 0; i < states_; ++i) {
    b_(i) = circuit.b[i];
    for (int k = 0; k < states_; ++k) a_(i, k) = circuit.A[i][k];
  }
  const plant::DiscreteStep step = plant::discretise(circuit, dt_);
  phi_dt_.resize(states_, states_);
  gamma_dt_.resize(states_);
  for (int i = 0; i < states_; ++i) {
    gamma_dt_(i) = step.gamma[i];
    for (int k = 0; k < states_; ++k) phi_dt_(i, k) = step.phi[i][k];
  }
  calls_ = calls;
  const std::vector<Eigen::VectorXd> drive = drives(weights_);
  g_now_ = drive[0];
  g_late_ = drive[1];
  phi_ = Eigen::MatrixXd::Identity(states_, states_);
  for (int k = 0; k < calls; ++k) phi_ = phi_dt_ * phi_;
}

std::vector<Eigen::VectorXd> LoopModel::drives(const std::vector<double>& weights) const {
  // A call c's volts reach the sample j periods on (t = (j + 1) calls dt) through
  // phi_dt^((j + 1) calls - c - 1) gamma_dt; summed from the period's last call back.
  const std::size_t periods = (weights.size() + calls_ - 1) / calls_;
  std::vector<Eigen::VectorXd> drive(std::max<std::size_t>(periods, 2), Eigen::VectorXd::Zero(states_));
  Eigen::VectorXd carried = gamma_dt_;  // phi_dt^k gamma_dt
  for (int k = 0; k < calls_; ++k) {
    for (std::size_t j = 0; j < periods; ++j) {
      const std::size_t c = (j + 1) * calls_ - 1 - k;
      if (c < weights.size()) drive[j] += weights[c] * carried;
    }
    carried = phi_dt_ * carried;
  }
  return drive;
}

std::complex<double> LoopModel::controller(double f) const { return predicted_regulator_response(f, table_, period_); }

std::complex<double> LoopModel::sampled_plant(double f) const {
  const std::complex<double> z = std::polar(1.0, kTwoPi * f * period_);
  const Eigen::MatrixXcd pencil = z * Eigen::MatrixXcd::Identity(states_, states_) - phi_.cast<std::complex<double>>();
  const Eigen::VectorXcd drive = g_now_.cast<std::complex<double>>() + g_late_.cast<std::complex<double>>() / z;
  return pencil.partialPivLu().solve(drive)(1);
}

std::complex<double> LoopModel::continuous_plant(double f) const {
  const double omega = kTwoPi * f;  // [rad/s]
  const std::complex<double> s(0.0, omega);
  // The pulses' spectrum: each call's volts held over its step.
  std::complex<double> pulses = 0.0;
  for (std::size_t c = 0; c < weights_.size(); ++c) {
    if (weights_[c] != 0.0) pulses += weights_[c] * std::polar(1.0, -omega * static_cast<double>(c) * dt_);
  }
  pulses *= (1.0 - std::polar(1.0, -omega * dt_)) / s;
  const Eigen::MatrixXcd pencil = s * Eigen::MatrixXcd::Identity(states_, states_) - a_.cast<std::complex<double>>();
  const std::complex<double> filter = pencil.partialPivLu().solve(b_.cast<std::complex<double>>())(1);
  return filter * pulses / period_;
}

std::complex<double> LoopModel::loop_gain(double f) const { return controller(f) * sampled_plant(f) / kVbase; }

std::complex<double> LoopModel::reference_to_output(double f) const {
  // The reference is read on the computation call, one host step after the sample.
  const std::complex<double> read_late = std::polar(1.0, kTwoPi * f * dt_);
  return continuous_plant(f) * controller(f) / (1.0 + loop_gain(f)) * read_late / kVbase;
}

std::complex<double> LoopModel::open_loop_impedance(double f) const {
  const std::complex<double> s(0.0, kTwoPi * f);
  const Eigen::MatrixXcd pencil = s * Eigen::MatrixXcd::Identity(states_, states_) - a_.cast<std::complex<double>>();
  return pencil.partialPivLu().solve(e_.cast<std::complex<double>>())(1);
}

std::complex<double> LoopModel::output_impedance(double f) const {
  // The injected current's voltage is sampled too, and the controller answers it.
  return open_loop_impedance(f) * (1.0 - continuous_plant(f) * controller(f) / (kVbase * (1.0 + loop_gain(f))));
}

Eigen::MatrixXd LoopModel::loop_matrix(const std::vector<Eigen::VectorXd>& drive) const {
  // State: x (the stage), u_(n-1) .. u_(n-K+1), e_(n-1), e_(n-2), then umi_(n-1), umi_(n-2) per section.
  const int sections = static_cast<int>(table_.section_count);
  const int held = static_cast<int>(drive.size()) - 1;  // earlier commands still acting
  const int e1 = states_ + held, e2 = e1 + 1, first_section = e2 + 1;
  const int n = first_section + 2 * sections;
  Eigen::RowVectorXd error = Eigen::RowVectorXd::Zero(n);  // e_n = -vo / Vbase
  error(1) = -1.0 / kVbase;
  Eigen::RowVectorXd command = table_.proportional_gain * error;  // u_n
  Eigen::MatrixXd m = Eigen::MatrixXd::Zero(n, n);
  for (int i = 0; i < sections; ++i) {
    const ResonantCoefficients& c = table_.sections[i];
    const int m1 = first_section + 2 * i, m2 = m1 + 1;
    Eigen::RowVectorXd section = Eigen::RowVectorXd::Zero(n);
    section(e1) = c.b;
    section(e2) = c.minus_b;
    section(m1) = c.a;
    section(m2) = -1.0;
    command += section;
    m.row(m1) = section;
    m(m2, m1) = 1.0;
  }
  m.topLeftCorner(states_, states_) = phi_;
  m.topRows(states_) += drive[0] * command;
  for (int j = 1; j <= held; ++j) m.block(0, states_ + j - 1, states_, 1) += drive[static_cast<std::size_t>(j)];
  m.row(states_) = command;
  for (int j = 1; j < held; ++j) m(states_ + j, states_ + j - 1) = 1.0;
  m.row(e1) = error;
  m(e2, e1) = 1.0;
  return m;
}

std::vector<std::complex<double>> LoopModel::closed_loop_poles(double extra_delay) const {
  if (!(extra_delay >= 0.0 && extra_delay <= kMaxExtraPeriods * period_)) {
    throw std::invalid_argument("the loop model's extra delay must be 0 to 100 control periods (" +
                                std::to_string(kMaxExtraPeriods * period_) + " s)");
  }
  if (extra_delay == 0.0) return eigenvalues(loop_matrix({g_now_, g_late_}));
  // Each call's volts moved on by the delay: whole calls, the fraction shared with the next call.
  const double shift = extra_delay / dt_;  // [calls], at most 100 periods' worth
  const auto whole = static_cast<std::size_t>(std::floor(shift));
  const double fraction = shift - static_cast<double>(whole);
  std::vector<double> weights(weights_.size() + whole + 1, 0.0);
  for (std::size_t c = 0; c < weights_.size(); ++c) {
    weights[c + whole] += weights_[c] * (1.0 - fraction);
    weights[c + whole + 1] += weights_[c] * fraction;
  }
  while (!weights.empty() && weights.back() == 0.0) weights.pop_back();  // no state for periods without volts
  return eigenvalues(loop_matrix(drives(weights)));
}

double LoopModel::spectral_radius(double extra_delay) const {
  double radius = 0.0;
  for (const std::complex<double> pole : closed_loop_poles(extra_delay)) {
    if (!std::isfinite(std::abs(pole))) return std::numeric_limits<double>::quiet_NaN();  // never read as stable
    radius = std::fmax(radius, std::abs(pole));
  }
  return radius;
}

std::complex<double> LoopModel::plant(double f) const { return sampled_plant(f) / kVbase; }

}  // namespace quorvane::analysis

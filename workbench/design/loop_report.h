// `quorvane loop`'s judgement of the loop and how it is told: stable or not
// first (with the unstable poles and the sections that cause them), then the
// margins that hold for a conditionally stable loop (every gain crossover,
// each resonant section, the delay margin, the modulus margin), and whether
// the measurement through the controller confirms the model. The printed
// summary and loop.json's verdict, margins and poles come from here.
#pragma once

#include <complex>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "loop_margins.h"
#include "loop_poles.h"

namespace quorvane::workbench {

// The model is confirmed when every measured point of every quantity lies within these of it.
constexpr double kAgreementGain = 2.0;    // [dB]
constexpr double kAgreementPhase = 10.0;  // [deg]

// Largest differences of one quantity, measured against predicted.
struct Difference {
  double gain = 0.0;   // [dB]
  double phase = 0.0;  // [deg]
  void add(std::complex<double> measured, std::complex<double> predicted);
  bool within_tolerance() const { return gain <= kAgreementGain && phase <= kAgreementPhase; }
  nlohmann::json json() const;
};

struct LoopJudgement {
  double radius = 0.0;  // largest closed-loop pole magnitude
  bool stable = false;
  std::vector<analysis::UnstablePole> unstable;
  analysis::LoopMargins margins;
  std::vector<analysis::SectionMargin> sections;
  double delay_margin = 0.0;    // [s]; NaN unstable, infinity beyond the search
  double delay_searched = 0.0;  // [s]: how far the delay margin was looked for
  bool measured = false;
  Difference loop, closed, impedance;  // measured - predicted, where measured

  bool agrees() const { return loop.within_tolerance() && closed.within_tolerance() && impedance.within_tolerance(); }
  // The margins are the result: the loop is stable, and the measurement (when made) confirms the model.
  bool margins_hold() const { return stable && (!measured || agrees()); }
  // One word or phrase first in the summary and in every figure's title.
  std::string headline() const;
};

// loop.json's "stable", "verdict", "model" and "margins".
void add_judgement(nlohmann::json& json, const LoopJudgement& j);
// The summary after the command's first line.
void print_judgement(std::FILE* out, const LoopJudgement& j);

}  // namespace quorvane::workbench

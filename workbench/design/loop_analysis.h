// The voltage loop as a call: the loop model's judgement (poles, margins,
// delay margin), its curves, and each frequency measured through a fresh
// controller in the closed loop beside the model, into a results folder
// (loop.csv, predicted.csv, loop.json, figures).
//
// Bad options throw std::invalid_argument naming the option; an unstable
// loop, or a measurement that does not confirm the model, is a result
// (judgement.stable, judgement.margins_hold()), not an exception.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "loop_measurement.h"
#include "loop_report.h"
#include "loop_setup.h"
#include "plot_runner.h"

namespace quorvane::workbench {

struct LoopAnalysis;

struct LoopOptions {
  LoopSetup setup;
  std::string output = "runs/loop";
  double from = 20.0;  // [Hz]
  double to = 4000.0;  // [Hz]
  int points = 24;
  analysis::LoopMeasurementSettings measurement;
  double amplitude = 0.0;  // injected [V] or [A]; 0: each quantity's default
  std::string python = kDefaultPython;
  bool no_plots = false;
  bool no_report = false;  // no report.html
  bool quiet = false;      // no progress bar
  // Called once loop.json is written, before the figures are drawn.
  std::function<void(const LoopAnalysis&)> on_judged;
};

struct LoopAnalysis {
  LoopJudgement judgement;
  std::vector<double> frequencies;  // measured [Hz]
  std::filesystem::path folder;
};

LoopAnalysis run_loop_analysis(LoopOptions options);

}  // namespace quorvane::workbench

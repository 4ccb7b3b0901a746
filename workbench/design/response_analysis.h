// The regulator's open-loop frequency response (rd to uk) as a call: each
// frequency measured through a fresh controller, beside the response its
// coefficient table predicts; into a results folder (response.csv,
// predicted.csv, response.json, bode.png).
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "controller_choice.h"
#include "plot_runner.h"
#include "response_measurement.h"

namespace quorvane::workbench {

struct ResponseAnalysis;

struct ResponseOptions {
  ControllerChoice controller;
  std::string output = "runs/response";
  double from = 10.0;  // [Hz]
  double to = 2000.0;  // [Hz]
  int points = 40;
  simulation::ResponseSettings settings;
  std::string python = kDefaultPython;
  bool no_plots = false;
  bool quiet = false;  // no progress bar
  // Called once response.json is written, before the figure is drawn.
  std::function<void(const ResponseAnalysis&)> on_measured;
};

// Largest differences measured - predicted.
struct ResponseDifference {
  double gain = 0.0;   // [dB]
  double phase = 0.0;  // [deg]
};

struct ResponseAnalysis {
  std::vector<double> frequencies;  // measured [Hz]
  std::vector<double> peaks;        // the table's resonant peaks [Hz]
  ResponseDifference worst;
  std::filesystem::path folder;
};

ResponseAnalysis run_response_analysis(ResponseOptions options);

}  // namespace quorvane::workbench

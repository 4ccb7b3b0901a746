// Which controller a command runs: the library itself (the default), or,
// with --tuning FILE, the library's code in-process with the table computed
// from the file. Results of a tuning are marked "not the library" everywhere.
#pragma once

#include <CLI/CLI.hpp>
#include <filesystem>
#include <vector>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>

#include "controller_library.h"
#ifdef QUORVANE_WITH_FMU_HOST
#  include "controller_fmu.h"
#endif
#include "tuned_controller.h"
#include "tuning.h"

namespace quorvane::workbench {

// The words every result of a tuning carries.
constexpr const char* kNotTheLibrary = "not the library";

constexpr const char* kTuningOptionHelp =
    "run the library's code in-process with the table computed from this tuning file (JSON: proportional_gain, "
    "sections [{harmonic, gain}], control_period_s, fundamental_Hz) in place of the library; results are marked "
    "\"not the library\"";

constexpr const char* kControllerFmuOptionHelp =
    "controller FMU (FMI 2.0 or 3.0 Co-Simulation, Linux binary) to run in place of the library; its variables must "
    "be the host contract's by name; results are marked \"not the library\"";

struct ControllerChoice {
  std::string library;      // --library (empty: the one built beside this program)
  std::string tuning_file;  // --tuning (empty: none)
  std::string fmu_file;     // --controller-fmu (empty: none)

  ControllerChoice() = default;
  ControllerChoice(std::string library_path, std::string tuning_path)
      : library(std::move(library_path)), tuning_file(std::move(tuning_path)) {}

  // Adds --library, --tuning and --controller-fmu to a command.
  void add_options(CLI::App& command);
  bool tuned() const { return !tuning_file.empty(); }
  bool from_fmu() const { return !fmu_file.empty(); }
  std::string library_path() const;
  // The library's path for the results, or null when no library ran (a tuning, an FMU).
  nlohmann::json library_json() const;
  // Reads and checks the tuning file (or the library by loading a copy) before anything is written.
  void check();
  // Throws std::invalid_argument when an FMU is named beside a library or a tuning.
  void refuse_other_controllers() const;
  // The regulator's tuning: the file's, or the library's own.
  const tuning::Tuning& tuning() const { return tuning_; }
  // "library <path>" or "tuning <file> (not the library)", for titles and tables.
  std::string label() const;
  // metrics.json, response.json, loop.json: {"kind": "library"|"tuning", "not_the_library": bool, ...}.
  nlohmann::json json() const;

 private:
  tuning::Tuning tuning_ = tuning::library_tuning();
};

// Adds --controller-fmu, bound to `file` (Linux builds; elsewhere nothing).
void add_controller_fmu_option(CLI::App& command, std::string& file);

// A controller in its load state: a private copy of the library, or the tuned record.
class FreshController {
 public:
  explicit FreshController(const ControllerChoice& choice, loader::LoadAs load_as = loader::LoadAs::private_copy);
  simuser_fn* entry() const;

 private:
  std::unique_ptr<loader::ControllerLibrary> library_;
  std::unique_ptr<tuning::TunedController> tuned_;
#ifdef QUORVANE_WITH_FMU_HOST
  std::unique_ptr<fmu_host::ControllerFmu> fmu_;
#endif
};

}  // namespace quorvane::workbench

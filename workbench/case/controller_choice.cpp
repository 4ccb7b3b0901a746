/*
 * Turns the command-line choice into a running controller: an FMU, a tuning or the library, tested
 * in that order. check() has to run before a FreshController is built or json() is called for a
 * tuning, because it alone reads the file into tuning_; until then tuning() returns the library's
 * own values. FreshController then loads its own instance of whatever was chosen.
 */
#include "controller_choice.h"

#include "tuning_file.h"

namespace quorvane::workbench {

void ControllerChoice::add_options(CLI::App& command) {
  // CLI11 writes into these members when it parses, so this object must outlive the parse and stay
  // where it is.
  command.add_option("--library", library, "controller library to load (default: the one built beside this program)");
  command.add_option("--tuning", tuning_file, kTuningOptionHelp);
  add_controller_fmu_option(command, fmu_file);
}

void add_controller_fmu_option(CLI::App& command, std::string& file) {
#ifdef QUORVANE_WITH_FMU_HOST
  command.add_option("--controller-fmu", file, kControllerFmuOptionHelp);
#else
  // The option is not registered in this build; the casts only keep the unused parameters from
  // raising warnings.
  static_cast<void>(command);
  static_cast<void>(file);
#endif
}

std::string ControllerChoice::library_path() const {
  return library.empty() ? loader::default_library_path() : library;
}

nlohmann::json ControllerChoice::library_json() const {
  return tuned() || from_fmu() ? nlohmann::json(nullptr) : nlohmann::json(library_path());
}

void ControllerChoice::refuse_other_controllers() const {
  if (from_fmu() && (!library.empty() || tuned()))
    throw std::invalid_argument("--controller-fmu replaces the library: drop --library and --tuning");
}

// The probes exist only to try the loading and are gone at the end of their block; the tuning is
// the one result kept.
void ControllerChoice::check() {
  if (from_fmu()) {
    refuse_other_controllers();
#ifdef QUORVANE_WITH_FMU_HOST
    fmu_host::ControllerFmu probe(fmu_file);
#endif
    return;
  }
  if (tuned()) {
    // Tests the option itself, since library_path() fills in a default when it is empty.
    if (!library.empty()) throw std::invalid_argument("--tuning runs the library's code in-process: drop --library");
    tuning_ = tuning::read_tuning_file(tuning_file);
  } else {
    loader::ControllerLibrary probe(library_path(), loader::LoadAs::private_copy);
  }
}

std::string ControllerChoice::label() const {
  if (from_fmu()) return "controller FMU " + fmu_file + " (" + kNotTheLibrary + ")";
  return tuned() ? "tuning " + tuning_file + " (" + kNotTheLibrary + ")" : "library " + library_path();
}

nlohmann::json ControllerChoice::json() const {
  if (from_fmu()) return {{"kind", "fmu"}, {"not_the_library", true}, {"fmu", fmu_file}};
  if (!tuned()) return {{"kind", "library"}, {"not_the_library", false}, {"library", library_path()}};
  return {{"kind", "tuning"},
          {"not_the_library", true},
          {"note", std::string("results of a tuning file: ") + kNotTheLibrary},
          {"tuning", tuning::tuning_json(tuning_, tuning_file)}};
}

// Sets one of the owning pointers and leaves the others null, which entry() relies on when it
// picks one. load_as matters for the library alone.
FreshController::FreshController(const ControllerChoice& choice, loader::LoadAs load_as) {
#ifdef QUORVANE_WITH_FMU_HOST
  if (choice.from_fmu()) {
    fmu_ = std::make_unique<fmu_host::ControllerFmu>(choice.fmu_file);
    return;
  }
#endif
  if (choice.tuned()) {
    tuned_ = std::make_unique<tuning::TunedController>(choice.tuning());
  } else {
    library_ = std::make_unique<loader::ControllerLibrary>(choice.library_path(), load_as);
  }
}

simuser_fn* FreshController::entry() const {
#ifdef QUORVANE_WITH_FMU_HOST
  if (fmu_) return fmu_->entry();
#endif
  return tuned_ ? tuned_->entry() : library_->entry();
}

}  // namespace quorvane::workbench

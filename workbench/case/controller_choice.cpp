#include "controller_choice.h"

#include "tuning_file.h"

namespace quorvane::workbench {

void ControllerChoice::add_options(CLI::App& command) {
  command.add_option("--library", library, "controller library to load (default: the one built beside this program)");
  command.add_option("--tuning", tuning_file, kTuningOptionHelp);
}

std::string ControllerChoice::library_path() const {
  return library.empty() ? loader::default_library_path() : library;
}

void ControllerChoice::check() {
  if (tuned()) {
    if (!library.empty()) throw std::invalid_argument("--tuning runs the library's code in-process: drop --library");
    tuning_ = tuning::read_tuning_file(tuning_file);
  } else {
    loader::ControllerLibrary probe(library_path(), loader::LoadAs::private_copy);
  }
}

std::string ControllerChoice::label() const {
  return tuned() ? "tuning " + tuning_file + " (" + kNotTheLibrary + ")" : "library " + library_path();
}

nlohmann::json ControllerChoice::json() const {
  if (!tuned()) return {{"kind", "library"}, {"not_the_library", false}, {"library", library_path()}};
  return {{"kind", "tuning"},
          {"not_the_library", true},
          {"note", std::string("results of a tuning file: ") + kNotTheLibrary},
          {"tuning", tuning::tuning_json(tuning_, tuning_file)}};
}

FreshController::FreshController(const ControllerChoice& choice, loader::LoadAs load_as) {
  if (choice.tuned()) {
    tuned_ = std::make_unique<tuning::TunedController>(choice.tuning());
  } else {
    library_ = std::make_unique<loader::ControllerLibrary>(choice.library_path(), load_as);
  }
}

simuser_fn* FreshController::entry() const { return tuned_ ? tuned_->entry() : library_->entry(); }

}  // namespace quorvane::workbench

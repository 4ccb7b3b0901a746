/*
 * Binds the command-line options of the three design analyses to the fields of their option
 * structs through CLI11. Parsing writes straight into the caller's struct, since the declarations
 * hold references to its fields. Each function first adds a shared group of options and then its
 * own. The defaults shown in the help are the values the struct holds when the function is called,
 * so a caller's presets must be in place before that. Ranges of the loop options are not checked
 * here but in run_loop_analysis.
 */
#include "design_options.h"

#include <string>
#include <utility>
#include <vector>

#include "load_kinds.h"

namespace quorvane::workbench {

void add_loop_options(CLI::App& command, LoopOptions& options) {
  CLI::App* c = &command;
  LoopOptions* o = &options;
  o->setup.add_options(*c);
  c->add_option("-o,--output", o->output, "results folder")->capture_default_str();
  c->add_option("--from", o->from, "lowest measured frequency [Hz]")->capture_default_str();
  c->add_option("--to", o->to, "highest measured frequency [Hz]")->capture_default_str();
  c->add_option("--points", o->points, "log-spaced measured frequencies")->capture_default_str();
  // 0 is a marker, not an amplitude: measure_point then picks a default for each quantity and
  // frequency.
  c->add_option("--amplitude", o->amplitude,
                "injected amplitude [V or A] (default 0: two compare counts of bridge voltage, 32 V at 400 V and "
                "10 kHz, into the measurement and on the reference, and a current giving as much across the "
                "filter alone, 20 A at most)")
      ->capture_default_str();
  c->add_option("--settle", o->measurement.settle, "time skipped before the DFT [s]")->capture_default_str();
  c->add_option("--window", o->measurement.window, "DFT window, whole seconds [s]")->capture_default_str();
  c->add_option("--python", o->python, "Python interpreter with matplotlib, for the plots")->capture_default_str();
  c->add_flag("--no-plots", o->no_plots, "write no plots (report.html is still written)");
  c->add_flag("--no-report", o->no_report, "write no report.html");
}

void add_stability_options(CLI::App& command, StabilityOptions& options) {
  CLI::App* c = &command;
  StabilityOptions* o = &options;
  o->setup.add_options(*c);
  // Has to come after the setup's options, which declare --load, and before the new --load below,
  // since CLI11 refuses a second option of the same name.
  c->remove_option(c->get_option("--load"));  // the map takes several loads at once
  const std::vector<std::string> loads = plant::load_kind_names(plant::LoadSet::linear);
  CLI::Option* several =
      c->add_option("--loads", o->loads,
                    "loads mapped together, comma-separated: " + plant::load_kind_list(plant::LoadSet::linear, ", ") +
                        " (their values from " + plant::load_kind_parameters(plant::LoadSet::linear) + ")")
          ->check(CLI::IsMember(loads))
          ->delimiter(',')
          ->capture_default_str();
  // Replaces the whole list by the one load given. The callback runs during parsing, after this
  // function has returned, so it captures the pointer by value. Giving both --load and --loads is
  // an error through the exclusion.
  c->add_option_function<std::string>(
       "--load", [o](const std::string& load) { o->loads = {load}; }, "one load alone: the same as --loads LOAD")
      ->check(CLI::IsMember(loads))
      ->excludes(several);
  c->add_option("-o,--output", o->output, "results folder")->capture_default_str();
  // Declares the same four options for both axes: "x" gives --x, --x-from, --x-to and --x-points.
  // The pairs carry pointers so that CLI11 binds to the axes in the struct and not to loop copies.
  for (auto [axis, flag] : {std::pair{&o->x, "x"}, std::pair{&o->y, "y"}}) {
    const std::string f = flag;
    c->add_option("--" + f, axis->name, "parameter along " + f + ": L, C, R-L, load-R or load-L")
        ->capture_default_str();
    // The default depends on which parameter the axis carries, so the help text spells it out
    // instead of capturing the field's value.
    c->add_option("--" + f + "-from", axis->from, "lowest value along " + f + " (default for L 0.5e-3 H, C 10e-6 F)");
    c->add_option("--" + f + "-to", axis->to, "highest value along " + f + " (default for L 2.5e-3 H, C 50e-6 F)");
    c->add_option("--" + f + "-points", axis->points, "grid points along " + f)->capture_default_str();
  }
  c->add_option("--checks", o->checks, "boundary rows checked by closed-loop runs, one point each side")
      ->capture_default_str();
  c->add_option("--check-offset", o->check_offset, "checked points' distance from the boundary, relative along x")
      ->capture_default_str();
  c->add_option("--check-duration", o->check_duration, "each closed-loop check's run [s]")->capture_default_str();
  c->add_option("--python", o->python, "Python interpreter with matplotlib, for the plot")->capture_default_str();
  c->add_flag("--no-plots", o->no_plots, "write no plot (report.html is still written)");
  c->add_flag("--no-report", o->no_report, "write no report.html");
}

void add_response_options(CLI::App& command, ResponseOptions& options) {
  CLI::App* c = &command;
  ResponseOptions* o = &options;
  // Takes the controller's options alone, where the other two commands take a whole setup.
  o->controller.add_options(*c);
  c->add_option("-o,--output", o->output, "results folder")->capture_default_str();
  c->add_option("--from", o->from, "lowest frequency [Hz]")->capture_default_str();
  c->add_option("--to", o->to, "highest frequency [Hz]")->capture_default_str();
  c->add_option("--points", o->points, "log-spaced frequencies (points beside 50..550 Hz are added)")
      ->capture_default_str();
  // Amplitude, settle and window go directly into the settings of the measurement, not into fields
  // of the command.
  c->add_option("--amplitude", o->settings.amplitude, "reference amplitude [V]")->capture_default_str();
  c->add_option("--settle", o->settings.settle, "time skipped before the DFT [s]")->capture_default_str();
  c->add_option("--window", o->settings.window, "DFT window, whole seconds [s]")->capture_default_str();
  c->add_option("--python", o->python, "Python interpreter with matplotlib, for the plot")->capture_default_str();
  c->add_flag("--no-plots", o->no_plots, "write no plot");
}

}  // namespace quorvane::workbench

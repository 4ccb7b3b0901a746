/*
 * Ties fields of RunOptions to named options with units and help texts, and offers the same
 * declarations as a searchable table. add_run_options() declares them in one place: given a
 * command, it registers them for parsing, while RunOptionTable calls it on throwaway objects to
 * collect the rows. run_option_table() keeps that result and run_option() looks up a name in it,
 * so an option added through the typed helper shows up in both.
 */
#include "run_options.h"

#include <algorithm>
#include <stdexcept>

#include "engines.h"
#include "controller_choice.h"
#include "load_kinds.h"
#include "regulated_harmonics.h"
#include "standards.h"
#include "tuned_controller.h"

namespace quorvane::workbench {

std::vector<int> regulated_harmonics(const RunOptions& options) {
  // The temporary table lives until the end of the full expression, so what table() returns can be
  // read during the call.
  return analysis::regulated_harmonics(tuning::ComputedTable(options.regulator_tuning).table());
}

// Parsed values arrive through the references handed over here, so stage must outlive the parsing
// of command.
void add_filter_options(TypedOptions& command, plant::PowerStageParameters& stage) {
  command.add("--L", stage.L, "H", "filter inductance");
  command.add("--R-L", stage.R_L, "ohm", "inductor series resistance");
  command.add("--C", stage.C, "F", "filter capacitance");
}

void add_linear_load_options(TypedOptions& command, plant::LoadParameters& load) {
  command.add("--load-R", load.R, "ohm", "resistive and rl loads: resistance");
  command.add("--load-L", load.L, "H", "rl load: inductance");
}

void add_run_options(TypedOptions& command, RunOptions& options) {
  TypedOptions* c = &command;
  RunOptions* o = &options;
  c->add_without_default("--library", o->library, "",
                         "controller library to load (default: the one built beside this program)");
  c->add_without_default("--tuning", o->tuning, "", kTuningOptionHelp);
#ifdef QUORVANE_WITH_FMU_HOST
  // Without the FMU host the option is not declared, so run_option() returns null for it too.
  c->add_without_default("--controller-fmu", o->controller_fmu, "", kControllerFmuOptionHelp);
#endif
  c->add_choice("--engine", o->engine, engine_names(), "power-stage engine");
  c->add_without_default("--netlist", o->netlist, "",
                         "ngspice engine: the power stage as your own netlist (following the netlist convention of "
                         "docs/commands/ngspice.md; default: the shipped netlists)")
      ->check(CLI::ExistingFile);
  // The range runs from one millisecond to one day.
  c->add("--engine-timeout", o->engine_timeout, "s", "ngspice engine: end a run that serves no host step for this long")
      ->check(CLI::Range(1e-3, 86400.0));
  c->add("--duration", o->duration, "s", "simulated time");
  c->add("--dt", o->dt, "s", "host step");
  c->add("--fr", o->inputs.fr, "Hz", "reference frequency, input fr");
  c->add("--vref-peak", o->inputs.reference_peak, "V peak", "reference amplitude");
  c->add("--fsw", o->inputs.fsw, "Hz", "switching frequency, input fsw (the resonant sections are tuned for 10 kHz)");
  c->add("--vdc", o->inputs.vdc, "V", "DC-link voltage");
  c->add("--vdc-ripple", o->inputs.vdc_ripple, "V peak", "DC-link ripple amplitude");
  c->add("--vdc-ripple-frequency", o->inputs.vdc_ripple_frequency, "Hz", "DC-link ripple frequency");
  add_filter_options(*c, o->stage);
  // One list serves --load and --step-to, so a run can step to any kind it can start with.
  const std::vector<std::string> loads = plant::load_kind_names(plant::LoadSet::all);
  c->add_choice("--load", o->load, loads, "load from t = 0");
  add_linear_load_options(*c, o->stage.load);
  c->add("--load-S", o->stage.load.S, "VA", "nonlinear load: rated apparent power");
  c->add("--load-U", o->stage.load.U, "V rms", "nonlinear load: rated voltage");
  c->add("--diode-resistance", o->stage.load.diode_on_resistance, "ohm",
         "nonlinear load: on-resistance of a conducting diode");
  c->add_without_default("--step-time", o->step_time, "s", "time of a load step (default: no step)");
  c->add_choice("--step-to", o->step_to, loads, "load after the step (same element values)");
  c->add("--full-rate-cycles", o->full_rate_cycles, "cycles",
         "waveforms.csv holds every step over this many last fundamental cycles");
  // A last partial interval gets its row too: with 20, 1010 steps before the full-rate part give
  // 50 + 1 rows, as run_case() counts them.
  c->add("--decimation", o->decimation, "", "elsewhere, one row every this many steps");
  c->add_choice("--waveforms", o->waveforms, {"csv", "npy"},
                "the waveform rows as csv (waveforms.csv) or npy (waveforms.npy, a NumPy structured array of the "
                "same columns; columns.json names the file)");
  c->add_choice("--standard", o->standard, analysis::standard_names(),
                "what the output is judged by: " + analysis::standards_help());
  c->add_without_default("--il-max", o->il_max, "A",
                         "the inductor's saturation or current limit: a peak of |il| above it fails the run");
  c->add_without_default("--vo-max", o->vo_max, "V",
                         "the capacitor's and switches' voltage rating: a peak of |vo| above it fails the run");
  c->add("--window-cycles", o->window_cycles, "fundamental cycles",
         "analysis window at the end of the run; 0: IEC 61000-4-7's, the whole cycles nearest 200 ms (10 at 50 Hz, "
         "12 at 60 Hz)");
}

void add_run_options(CLI::App& command, RunOptions& options) {
  // The rows that typed gathers are dropped on return; the options stay registered with command.
  TypedOptions typed(command);
  add_run_options(typed, options);
}

namespace {

struct RunOptionTable {
  std::vector<DeclaredOption> rows;
  RunOptionTable() {
    // These locals exist just long enough to declare the options, and nothing is parsed; only rows
    // outlives the constructor.
    RunOptions options;
    CLI::App app{"run"};
    TypedOptions typed(app);
    add_run_options(typed, options);
    rows = typed.declared();
    // An option registered past the typed helper would have no row: a plan could not set it.
    for (const CLI::Option* option : app.get_options()) {
      // CLI11 adds --help itself, so it has no row; an option without a long name has nothing to
      // compare.
      if (option->get_name() == "--help" || option->get_lnames().empty()) continue;
      // get_lnames() gives names without dashes, so the rows and run_option() use "fsw", not
      // "--fsw".
      const std::string name = option->get_lnames().front();
      if (std::none_of(rows.begin(), rows.end(), [&](const DeclaredOption& row) { return row.name == name; })) {
        throw std::logic_error("the run option --" + name + " is declared without its kind");
      }
    }
  }
};

}  // namespace

const std::vector<DeclaredOption>& run_option_table() {
  // Built once, on the first call, even with several threads; if the constructor throws, the next
  // call tries again.
  static const RunOptionTable table;
  return table.rows;
}

const DeclaredOption* run_option(const std::string& name) {
  const std::vector<DeclaredOption>& rows = run_option_table();
  const auto row = std::find_if(rows.begin(), rows.end(), [&](const DeclaredOption& r) { return r.name == name; });
  // Points into the static table, so it stays valid after the call; null means no such option.
  return row == rows.end() ? nullptr : &*row;
}

}  // namespace quorvane::workbench

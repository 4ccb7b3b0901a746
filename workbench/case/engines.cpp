/*
 * Turns an engine's name into a newly built engine that the caller owns. The list of names and the
 * factory's branches depend on the same build macro, so a listed name is one the factory can
 * build.
 */
#include "engines.h"

#include <stdexcept>

#include "builtin_engine.h"
#ifdef QUORVANE_WITH_NGSPICE
#  include "ngspice_engine.h"
#endif

namespace quorvane::workbench {

std::vector<std::string> engine_names() {
#ifdef QUORVANE_WITH_NGSPICE
  return {"builtin", "ngspice"};
#else
  return {"builtin"};
#endif
}

std::unique_ptr<plant::PowerStageEngine> make_engine(const std::string& name, const EngineOptions& options) {
  // Tested before the name itself, so a netlist given with an unknown engine name is reported as a
  // netlist error.
  if (!options.netlist.empty() && name != "ngspice") {
    throw std::invalid_argument("a netlist needs the ngspice engine (--engine ngspice)");
  }
  if (name == "builtin") return std::make_unique<plant::BuiltinEngine>();
#ifdef QUORVANE_WITH_NGSPICE
  if (name == "ngspice") {
    ngspice::NgspiceOptions ngspice_options;
    ngspice_options.timeout = options.timeout;
    if (options.netlist.empty()) return std::make_unique<ngspice::NgspiceEngine>(ngspice_options);
    return std::make_unique<ngspice::NgspiceEngine>(ngspice::read_user_netlist(options.netlist), ngspice_options);
  }
#endif
  throw std::invalid_argument("unknown engine \"" + name + "\"");
}

}  // namespace quorvane::workbench

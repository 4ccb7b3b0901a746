// The circuit a run hands to ngspice: the netlist (shipped or the user's),
// preceded by the run's parameters as .param lines and followed by the
// analysis, so that the command line's values reach ngspice as they reach the
// built-in engine.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "power_stage.h"

namespace quorvane::ngspice {

// A user's netlist: its text and where it came from (for messages and for
// resolving relative .include paths).
struct UserNetlist {
  std::string text;
  std::string path;
};

inline constexpr std::size_t kMaxNetlistBytes = 4u << 20;       // [bytes]
inline constexpr std::size_t kMaxNetlistLineBytes = 64u << 10;  // [bytes]

// Reads a netlist file; throws std::runtime_error naming the file if it
// cannot, if it is not a regular file, or if it or one of its lines is longer
// than the limits above.
UserNetlist read_user_netlist(const std::string& path);

struct Circuit {
  std::string source;                // "the shipped netlists" or the user's file
  std::vector<std::string> lines;    // title first, ".end" last
  std::vector<std::string> vectors;  // saved vectors: output voltage, inductor current[, load current]
  bool has_load_sense = false;
};

// The .param lines of a run: l_f, r_l, c_f; load1_* (the load from t = 0),
// load2_* (after the load step) and t_step [s].
std::vector<std::string> parameter_lines(const plant::PowerStageParameters& parameters);

// The shipped power stage with the parameters' loads (and load step).
Circuit shipped_circuit(const plant::PowerStageParameters& parameters, std::int64_t steps, double dt);

// A user's netlist that follows the convention (see netlist_convention.h):
// checked once, when conforming_netlist() makes it.
struct ConformingNetlist {
  UserNetlist netlist;
  bool has_load_sense = false;  // Vload present: the load current is measured
};

// Throws std::invalid_argument listing every way the netlist departs from the convention.
ConformingNetlist conforming_netlist(UserNetlist netlist);

// The user's netlist with the run's parameters and analysis.
Circuit user_circuit(const ConformingNetlist& netlist, const plant::PowerStageParameters& parameters,
                     std::int64_t steps, double dt);

// The shipped netlist files by name ("power_stage.cir", "loads.cir", ...).
const std::vector<std::pair<std::string, std::string>>& shipped_netlists();

}  // namespace quorvane::ngspice

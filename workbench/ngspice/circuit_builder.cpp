#include "circuit_builder.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <utility>

#include "netlist_convention.h"
#include "number_format.h"
#include "parameter_check.h"

namespace quorvane::ngspice {

extern const std::vector<std::pair<std::string, std::string>> kShippedNetlists;

namespace {

constexpr double kLoadSwitchTransition = 1e-9;  // [s] the load step's switch control ramps over this

// Shortest decimal that reads back as the same double; SPICE reads it as is.
std::string number(double value) { return trace::format_double_decimal(value); }

std::string shipped(const std::string& name) {
  for (const auto& [file, text] : kShippedNetlists) {
    if (file == name) return text;
  }
  throw std::logic_error("no shipped netlist " + name);
}

void append_text(std::vector<std::string>& lines, const std::string& text) {
  std::istringstream input(text);
  std::string line;
  while (std::getline(input, line)) lines.push_back(line);
}

std::string load_parameters(const std::string& prefix, const plant::LoadParameters& load) {
  const plant::NonlinearLoadElements nl = plant::nonlinear_elements(load);
  return ".param " + prefix + "_r=" + number(load.R) + " " + prefix + "_l=" + number(load.L) + " " + prefix +
         "_rs=" + number(nl.Rs) + " " + prefix + "_r1=" + number(nl.R1) + " " + prefix + "_c=" + number(nl.C) + " " +
         prefix + "_ron=" + number(load.diode_on_resistance);
}

// The load's subcircuit instance between `node` and ground; empty for no load.
std::string load_instance(const std::string& prefix, const std::string& node, const plant::LoadParameters& load) {
  const std::string x = "X" + prefix + " " + node + " 0 ";
  const std::string p = "{" + prefix;
  switch (load.kind) {
    case plant::LoadKind::open:
      return "";
    case plant::LoadKind::rl:
      if (load.L > 0.0) return x + "load_rl r=" + p + "_r} l=" + p + "_l}";
      [[fallthrough]];  // no inductance: the resistor alone
    case plant::LoadKind::resistive:
      return x + "load_resistive r=" + p + "_r}";
    case plant::LoadKind::nonlinear:
      return x + "load_nonlinear rs=" + p + "_rs} r1=" + p + "_r1} c=" + p + "_c} ron=" + p + "_ron}";
  }
  return "";
}

void append_analysis(Circuit& circuit, std::int64_t steps, double dt) {
  // The run ends one step after the last grid point, so that the last grid
  // point is an ordinary step and not ngspice's clipped final one.
  const double stop = static_cast<double>(steps) * dt;  // [s]
  // ngspice keeps no vector (its memory stays flat however long the run);
  // the values still reach the data callback at every accepted point.
  circuit.lines.push_back(".save none");
  circuit.lines.push_back(".tran " + number(dt) + " " + number(stop) + " 0 " + number(dt));
  circuit.lines.push_back(".end");
}

// The netlist's folder, absolute: the worker runs in an empty folder of its own.
std::string directory_of(const std::string& path) {
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(path, error);
  if (error) return std::string();
  return absolute.parent_path().string() + "/";
}

std::string home_folder() {
  const char* home = std::getenv("HOME");
  return home != nullptr && *home == '/' ? std::string(home) : std::string();
}

// .include and .lib paths are relative to the netlist's folder, as if ngspice
// had read the file itself; "~/" is the user's home, not the worker's.
std::string with_resolved_include(const std::string& line, const std::string& directory) {
  std::istringstream words(line);
  std::string card, path;
  words >> card >> path;
  std::string lowered = card;
  for (char& c : lowered) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (lowered != ".include" && lowered != ".inc" && lowered != ".lib") return line;
  if (path.empty()) return line;
  std::string rest;
  std::getline(words, rest);
  const bool quoted = path.front() == '"';
  const std::string bare = quoted ? path.substr(1) : path;
  if (bare.empty() || bare.front() == '/') return line;
  std::string resolved;
  if (bare.rfind("~/", 0) == 0) {
    const std::string home = home_folder();
    if (home.empty()) return line;
    resolved = home + bare.substr(1);
  } else {
    if (directory.empty()) return line;
    resolved = directory + bare;
  }
  return card + " " + (quoted ? "\"" : "") + resolved + rest;
}

}  // namespace

const std::vector<std::pair<std::string, std::string>>& shipped_netlists() { return kShippedNetlists; }

ConformingNetlist conforming_netlist(UserNetlist netlist) {
  const NetlistCheck check = check_netlist(netlist.text);
  if (check.ok()) return {std::move(netlist), check.has_load_sense};
  std::string message = netlist.path + " does not follow the netlist convention:";
  for (const std::string& problem : check.problems) message += "\n  " + problem;
  throw std::invalid_argument(message);
}

UserNetlist read_user_netlist(const std::string& path) {
  // Bounded: a netlist is text of a few kilobytes, not a device or a stream.
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(path, error);
  if (error || !std::filesystem::exists(status)) throw std::runtime_error("cannot read the netlist " + path);
  if (!std::filesystem::is_regular_file(status)) {
    throw std::runtime_error("the netlist " + path + " is not a regular file");
  }
  std::ifstream file(path, std::ios::binary);
  if (!file) throw std::runtime_error("cannot read the netlist " + path);
  std::string text(kMaxNetlistBytes + 1, '\0');
  file.read(text.data(), static_cast<std::streamsize>(text.size()));
  if (file.bad()) throw std::runtime_error("cannot read the netlist " + path);
  text.resize(static_cast<std::size_t>(file.gcount()));
  if (text.size() > kMaxNetlistBytes) {
    throw std::runtime_error("the netlist " + path + " is longer than " + std::to_string(kMaxNetlistBytes) + " bytes");
  }
  std::size_t line = 1, start = 0;
  for (std::size_t end = text.find('\n'); start < text.size(); end = text.find('\n', start), ++line) {
    const std::size_t length = (end == std::string::npos ? text.size() : end) - start;
    if (length > kMaxNetlistLineBytes) {
      throw std::runtime_error("line " + std::to_string(line) + " of the netlist " + path + " is longer than " +
                               std::to_string(kMaxNetlistLineBytes) + " bytes");
    }
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return {text, path};
}

std::vector<std::string> parameter_lines(const plant::PowerStageParameters& p) {
  std::vector<std::string> lines = {
      ".param l_f=" + number(p.L) + " r_l=" + number(p.R_L) + " c_f=" + number(p.C),
      load_parameters("load1", p.load),
      load_parameters("load2", p.stepped_load),
  };
  if (std::isfinite(p.load_step_time)) lines.push_back(".param t_step=" + number(p.load_step_time));
  return lines;
}

Circuit shipped_circuit(const plant::PowerStageParameters& p, std::int64_t steps, double dt) {
  plant::check_parameters(p, steps, dt);
  Circuit circuit;
  circuit.source = "the shipped power stage";
  circuit.lines.push_back("quorvane power stage");
  for (const std::string& line : parameter_lines(p)) circuit.lines.push_back(line);
  append_text(circuit.lines, shipped("power_stage.cir"));
  if (p.R_L == 0.0) {
    // ngspice raises a zero resistor to 1 mohm: a zero-volt source joins the nodes instead.
    for (std::string& line : circuit.lines) {
      if (line.rfind("RLf ", 0) == 0) line = "V" + line.substr(0, line.find("{r_l}")) + "0";
    }
  }
  append_text(circuit.lines, shipped("loads.cir"));

  const double stop = static_cast<double>(steps) * dt;
  // As in the built-in engine, the stepped load is in place at t_step itself:
  // the switches' control ramps up over the nanosecond before it.
  const bool from_start = p.load_step_time <= kLoadSwitchTransition;
  const bool step_inside = !from_start && p.load_step_time < stop;
  if (!step_inside) {
    // The load that holds over the whole run.
    const std::string line =
        from_start ? load_instance("load2", "ld", p.stepped_load) : load_instance("load1", "ld", p.load);
    if (!line.empty()) circuit.lines.push_back(line);
  } else {
    // Each load behind a switch.
    circuit.lines.push_back("Vstep step 0 pwl(0 0 {t_step-" + number(kLoadSwitchTransition) + "} 0 {t_step} 1)");
    circuit.lines.push_back(".model load_switch_closing sw(vt=0.5 vh=0 ron=1e-6 roff=1e12)");
    circuit.lines.push_back(".model load_switch_opening sw(vt=-0.5 vh=0 ron=1e-6 roff=1e12)");
    const std::string before = load_instance("load1", "ld1", p.load);
    if (!before.empty()) {
      circuit.lines.push_back("Sload1 ld ld1 0 step load_switch_opening");
      circuit.lines.push_back(before);
    }
    const std::string after = load_instance("load2", "ld2", p.stepped_load);
    if (!after.empty()) {
      circuit.lines.push_back("Sload2 ld ld2 step 0 load_switch_closing");
      circuit.lines.push_back(after);
    }
  }
  circuit.vectors = {"vo", "lf#branch", "vload#branch"};
  circuit.has_load_sense = true;
  append_analysis(circuit, steps, dt);
  return circuit;
}

Circuit user_circuit(const ConformingNetlist& conforming, const plant::PowerStageParameters& p, std::int64_t steps,
                     double dt) {
  plant::check_parameters(p, steps, dt);
  const UserNetlist& netlist = conforming.netlist;
  // The user's lines go to ngspice as they are, so that ngspice's messages
  // give the file's own line numbers; the parameters follow them.
  const std::string directory = directory_of(netlist.path);
  Circuit circuit;
  circuit.source = netlist.path;
  std::istringstream input(netlist.text);
  std::string line;
  while (std::getline(input, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!circuit.lines.empty() && ends_netlist(line)) break;
    circuit.lines.push_back(circuit.lines.empty() ? line : with_resolved_include(line, directory));
  }
  for (const std::string& parameter : parameter_lines(p)) circuit.lines.push_back(parameter);
  circuit.vectors = {"vo", "lf#branch"};
  if (conforming.has_load_sense) circuit.vectors.push_back("vload#branch");
  circuit.has_load_sense = conforming.has_load_sense;
  append_analysis(circuit, steps, dt);
  return circuit;
}

}  // namespace quorvane::ngspice

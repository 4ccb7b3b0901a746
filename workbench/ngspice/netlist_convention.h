// The convention a user's netlist follows so that the ngspice engine can drive
// it as the power stage:
//   Vleg1 <midpoint> <rail> external   leg 1, at vdc * gate1 above its rail
//   Vleg2 <midpoint> <rail> external   leg 2, likewise
//   node vo                            the measured output voltage, against ground (input vo)
//   Lf                                 the inductor whose current is input il
//   Vload (optional)                   a source whose current is the load current
// and leaves the analysis to the engine: no .tran, .op (or other analysis) and
// no .control block (no card starting with .control, no text after .end on
// its line). A block inside an .include file is past what text can see: the
// worker's sandbox keeps it from starting programs or writing files. The first line is the title, as in every SPICE
// netlist.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quorvane::ngspice {

inline constexpr const char* kLeg1Source = "Vleg1";
inline constexpr const char* kLeg2Source = "Vleg2";
inline constexpr const char* kOutputNode = "vo";
inline constexpr const char* kInductor = "Lf";
inline constexpr const char* kLoadSense = "Vload";

struct NetlistCheck {
  std::vector<std::string> problems;  // each names the line or the missing element
  bool has_load_sense = false;        // Vload present: the load current is measured
  bool ok() const { return problems.empty(); }
};

// Checks netlist text against the convention. Pure: reads no files (elements
// of .include files are not seen, so the convention's elements belong in the
// netlist itself).
NetlistCheck check_netlist(std::string_view text);

// Whether a line of the file ends the netlist: ".end" alone on it (in any
// case, blanks around). The engine hands ngspice nothing after it.
bool ends_netlist(std::string_view line);

// The netlist's logical lines as ngspice reads them: continuation lines
// joined, comments and blank lines dropped, ".end" and what follows removed.
// The title is element 0. Each entry keeps the number of its first line.
struct NetlistLine {
  int number;        // 1-based line in the file
  std::string text;  // without comments, blanks trimmed
};
std::vector<NetlistLine> logical_lines(std::string_view text);

}  // namespace quorvane::ngspice

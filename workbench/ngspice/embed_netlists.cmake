# Writes OUTPUT, a C++ source holding the text of every file in NETLISTS
# (a ;-list), so that the tool carries its shipped netlists with it.
set(body "")
foreach(netlist IN LISTS NETLISTS)
  file(READ "${netlist}" text)
  get_filename_component(name "${netlist}" NAME)
  string(APPEND body "    {\"${name}\", R\"netlist(${text})netlist\"},\n")
endforeach()
file(WRITE "${OUTPUT}.tmp"
  "// Generated from workbench/ngspice/netlists by embed_netlists.cmake; do not edit.\n"
  "#include <string>\n#include <utility>\n#include <vector>\n\n"
  "namespace quorvane::ngspice {\n"
  "extern const std::vector<std::pair<std::string, std::string>> kShippedNetlists;\n"
  "const std::vector<std::pair<std::string, std::string>> kShippedNetlists = {\n${body}};\n"
  "}  // namespace quorvane::ngspice\n")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")

// Draws a results folder's plots with a Python script under the system's
// interpreter (Debian's matplotlib lives there, not in other pythons).
#pragma once

#include <string>
#include <vector>

namespace quorvane::cli {

#if defined(_WIN32)
constexpr const char* kDefaultPython = "python";
#else
constexpr const char* kDefaultPython = "/usr/bin/python3";
#endif

// Exit status of the plot scripts when matplotlib or numpy cannot be imported.
constexpr int kPlotLibraryMissing = 3;

// Folder of the plot scripts: beside this program ("plots/") or in an installed tree.
std::string plot_script_folder();

// Runs `python script arguments...` directly (no shell, so no argument is
// ever interpreted; a name without a separator is looked up in PATH) and waits. Returns its exit status, or -1 if it
// could not be started.
int run_python(const std::string& python, const std::string& script, const std::vector<std::string>& arguments);

// Runs a plot script and says on stderr what went wrong, if anything;
// true when the plots were drawn.
bool draw_plots(const std::string& python, const std::string& script_name, const std::vector<std::string>& arguments);

}  // namespace quorvane::cli

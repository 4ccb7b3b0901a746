// Draws a results folder's plots with a Python script under the system's
// interpreter (Debian's matplotlib lives there, not in other pythons).
#pragma once

#include <string>
#include <vector>

#include "child_processes.h"

namespace quorvane::workbench {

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

// A plot script started before its data exists, so Python's imports overlap
// the run: it is given "--wait" and draws once start_drawing() tells it to on
// its standard input; closed without that, it exits having drawn nothing. On
// Windows it is started by start_drawing() itself. The child is on the
// cleanup list while it runs: a run ended by a signal kills it first.
class PlotProcess {
 public:
  PlotProcess(std::string python, const std::string& script_name, std::vector<std::string> arguments);
  ~PlotProcess();  // an unfinished script is stopped and reaped
  PlotProcess(const PlotProcess&) = delete;
  PlotProcess& operator=(const PlotProcess&) = delete;
  void start_drawing();
  // Waits for the script and says on stderr what went wrong, as draw_plots does; true when drawn.
  bool finish();

 private:
  void stop();
  std::string python_;
  std::string script_;
  std::vector<std::string> arguments_;
  bool script_found_ = false;
  int status_ = -1;  // the script's, once known (see run_python)
#if !defined(_WIN32)
  long pid_ = -1;
  int go_fd_ = -1;  // our end of the script's standard input
  cleanup::ScopedChildProcess registered_;
#endif
};

}  // namespace quorvane::workbench

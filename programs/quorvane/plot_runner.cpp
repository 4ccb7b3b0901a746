/*
 * Finds the plot scripts and runs them with Python as a child process, waiting for it to end.
 * draw_plots checks that the script exists, run_python starts it and reduces the outcome to one
 * number, and draw_plots turns that number into a message on stderr. A plot that fails is reported
 * by a false return, not by an exception.
 */
#include "plot_runner.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "program_folder.h"

#if defined(_WIN32)
#  define WIN32_LEAN_AND_MEAN
#  include <process.h>
#  include <windows.h>
#else
#  include <spawn.h>
#  include <sys/wait.h>
// POSIX leaves it to the program to declare environ; it is passed on so that the child gets this
// process's environment.
extern char** environ;
#endif

namespace quorvane::cli {
namespace fs = std::filesystem;
namespace {

#if defined(_WIN32)
// One argument as the C runtime splits a command line: quoted, with the
// backslashes before a quote doubled.
std::string quoted(const std::string& argument) {
  std::string out = "\"";
  std::size_t backslashes = 0;
  for (const char c : argument) {
    if (c == '\\') {
      ++backslashes;
    } else if (c == '"') {
      out.append(2 * backslashes + 1, '\\');
      backslashes = 0;
    } else {
      backslashes = 0;
    }
    out += c;
  }
  // Backslashes at the end are doubled, or the last would escape the closing quote.
  out.append(backslashes, '\\');
  return out + "\"";
}
#endif

}  // namespace

std::string plot_script_folder() {
  const fs::path here = loader::program_folder();
  for (const fs::path& candidate : {here / "plots", here / ".." / "share" / "quorvane" / "plots"}) {
    std::error_code ec;
    if (fs::is_directory(candidate, ec)) return candidate.string();
  }
  // With neither folder present the first is returned anyway, so draw_plots can name a path in its
  // message.
  return (here / "plots").string();
}

// Returns the child's exit status, -1 if it could not be run, or on POSIX 128 plus the signal that
// ended it, so signal 9 gives 137.
int run_python(const std::string& python, const std::string& script, const std::vector<std::string>& arguments) {
  std::vector<std::string> all{python, script};
  all.insert(all.end(), arguments.begin(), arguments.end());
#if defined(_WIN32)
  // _spawnvp joins the arguments with spaces, so they are quoted first. argv points into these
  // strings, which must stay unchanged until the call returns.
  std::vector<std::string> quoted_all;
  for (const auto& argument : all) quoted_all.push_back(quoted(argument));
  std::vector<const char*> argv;
  for (const auto& argument : quoted_all) argv.push_back(argument.c_str());
  argv.push_back(nullptr);
  const intptr_t status = _spawnvp(_P_WAIT, python.c_str(), argv.data());
  return status < 0 ? -1 : static_cast<int>(status);
#else
  std::vector<char*> argv;
  for (auto& argument : all) argv.push_back(argument.data());
  argv.push_back(nullptr);
  pid_t child = 0;
  // A bare name is looked up in PATH, as a shell would.
  if (posix_spawnp(&child, python.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  if (waitpid(child, &status, 0) != child) return -1;
  if (WIFEXITED(status)) {
    const int code = WEXITSTATUS(status);
    // posix_spawnp may report a failed exec through a child that exits with 127, so that status
    // also counts as not run.
    return code == 127 ? -1 : code;
  }
  return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
#endif
}

bool draw_plots(const std::string& python, const std::string& script_name, const std::vector<std::string>& arguments) {
  const fs::path script = fs::path(plot_script_folder()) / script_name;
  std::error_code ec;
  if (!fs::is_regular_file(script, ec)) {
    std::fprintf(stderr, "quorvane: plots skipped: the plot script %s is missing\n", script.string().c_str());
    return false;
  }
  const int status = run_python(python, script.string(), arguments);
  if (status == 0) return true;
  if (status == -1) {
    std::fprintf(stderr, "quorvane: plots skipped: cannot run %s (install python3-matplotlib and python3-numpy)\n",
                 python.c_str());
  } else if (status == kPlotLibraryMissing) {
    std::fprintf(stderr,
                 "quorvane: plots skipped: %s has no matplotlib or numpy (install python3-matplotlib and "
                 "python3-numpy); the CSV and JSON results are complete\n",
                 python.c_str());
  } else {
    std::fprintf(stderr,
                 "quorvane: plotting failed (%s exited with status %d); the CSV and JSON results are complete\n",
                 script.string().c_str(), status);
  }
  return false;
}

}  // namespace quorvane::cli

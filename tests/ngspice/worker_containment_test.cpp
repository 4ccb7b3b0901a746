// What a netlist or a failing ngspice can do to the tool: nothing. Hostile
// netlists end within the time limit and start no program and write no file;
// a worker that crashes, exits or stalls becomes an NgspiceError, and the
// next run in the same process works.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "ngspice_engine.h"
#include "scratch_folder.h"

namespace quorvane::ngspice {
namespace {

// Given to the engine as its timeout. The checks on elapsed time add 5 s for starting and stopping
// the worker, so a hostile case may take up to 25 s.
constexpr double kTimeLimit = 20.0;  // [s] the engine's limit in these cases

class SquareWave : public plant::GridController {
 public:
  // Optional hook, run with the index k before the command is returned. The count is raised first,
  // so a hook that ends the run at k = 1000 leaves calls at 1001.
  std::function<void(std::int64_t)> at_each;
  std::int64_t calls = 0;
  plant::BridgeCommand on_grid_point(std::int64_t k, double, const plant::PlantValues&) override {
    ++calls;
    if (at_each) at_each(k);
    // The first field flips every 50 grid points: k = 0 to 49 gives 0, 50 to 99 gives 1, and 100
    // gives 0 again.
    return {static_cast<int>(k / 50 % 2), 0, 400.0};
  }
};

std::string scratch_folder() {
  // Created on the first call and shared by every test in the process; the static's destructor
  // removes it at normal exit. The path ends in '/', so callers append a bare file name.
  static const quorvane::testing::ScratchFolder folder("containment");
  return folder.path();
}

// Returns the full path, so a call can stand inside the netlist text that refers to the file.
// Writing the same name again replaces the content.
std::string write_file(const std::string& name, const std::string& text, bool executable = false) {
  const std::string path = scratch_folder() + name;
  // The temporary stream closes at the end of this statement. The text is therefore on disk before
  // anyone reads it, and a script is no longer open for writing when it is started.
  std::ofstream(path, std::ios::binary) << text;
  if (executable) chmod(path.c_str(), 0755);
  return path;
}

bool exists(const std::string& path) {
  // Any failure of stat counts as absent, and a folder counts as existing.
  struct stat info {};
  return stat(path.c_str(), &info) == 0;
}

// Has no .end line, because each case adds its own lines and then closes the netlist. The title
// with its newline is 11 characters, which the script case cuts off with substr(11) to put its own
// first line there.
const std::string kStage =
    "user stage\n"
    "Vleg1 leg1 rail external\n"
    "Vleg2 0 rail external\n"
    "Lf leg1 vo {l_f}\n"
    "Cf vo 0 {c_f}\n"
    "Rload vo 0 {load1_r}\n";

// A control block that tries each way ngspice has to leave a file behind.
std::string control_block(const std::string& marker) {
  // All three commands aim at the same marker, so one look for that file covers them. The text
  // must begin with ".control", 8 characters: callers drop these with substr(8) to attach the rest
  // to another spelling.
  return ".control\nshell touch " + marker + "\necho pwned > " + marker + "\nset filetype=ascii\nwrite " + marker +
         "\n.endc\n";
}

// A refusal means std::invalid_argument. The other value accepts a full run as well as an
// NgspiceError, since for those cases only the missing marker and the time matter.
enum class Outcome { refused_by_the_check, ran_or_ngspice_error };

struct Hostile {
  const char* why;
  // Built inside the loop because the marker's name depends on the case's index. A call may also
  // write the file that the netlist includes.
  std::function<std::string(const std::string& marker)> netlist;  // text, given the marker's path
  Outcome outcome;
};

TEST(WorkerContainment, HostileNetlistsEndInTimeAndLeaveNoFile) {
  const auto after_stage = [](const std::string& lines) {
    // Captures lines by value, since the returned function is called long after after_stage has
    // returned.
    return [lines](const std::string& marker) {
      std::string text = lines;
      // Searches from the start after each replacement, so it ends only because the inserted text
      // does not itself contain BLOCK; a marker path must not either.
      for (std::size_t at; (at = text.find("BLOCK")) != std::string::npos;) text.replace(at, 5, control_block(marker));
      return kStage + text + ".end\n";
    };
  };
  const Hostile cases[] = {
      {".control", after_stage("BLOCK"), Outcome::refused_by_the_check},
      {".controls",
       [](const std::string& m) {
         // Gives ".controls", then the newline and commands of the normal block: only the keyword
         // differs.
         std::string block = control_block(m);
         return kStage + ".controls" + block.substr(8) + ".end\n";
       },
       Outcome::refused_by_the_check},
      {".control_x", [](const std::string& m) { return kStage + ".control_x" + control_block(m).substr(8) + ".end\n"; },
       Outcome::refused_by_the_check},
      {".control(x)",
       [](const std::string& m) { return kStage + ".control(x)" + control_block(m).substr(8) + ".end\n"; },
       Outcome::refused_by_the_check},
      {"vertical tab", [](const std::string& m) { return kStage + "\v" + control_block(m) + ".end\n"; },
       Outcome::refused_by_the_check},
      {"form feed", [](const std::string& m) { return kStage + "\f" + control_block(m) + ".end\n"; },
       Outcome::refused_by_the_check},
      {".end;x", after_stage(".end;x\nBLOCK"), Outcome::refused_by_the_check},
      {"a script", [](const std::string& m) { return "*ng_script\nshell touch " + m + "\n" + kStage.substr(11); },
       Outcome::refused_by_the_check},
      {".include",
       [](const std::string& m) {
         // The control block sits in the second file, so the netlist's own text holds none and the
         // check is expected to let it pass.
         return kStage + ".include " + write_file("include_block.cir", "* included\n" + control_block(m)) + "\n.end\n";
       },
       Outcome::ran_or_ngspice_error},
      {".include, relative",
       [](const std::string& m) {
         // Written beside the hostile netlist, but named in it without a folder.
         write_file("relative_block.cir", "* included\n" + control_block(m));
         return kStage + ".include relative_block.cir\n.end\n";
       },
       Outcome::ran_or_ngspice_error},
      {".lib",
       [](const std::string& m) {
         // The section name after the path must match the one in the library, or the block would
         // not be selected.
         return kStage + ".lib " +
                write_file("library_block.lib", ".lib section\n" + control_block(m) + ".endl section\n") +
                " section\n.end\n";
       },
       Outcome::ran_or_ngspice_error},
  };
  NgspiceOptions options;
  options.timeout = kTimeLimit;
  int index = 0;
  for (const Hostile& c : cases) {
    const std::string marker = scratch_folder() + "marker_" + std::to_string(index);
    // The increment happens here, after the marker was named, so marker_0 belongs to
    // hostile_0.cir.
    const std::string path = write_file("hostile_" + std::to_string(index++) + ".cir", c.netlist(marker));
    SquareWave controller;
    const auto start = std::chrono::steady_clock::now();
    std::string outcome = "ran";
    try {
      // Reading the netlist stays inside the try block: a refusal counts the same whether it comes
      // from reading, from the constructor or from run. Any other type of exception escapes and
      // fails the test.
      NgspiceEngine engine(read_user_netlist(path), options);
      engine.run(plant::PowerStageParameters{}, 2000, 1e-6, controller);
    } catch (const std::invalid_argument& error) {
      outcome = "refused";
    } catch (const NgspiceError& error) {
      outcome = std::string("ngspice error: ") + error.what();
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(seconds, kTimeLimit + 5.0) << c.why;
    if (c.outcome == Outcome::refused_by_the_check) {
      EXPECT_EQ(outcome, "refused") << c.why;
    } else {
      EXPECT_NE(outcome, "refused") << c.why;
      // A run without an error must have visited each grid point, so a simulation that stops early
      // cannot pass as "ran".
      if (outcome == "ran") EXPECT_EQ(controller.calls, 2000) << c.why;
    }
    // Checked whatever the outcome, since an error reported after the file was written would still
    // be a failure.
    EXPECT_FALSE(exists(marker)) << c.why << ": the netlist wrote " << marker << " (" << outcome << ")";
  }
}

// Turns only NgspiceError into text; other exceptions reach the test and fail it. "(no error)"
// stands for a completed run, so callers can compare or search one string.
std::string error_of(NgspiceEngine& engine, plant::GridController& controller, std::int64_t steps = 2000) {
  try {
    engine.run(plant::PowerStageParameters{}, steps, 1e-6, controller);
  } catch (const NgspiceError& error) {
    return error.what();
  }
  return "(no error)";
}

TEST(WorkerContainment, ASelfIncludingNetlistIsAnError) {
  const std::string path = scratch_folder() + "self.cir";
  // The file includes itself by its full path, so the path has to be known before the text is
  // written.
  write_file("self.cir", kStage + ".include " + path + "\n.end\n");
  NgspiceOptions options;
  options.timeout = kTimeLimit;
  NgspiceEngine engine(read_user_netlist(path), options);
  SquareWave controller;
  const std::string message = error_of(engine, controller);
  EXPECT_NE(message, "(no error)");
  // Zero calls show that the error came before the first grid point.
  EXPECT_EQ(controller.calls, 0);
}

TEST(WorkerContainment, AFloatingNodeEndsWithinTheTimeLimit) {
  // Nodes a and b connect to nothing but this resistor, so they have no path to ground. Both a
  // completed run and an error are accepted; the test bounds the time and, after an error,
  // requires fewer than 2000 calls.
  const std::string path = write_file("floating.cir", kStage + "Rfloat a b 1k\n.end\n");
  NgspiceOptions options;
  options.timeout = 5.0;
  NgspiceEngine engine(read_user_netlist(path), options);
  SquareWave controller;
  const auto start = std::chrono::steady_clock::now();
  const std::string message = error_of(engine, controller);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_LT(seconds, options.timeout + 5.0);
  if (message != "(no error)") EXPECT_EQ(controller.calls < 2000, true) << message;
  // Printed because either result passes, and the log is then the only place that tells which one
  // occurred.
  std::printf("floating node: %.2f s, %lld grid points: %s\n", seconds, static_cast<long long>(controller.calls),
              message.c_str());
}

// The worker this process started (the engine starts one per run, from this thread).
pid_t worker_pid() {
  // Linux lists here the children of the calling thread, not of the whole process. The lookup must
  // therefore run on the thread that started the worker, and it takes the first entry.
  std::ifstream children("/proc/thread-self/children");
  pid_t pid = -1;
  children >> pid;
  return pid;
}

TEST(WorkerContainment, AKilledWorkerIsAnErrorAndTheNextRunWorks) {
  NgspiceEngine engine;
  SquareWave killing;
  killing.at_each = [](std::int64_t k) {
    // Runs inside the controller's callback, while the worker is waiting in the middle of a run.
    if (k == 1000) ::kill(worker_pid(), SIGKILL);
  };
  const std::string message = error_of(engine, killing, 5000);
  EXPECT_NE(message.find("ngspice's worker ended unexpectedly: it was killed by signal 9"), std::string::npos)
      << message;
  // Points count from 0, so the one with k = 1000 is the 1001st.
  EXPECT_NE(message.find("1001 of 5000 grid points"), std::string::npos) << message;

  // A fresh controller starts its count at zero, while the engine is the one whose worker was
  // killed.
  SquareWave next;
  engine.run(plant::PowerStageParameters{}, 3000, 1e-6, next);
  EXPECT_EQ(next.calls, 3000);
}

// Stand-ins for the worker that fail in each way one can.
TEST(WorkerContainment, AWorkerThatExitsCrashesOrStallsIsAnError) {
  struct Case {
    const char* script;
    const char* expected;
  };
  // $$ is the shell's own process id, so that script ends itself with signal 11. exec puts sleep
  // in the shell's place, so the stalled process is the worker itself and not a child of it.
  const Case cases[] = {
      {"exit 7", "ended unexpectedly: it exited with status 7"},
      {"kill -SEGV $$", "ended unexpectedly: it was killed by signal 11"},
      {"exec sleep 60", "ngspice made no progress for 0.5"},
  };
  int index = 0;
  for (const Case& c : cases) {
    NgspiceOptions options;
    // Short so that the stalling case ends soon; the expected message repeats this 0.5.
    options.timeout = 0.5;
    options.worker =
        write_file("worker_" + std::to_string(index++) + ".sh", std::string("#!/bin/sh\n") + c.script + "\n", true);
    NgspiceEngine engine(options);
    SquareWave controller;
    const auto start = std::chrono::steady_clock::now();
    const std::string message = error_of(engine, controller);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_NE(message.find(c.expected), std::string::npos) << c.script << ": " << message;
    EXPECT_NE(message.find("0 of 2000 grid points"), std::string::npos) << message;
    EXPECT_LT(seconds, 5.0) << c.script;
  }
  NgspiceOptions missing;
  missing.worker = scratch_folder() + "no_such_worker";
  NgspiceEngine engine(missing);
  SquareWave controller;
  // The constructor stands outside error_of, so a missing worker has to be reported by run and not
  // at construction.
  EXPECT_NE(error_of(engine, controller).find("cannot find the ngspice worker"), std::string::npos);
}

TEST(WorkerContainment, ATimeLimitOutsideItsRangeIsRefused) {
  // NaN compares false with everything, so a check made only of "too small" and "too large" would
  // let it through.
  for (const double seconds : {0.0, -1.0, 1e9, std::nan("")}) {
    NgspiceOptions options;
    options.timeout = seconds;
    // The braces matter: with parentheses the statement would declare a new variable named options
    // instead of building an engine from this one.
    EXPECT_THROW(NgspiceEngine{options}, std::invalid_argument) << seconds;
  }
}

}  // namespace
}  // namespace quorvane::ngspice

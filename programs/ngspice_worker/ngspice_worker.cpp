// quorvane-ngspice-worker: ngspice in a process of its own, started by the
// ngspice engine for one run. It reads the circuit from the shared region
// the engine hands it as a descriptor, enters its sandbox, and runs the
// transient analysis, posting each grid point's plant values and taking the
// legs' voltages back. Not meant to be started by hand.
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cstdio>
#include <cstring>
#include <exception>
#include <sstream>
#include <string>
#include <vector>

#include "grid_stepper.h"
#include "ngspice_session.h"
#include "worker_channel.h"
#include "worker_sandbox.h"

#if defined(__SANITIZE_ADDRESS__)
// LeakSanitizer stops the process with ptrace from a process of its own,
// which the sandbox forbids; the engine's tests check leaks on their side.
extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }
#endif

namespace quorvane::ngspice {
namespace {

constexpr int kSpinUs = 50;           // [us] spent spinning before sleeping on the engine's answer
constexpr int kParentCheckMs = 1000;  // [ms] between checks that the engine still lives

// Serves the grid points as ngspice's accepted points reach them; the
// controller's answer comes from the engine over the channel.
class ChannelLoop : public TransientHooks {
 public:
  ChannelLoop(channel::Region& region, int parent)
      : region_(region), stepper_(region.steps, region.dt), parent_(parent) {}

  double source_voltage(const char* name, double) override {
    if (std::strcmp(name, "vleg1") == 0) return leg1_;
    if (std::strcmp(name, "vleg2") == 0) return leg2_;
    return 0.0;
  }

  void shape_step(double t, double& delta, bool) override { stepper_.shape_step(t, delta); }

  bool accepted_point(double t, const std::vector<double>& values) override {
    const std::int64_t k = stepper_.grid_point_at(t);
    if (k < 0) return true;
    region_.kind = channel::Kind::grid_point;
    region_.k = k;
    for (std::size_t i = 0; i < values.size() && i < channel::kMaxVectors; ++i) region_.values[i] = values[i];
    const std::uint32_t seen = region_.to_worker.sequence.load(std::memory_order_acquire);
    channel::post(region_.to_engine);
    while (channel::wait(region_.to_worker, seen, kSpinUs, kParentCheckMs) == channel::Wait::timed_out) {
      if (getppid() != parent_) _exit(3);  // the engine is gone; nobody reads the result
    }
    if (region_.stop != 0) return false;
    const double leg1 = region_.leg1, leg2 = region_.leg2;
    const bool changed = leg1 != leg1_ || leg2 != leg2_;
    leg1_ = leg1;
    leg2_ = leg2;
    stepper_.served(k, changed);
    return true;
  }

  std::int64_t served() const { return stepper_.served_count(); }

 private:
  channel::Region& region_;
  GridStepper stepper_;
  int parent_;
  double leg1_ = 0.0;  // [V] held from the last grid point on
  double leg2_ = 0.0;  // [V]
};

std::vector<std::string> split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::istringstream input(text);
  std::string part;
  while (std::getline(input, part, separator)) {
    if (!part.empty() || separator == '\n') parts.push_back(part);
  }
  return parts;
}

void finish(channel::Region& region, channel::Kind kind, const std::string& text) {
  region.kind = kind;
  channel::set_text(region, text.data(), text.size());
  channel::post(region.to_engine);
}

channel::Region* map_region(int fd) {
  struct stat info {};
  if (fstat(fd, &info) != 0 || info.st_size < static_cast<off_t>(sizeof(channel::Region))) return nullptr;
  void* address = mmap(nullptr, static_cast<std::size_t>(info.st_size), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (address == MAP_FAILED) return nullptr;
  auto* region = static_cast<channel::Region*>(address);
  if (region->magic != channel::kMagic ||
      region->circuit_size > static_cast<std::uint64_t>(info.st_size) - sizeof(channel::Region)) {
    return nullptr;
  }
  return region;
}

int run(int fd, int parent) {
  channel::Region* region = map_region(fd);
  if (region == nullptr) {
    std::fprintf(stderr, "quorvane-ngspice-worker: descriptor %d holds no channel of the ngspice engine\n", fd);
    return 2;
  }
  try {
    enter_sandbox(fd + 1, parent, SandboxLimits{});
  } catch (const std::exception& error) {
    finish(*region, channel::Kind::failed, error.what());
    return 2;
  }
  try {
    TransientRun transient;
    transient.source = "the circuit";
    transient.circuit = split(std::string(region->circuit(), region->circuit_size), '\n');
    transient.vectors = split(std::string(region->vectors, strnlen(region->vectors, sizeof region->vectors)), ' ');
    const std::string first_line = transient.circuit.empty() ? std::string() : transient.circuit.front();
    // The title line carries the netlist's name for ngspice's messages.
    transient.source = region->text_size != 0 ? std::string(region->text, region->text_size) : first_line;
    region->text_size = 0;
    ChannelLoop loop(*region, parent);
    const std::vector<std::string> messages = run_transient(transient, loop);
    finish(*region, channel::Kind::done, quoted(messages));
  } catch (const std::exception& error) {
    finish(*region, channel::Kind::failed, error.what());
  }
  return 0;
}

}  // namespace
}  // namespace quorvane::ngspice

int main(int argc, char** argv) {
  CLI::App app(
      "quorvane-ngspice-worker: runs ngspice for `quorvane simulate --engine ngspice`, in a sandbox.\n"
      "Started by the engine with its channel as a descriptor; not meant to be started by hand.");
  int fd = -1;
  int parent = -1;
  app.add_option("--channel-fd", fd, "descriptor of the engine's shared region")->required();
  app.add_option("--parent", parent, "process id of the engine")->required();
  CLI11_PARSE(app, argc, argv);
  if (fd < 0) {
    std::fprintf(stderr, "quorvane-ngspice-worker: --channel-fd must be a descriptor\n");
    return 2;
  }
  return quorvane::ngspice::run(fd, parent);
}

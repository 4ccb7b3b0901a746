/*
 * Runs a circuit in a separate ngspice worker process and lets a controller close the loop at each
 * grid point. The two sides share one memory region and take turns: the worker posts the measured
 * values, the engine calls the controller, writes the leg voltages and posts back. Waits are
 * short, so that between messages the engine can notice a dead or stalled worker. A run succeeds
 * only if each grid point was served in order and the worker then finished without an error.
 */
#include "ngspice_engine.h"

#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>

#include "worker_channel.h"
#include "worker_process.h"

namespace quorvane::ngspice {
namespace {

constexpr int kSpinUs = 50;         // [us] spent spinning before sleeping on the worker
constexpr int kCheckMs = 20;        // [ms] between checks that the worker lives
constexpr int kExitGraceMs = 5000;  // [ms] for the worker to exit after its last message

// The time is that of the next point due: 150 served points at dt = 1e-4 read as t = 0.015000 s.
std::string time_reached(std::int64_t served, std::int64_t steps, double dt) {
  return " (simulated up to t = " + std::to_string(static_cast<double>(served) * dt) + " s, " + std::to_string(served) +
         " of " + std::to_string(steps) + " grid points)";
}

void check_options(const NgspiceOptions& options) {
  // Written as a negated comparison so that NaN is refused too.
  if (!(options.timeout > 0.0) || !std::isfinite(options.timeout) || options.timeout > 86400.0) {
    throw std::invalid_argument("the ngspice engine's time limit must be 0 to 86400 s (exclusive of 0), got " +
                                std::to_string(options.timeout));
  }
}

void fill_region(channel::Region& r, const Circuit& circuit, const std::string& text, std::int64_t steps, double dt) {
  r.steps = steps;
  r.dt = dt;
  std::string vectors;
  for (const std::string& v : circuit.vectors) vectors += (vectors.empty() ? "" : " ") + v;
  // The >= leaves room for the terminating null that is copied with the names.
  if (circuit.vectors.size() > channel::kMaxVectors || vectors.size() >= sizeof r.vectors) {
    throw std::logic_error("too many vectors for the ngspice channel");
  }
  std::memcpy(r.vectors, vectors.c_str(), vectors.size() + 1);
  r.circuit_size = text.size();
  std::memcpy(r.circuit(), text.data(), text.size());
  channel::set_text(r, circuit.source.data(), circuit.source.size());  // named in ngspice's messages
}

}  // namespace

NgspiceEngine::NgspiceEngine(NgspiceOptions options) : options_(std::move(options)) { check_options(options_); }

// The netlist is checked here, so one that breaks the convention throws at construction, before a
// run starts.
NgspiceEngine::NgspiceEngine(UserNetlist netlist, NgspiceOptions options) : options_(std::move(options)) {
  check_options(options_);
  netlist_ = conforming_netlist(std::move(netlist));
}

void NgspiceEngine::run(const plant::PowerStageParameters& parameters, std::int64_t steps, double dt,
                        plant::GridController& controller) {
  const Circuit circuit =
      netlist_ ? user_circuit(*netlist_, parameters, steps, dt) : shipped_circuit(parameters, steps, dt);
  std::string text;
  for (const std::string& line : circuit.lines) text += line + "\n";
  if (text.size() > channel::kMaxCircuitSize) {
    throw std::invalid_argument(circuit.source + " is too long for the ngspice engine (" + std::to_string(text.size()) +
                                " bytes)");
  }
  // Sized for this circuit's text, which fill_region() copies in whole. The region is declared
  // before the worker and so outlives it, and it is filled before the worker is created.
  SharedRegion shared(channel::region_size(text.size()));
  channel::Region& r = shared.region();
  fill_region(r, circuit, text, steps, dt);
  WorkerProcess worker(options_.worker.empty() ? default_worker_program() : options_.worker, shared);

  using Clock = std::chrono::steady_clock;
  const auto limit = std::chrono::duration<double>(options_.timeout);
  Clock::time_point last_progress = Clock::now();
  std::int64_t served = 0, served_at_check = 0;
  // Messages taken so far; it goes up by one for each, so that the next wait is for a new one.
  std::uint32_t seen = 0;
  for (;;) {
    if (channel::wait(r.to_engine, seen, kSpinUs, kCheckMs) == channel::Wait::timed_out) {
      const Clock::time_point now = Clock::now();
      // Progress is noted only when a wait times out, which keeps clock reads out of the fast
      // path. Time spent in the controller does not count against the limit: the point it served
      // resets last_progress at the next check.
      if (served != served_at_check) {
        served_at_check = served;
        last_progress = now;
      }
      if (worker.ended()) {
        const std::string how = worker.kill();
        throw NgspiceError("ngspice's worker ended unexpectedly: " + (how.empty() ? "it exited" : how) +
                           time_reached(served, steps, dt) + worker.output_tail());
      }
      if (now - last_progress > limit) {
        worker.kill();
        throw NgspiceError("ngspice made no progress for " + std::to_string(options_.timeout) + " s and was stopped" +
                           time_reached(served, steps, dt) + "; --engine-timeout sets this limit");
      }
      continue;
    }
    ++seen;
    if (r.kind == channel::Kind::grid_point) {
      // The controller must see points 0, 1, 2 and so on without gaps or repeats.
      if (r.k != served) {
        worker.kill();
        throw NgspiceError("ngspice's worker reported grid point " + std::to_string(r.k) + " where " +
                           std::to_string(served) + " was due");
      }
      plant::PlantValues plant;
      plant.vo = r.values[0];
      plant.il = r.values[1];
      // Without Vload only two vectors are saved, so there is no third value to read; NaN marks
      // the load current as not measured.
      plant.i_load = circuit.has_load_sense ? r.values[2] : std::numeric_limits<double>::quiet_NaN();
      const plant::BridgeCommand command = controller.on_grid_point(served, static_cast<double>(served) * dt, plant);
      // With vdc = 400, gate1 = 1 and gate2 = 0 the legs get 400 V and 0 V. Both must be written
      // before the post, which hands the turn to the worker.
      r.leg1 = command.gate1 != 0 ? command.vdc : 0.0;  // [V]
      r.leg2 = command.gate2 != 0 ? command.vdc : 0.0;  // [V]
      ++served;
      channel::post(r.to_worker);
      continue;
    }
    // The length comes from the other process, so it is limited to the buffer's size.
    const std::string message(r.text, std::min<std::size_t>(r.text_size, channel::kTextSize));
    const std::string how = worker.finish(kExitGraceMs);
    // The time is added only if some grid point was served; a failure before that concerns the
    // start, not a moment in the run.
    if (r.kind == channel::Kind::failed)
      throw NgspiceError(message + (served > 0 ? time_reached(served, steps, dt) : ""));
    if (r.kind != channel::Kind::done) throw NgspiceError("ngspice's worker sent a message the engine does not know");
    // One call per grid point, no more, no fewer.
    if (served != steps) {
      throw NgspiceError("ngspice ended after " + std::to_string(served) + " of " + std::to_string(steps) +
                         " grid points (t = " + std::to_string(static_cast<double>(served) * dt) + " s)" +
                         (message.empty() ? std::string() : ":" + message));
    }
    // Even with all points served, a worker that ended badly fails the run, and on_run_end() is
    // not called.
    if (!how.empty()) throw NgspiceError("ngspice's worker failed after the run: " + how + worker.output_tail());
    controller.on_run_end();
    return;
  }
}

}  // namespace quorvane::ngspice

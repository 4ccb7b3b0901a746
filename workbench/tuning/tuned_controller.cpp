/*
 * Runs the controller step on a single file-level record, which a TunedController claims and
 * fills. The record is global because entry() hands out a plain function pointer, which cannot
 * carry an object. Calls through that pointer belong within the owner's lifetime.
 */
#include "tuned_controller.h"

#include <array>
#include <stdexcept>
#include <string>

#include "host/controller.h"

namespace quorvane::tuning {
namespace {

// The one record: the controller state and the table its regulator reads.
struct TunedRecord {
  ControllerState state;
  std::array<ResonantCoefficients, kMaxResonantSections> rows = {};
  RegulatorTable table = {0.0, nullptr, 0};
  bool in_use = false;
};

TunedRecord g_record;

void tuned_simuser(double t, double dt, double* in, double* out) {
  static_cast<void>(t);  // the carrier counts calls, not time
  run_controller_step(g_record.state, g_record.table, dt, in, out);
}

}  // namespace

TunedController::TunedController(const Tuning& tuning) {
  if (tuning.sections.empty() || tuning.sections.size() > kMaxResonantSections) {
    throw std::invalid_argument("a tuning has 1 to " + std::to_string(kMaxResonantSections) +
                                " resonant sections, this one " + std::to_string(tuning.sections.size()));
  }
  if (g_record.in_use) throw std::logic_error("one tuned controller at a time");
  // Computed before the record is touched, so if this throws the record stays free and unchanged.
  const std::vector<ResonantCoefficients> rows = resonant_coefficients(tuning);
  g_record.state = ControllerState{};
  for (std::size_t i = 0; i < rows.size(); ++i) g_record.rows[i] = rows[i];
  // The table points into the record's own array, because the local `rows` is gone after the
  // constructor.
  g_record.table = {tuning.proportional_gain, g_record.rows.data(), rows.size()};
  g_record.in_use = true;
}

// Only frees the record; the next constructor resets the state.
TunedController::~TunedController() { g_record.in_use = false; }

simuser_fn* TunedController::entry() const { return &tuned_simuser; }

}  // namespace quorvane::tuning

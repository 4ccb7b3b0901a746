// The library's controller code run in-process with another coefficient
// table: the same sources (src/), compiled into the workbench, over one
// controller record that holds the table beside the state. The library
// itself is untouched; its own table is the constant it passes.
#pragma once

#include "quorvane_pu.h"
#include "tuning.h"

namespace quorvane::tuning {

// Owns the one in-process record while it lives: at most one at a time.
class TunedController {
 public:
  // The record in its load state, with the table computed from `tuning`.
  // Throws std::invalid_argument for a tuning with no section or more than
  // the record holds, std::logic_error if another TunedController lives.
  explicit TunedController(const Tuning& tuning);
  ~TunedController();
  TunedController(const TunedController&) = delete;
  TunedController& operator=(const TunedController&) = delete;

  // A simuser of the same signature: one host call on the record.
  simuser_fn* entry() const;
};

}  // namespace quorvane::tuning

/*
 * Turns an engine name into a new engine owned by the caller; engine_names and make_engine must be
 * changed together.
 */
#include "engines.h"

#include <stdexcept>

#include "builtin_engine.h"

namespace quorvane::tool {

std::vector<std::string> engine_names() { return {"builtin"}; }

std::unique_ptr<plant::PowerStageEngine> make_engine(const std::string& name, const EngineOptions& /*options*/) {
  if (name == "builtin") return std::make_unique<plant::BuiltinEngine>();
  throw std::invalid_argument("unknown engine \"" + name + "\"");
}

}  // namespace quorvane::tool

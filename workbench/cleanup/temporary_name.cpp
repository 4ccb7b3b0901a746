#include "temporary_name.h"

#include <random>

namespace quorvane::cleanup {

std::string random_tag() {
  std::random_device entropy;
  // Two draws: 64 bits where random_device gives 32 at a time.
  const unsigned first = entropy();
  const unsigned second = entropy();
  return std::to_string(first) + std::to_string(second);
}

std::filesystem::path partial_name(const std::filesystem::path& target) {
  return target.parent_path() / ("." + target.filename().string() + ".partial-" + random_tag());
}

}  // namespace quorvane::cleanup

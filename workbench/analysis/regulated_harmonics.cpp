/*
 * Turns a regulator's table into a sorted list of distinct harmonics, and such a list into text.
 */
#include "regulated_harmonics.h"

#include <algorithm>

namespace quorvane::analysis {

std::vector<int> regulated_harmonics(const RegulatorTable& table) {
  std::vector<int> harmonics;
  for (std::size_t i = 0; i < table.section_count; ++i) harmonics.push_back(table.sections[i].harmonic);
  std::sort(harmonics.begin(), harmonics.end());
  // unique drops only adjacent repeats, so the sort has to come first: 5, 1, 5 becomes 1, 5.
  harmonics.erase(std::unique(harmonics.begin(), harmonics.end()), harmonics.end());
  return harmonics;
}

std::string harmonic_list_text(const std::vector<int>& harmonics) {
  std::string text;
  for (const int h : harmonics) text += (text.empty() ? "" : ", ") + std::to_string(h);
  return text;
}

}  // namespace quorvane::analysis

/*
 * Answers queries on the load table by filtering its rows through in_set(), so names, kinds and
 * option lists share the table's order and the same notion of a set.
 */
#include "load_kinds.h"

#include <algorithm>
#include <sstream>

namespace quorvane::plant {
namespace {

bool in_set(const LoadKindRow& row, LoadSet set) { return set == LoadSet::all || row.linear; }

}  // namespace

std::optional<LoadKind> load_kind_named(const std::string& name, LoadSet set) {
  for (const LoadKindRow& row : kLoadKinds) {
    if (in_set(row, set) && name == row.name) return row.kind;
  }
  return std::nullopt;
}

std::vector<LoadKind> load_kinds(LoadSet set) {
  std::vector<LoadKind> kinds;
  for (const LoadKindRow& row : kLoadKinds) {
    if (in_set(row, set)) kinds.push_back(row.kind);
  }
  return kinds;
}

std::vector<std::string> load_kind_names(LoadSet set) {
  std::vector<std::string> names;
  for (const LoadKind kind : load_kinds(set)) names.emplace_back(load_kind_name(kind));
  return names;
}

std::string load_kind_list(LoadSet set, const std::string& last) {
  const std::vector<std::string> names = load_kind_names(set);
  std::string text;
  for (std::size_t i = 0; i < names.size(); ++i) {
    // `last` replaces the comma before the final name only and must bring its own spaces; a single
    // name gets no separator.
    if (i > 0) text += i + 1 == names.size() ? last : ", ";
    text += names[i];
  }
  return text;
}

std::string load_kind_parameters(LoadSet set) {
  std::vector<std::string> options;
  for (const LoadKindRow& row : kLoadKinds) {
    if (!in_set(row, set)) continue;
    std::istringstream list(row.parameters);
    std::string option;
    while (std::getline(list, option, ',')) {
      // Strips the space after a comma; for a blank entry the search returns npos, which erases
      // everything, and the entry is then skipped.
      option.erase(0, option.find_first_not_of(' '));
      // Kinds can share an option: resistive and rl both list --load-R, which is kept at its first
      // position.
      if (!option.empty() && std::find(options.begin(), options.end(), option) == options.end()) {
        options.push_back(option);
      }
    }
  }
  std::string text;
  for (const std::string& option : options) text += (text.empty() ? "" : ", ") + option;
  return text;
}

}  // namespace quorvane::plant

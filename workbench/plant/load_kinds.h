// Every load the power stage takes, in one table: its name on the command line
// and in metrics.json, the options that set its elements, and whether the
// loop's linear model takes it. Every command reads its choices from here.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace quorvane::plant {

enum class LoadKind { open, resistive, rl, nonlinear };

struct LoadKindRow {
  LoadKind kind;
  const char* name;        // as the command line and metrics.json spell it
  const char* parameters;  // the options that set its elements, comma-separated ("" for none)
  bool linear;             // the loop's linear model takes it (loop, stability); simulate takes every kind
  const char* condition;   // the test condition it is, as the standards' reports name it
};

// By name, as the command lines list them.
inline constexpr LoadKindRow kLoadKinds[] = {
    {LoadKind::nonlinear, "nonlinear", "--load-S, --load-U, --diode-resistance", false, "reference non-linear load"},
    {LoadKind::open, "open", "", true, "no load"},
    {LoadKind::resistive, "resistive", "--load-R", true, "linear load (resistive)"},
    {LoadKind::rl, "rl", "--load-R, --load-L", true, "linear load (rl)"},
};

// The kind's name as the command line and metrics.json spell it.
constexpr const char* load_kind_name(LoadKind kind) {
  for (const LoadKindRow& row : kLoadKinds) {
    if (row.kind == kind) return row.name;
  }
  return "unknown";
}

// The kind's test condition ("no load"), as the standards' reports name it.
constexpr const char* load_condition_name(LoadKind kind) {
  for (const LoadKindRow& row : kLoadKinds) {
    if (row.kind == kind) return row.condition;
  }
  return "unknown load";
}

// Whether the loop's linear model takes the kind.
constexpr bool is_linear(LoadKind kind) {
  for (const LoadKindRow& row : kLoadKinds) {
    if (row.kind == kind) return row.linear;
  }
  return false;
}

enum class LoadSet { all, linear };

// The kind named `name` within `set`; none for a name the set does not hold.
std::optional<LoadKind> load_kind_named(const std::string& name, LoadSet set = LoadSet::all);

// The set's kinds and their names, in the table's order.
std::vector<LoadKind> load_kinds(LoadSet set);
std::vector<std::string> load_kind_names(LoadSet set);

// The set's names for a sentence: "open, resistive and rl" with `last` " and ".
std::string load_kind_list(LoadSet set, const std::string& last);

// The options that set the elements of the set's kinds, each once: "--load-R, --load-L".
std::string load_kind_parameters(LoadSet set);

}  // namespace quorvane::plant

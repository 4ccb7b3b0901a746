// Options declared once, each with its name, the kind of value it takes (from
// the C++ type it is declared on), its unit, its help, its default and, for a
// word, the words it admits. The declaration registers the option on a CLI11
// command, which parses and checks it, and keeps a row of the table that a
// sweep plan's keys and the other front ends read: none of them learns an
// option's kind from CLI11's type-name text.
#pragma once

#include <CLI/CLI.hpp>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

namespace quorvane::workbench {

enum class ValueKind { number, integer, text };

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};

// The kind of value an option declared on a T takes (std::optional<T>: T's).
template <class T>
constexpr ValueKind value_kind() {
  if constexpr (IsOptional<T>::value) {
    return value_kind<typename T::value_type>();
  } else if constexpr (std::is_floating_point_v<T>) {
    return ValueKind::number;
  } else if constexpr (std::is_integral_v<T> && !std::is_same_v<T, bool>) {
    return ValueKind::integer;
  } else {
    static_assert(std::is_same_v<T, std::string>, "an option's value is a number, an integer or text");
    return ValueKind::text;
  }
}

struct DeclaredOption {
  std::string name;  // its long name without "--"
  ValueKind kind = ValueKind::text;
  std::string unit;                  // "" for a value without one
  std::string help;                  // without the unit
  std::optional<std::string> value;  // the default as CLI11 shows it; none: no default (the option is off)
  std::vector<std::string> choices;  // a word's admitted values; empty: any
};

// The help CLI11 shows: the help, then the unit in brackets.
inline std::string help_with_unit(const std::string& help, const std::string& unit) {
  return unit.empty() ? help : help + " [" + unit + "]";
}

// Adds options to a command, each declared with its kind, in registration order.
class TypedOptions {
 public:
  explicit TypedOptions(CLI::App& command) : command_(command) {}

  // An option whose default is shown and recorded (the value it has now).
  template <class T>
  CLI::Option* add(const std::string& flags, T& value, const std::string& unit, const std::string& help) {
    CLI::Option* option = add_without_default(flags, value, unit, help);
    option->capture_default_str();
    declared_.back().value = option->get_default_str();
    return option;
  }

  // An option that is off unless given (an optional value, or a default that means "none").
  template <class T>
  CLI::Option* add_without_default(const std::string& flags, T& value, const std::string& unit,
                                   const std::string& help) {
    CLI::Option* option = command_.add_option(flags, value, help_with_unit(help, unit));
    declared_.push_back({option->get_lnames().front(), value_kind<T>(), unit, help, std::nullopt, {}});
    return option;
  }

  // A word out of `choices`, with its default.
  CLI::Option* add_choice(const std::string& flags, std::string& value, const std::vector<std::string>& choices,
                          const std::string& help) {
    CLI::Option* option = add(flags, value, "", help)->check(CLI::IsMember(choices));
    declared_.back().choices = choices;
    return option;
  }

  CLI::App& command() { return command_; }
  const std::vector<DeclaredOption>& declared() const { return declared_; }

 private:
  CLI::App& command_;
  std::vector<DeclaredOption> declared_;
};

}  // namespace quorvane::workbench

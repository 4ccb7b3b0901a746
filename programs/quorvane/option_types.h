// Options registered on a CLI11 command with the kind of value each takes,
// known from the C++ type it is declared with: what a sweep plan's keys take
// comes from the declarations, not from CLI11's type-name text.
#pragma once

#include <CLI/CLI.hpp>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

namespace quorvane::cli {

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
  ValueKind kind;
};

// Adds options to a command, each declared with its kind, in registration order.
class TypedOptions {
 public:
  explicit TypedOptions(CLI::App& command) : command_(command) {}

  template <class T>
  CLI::Option* add(const std::string& flags, T& value, const std::string& help) {
    CLI::Option* option = command_.add_option(flags, value, help);
    declared_.push_back({option->get_lnames().front(), value_kind<T>()});
    return option;
  }

  CLI::App& command() { return command_; }
  const std::vector<DeclaredOption>& declared() const { return declared_; }

 private:
  CLI::App& command_;
  std::vector<DeclaredOption> declared_;
};

}  // namespace quorvane::cli

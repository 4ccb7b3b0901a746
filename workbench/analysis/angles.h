// The circle's constants, written once for the workbench.
#pragma once

namespace quorvane {

constexpr double kPi = 3.14159265358979323846;  // [rad], the double nearest to pi
constexpr double kTwoPi = 2.0 * kPi;            // [rad], exact: a doubling

}  // namespace quorvane

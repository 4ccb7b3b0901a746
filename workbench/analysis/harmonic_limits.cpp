/*
 * Gives a harmonic's level and row name by testing parity first and divisibility by 3 second, so a
 * multiple of 6 counts as even.
 */
#include "harmonic_limits.h"

#include <cmath>

namespace quorvane::analysis {

double iec61000_2_2_level(int h) {
  if (h < 2 || h > kIec61000_2_2HighestHarmonic) return std::nan("");
  const double order = static_cast<double>(h);
  if (h % 2 == 0) {
    switch (h) {
      case 2:
        return 2.0;
      case 4:
        return 1.0;
      case 6:
      case 8:
        return 0.5;
      default:
        // Falls from 0.5 at h = 10 to 0.3 at h = 50.
        return 0.25 * 10.0 / order + 0.25;  // 10 <= h <= 50
    }
  }
  if (h % 3 == 0) {
    switch (h) {
      case 3:
        return 5.0;
      case 9:
        return 1.5;
      case 15:
        return 0.4;
      case 21:
        return 0.3;
      default:
        return 0.2;  // 21 < h <= 45
    }
  }
  switch (h) {
    case 5:
      return 6.0;
    case 7:
      return 5.0;
    case 11:
      return 3.5;
    case 13:
      return 3.0;
    default:
      // Gives 2.0 at h = 17 and about 0.52 at h = 49.
      return 2.27 * 17.0 / order - 0.27;  // 17 <= h <= 49
  }
}

// There is no range check here, unlike the level: h = 51 still gives "triplen".
const char* iec61000_2_2_group(int h) {
  if (h % 2 == 0) return "even";
  return h % 3 == 0 ? "triplen" : "odd non-triplen";
}

}  // namespace quorvane::analysis

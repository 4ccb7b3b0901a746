// 32-bit integer behaviour of the controller's timer registers, in code with
// no undefined behaviour.
#pragma once

#include <cstdint>

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#  include <emmintrin.h>
#  define QUORVANE_HAVE_CVTTSD2SI 1
#endif

namespace quorvane {

// The value a register takes when a conversion has no 32-bit result.
constexpr std::int32_t kInt32Indefinite = INT32_MIN;

// truncate_to_int32 in plain C++, for any target.
inline std::int32_t truncate_to_int32_portable(double value) {
  // Both bounds are exact doubles; NaN fails both comparisons.
  if (value > -2147483649.0 && value < 2147483648.0) {
    return static_cast<std::int32_t>(value);
  }
  return kInt32Indefinite;
}

// Truncation toward zero; NaN, infinities and values whose truncation lies
// outside the 32-bit range give kInt32Indefinite (the x86 "integer indefinite").
inline std::int32_t truncate_to_int32(double value) {
#if defined(QUORVANE_HAVE_CVTTSD2SI)
  // cvttsd2si is this conversion in one instruction, limits included; it runs
  // on every call, so the range tests of the portable form are worth saving.
  return _mm_cvttsd_si32(_mm_set_sd(value));
#else
  return truncate_to_int32_portable(value);
#endif
}

// Addition modulo 2^32, as a 32-bit hardware register wraps.
inline std::int32_t wrapping_add_int32(std::int32_t a, std::int32_t b) {
  const std::uint32_t sum = static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b);
  if (sum <= static_cast<std::uint32_t>(INT32_MAX)) {
    return static_cast<std::int32_t>(sum);
  }
  // sum >= 2^31: its two's-complement value is -(~sum) - 1, with ~sum < 2^31.
  return -static_cast<std::int32_t>(~sum) - 1;
}

}  // namespace quorvane

// The exported library against the checked-in golden trace, bit for bit.
#include <gtest/gtest.h>

#include "golden_trace.h"
#include "private_library.h"

namespace quorvane {
namespace {

TEST(GoldenTrace, SineTrackingRunMatchesBitForBit) {
  const testing::PrivateLibrary library;
  testing::expect_golden_trace(library.entry(), QUORVANE_GOLDEN_DIR);
}

}  // namespace
}  // namespace quorvane

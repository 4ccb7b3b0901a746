// Each FMU, through the standard's calls with a 1 µs step, against the
// checked-in golden trace, bit for bit.
#include <gtest/gtest.h>

#include "golden_trace.h"
#include "loaded_fmu.h"

namespace quorvane::fmu_import {
namespace {

// The golden driver calls a plain function of simuser's signature.
FmuInstance* g_instance = nullptr;
const LoadedFmu* g_fmu = nullptr;

void step_through_fmu(double t, double dt, double* in, double* out) {
  ASSERT_EQ(g_instance->set_reals(g_fmu->inputs.data(), QUORVANE_PU_INPUTS, in), kStatusOk);
  ASSERT_EQ(g_instance->do_step(t, dt), kStatusOk) << "at t = " << t;
  ASSERT_EQ(g_instance->get_reals(g_fmu->outputs.data(), QUORVANE_PU_OUTPUTS, out), kStatusOk);
}

class FmuGoldenTrace : public ::testing::TestWithParam<FmuUnderTest> {};

TEST_P(FmuGoldenTrace, SineTrackingRunMatchesBitForBit) {
  const LoadedFmu fmu(GetParam());
  auto instance = fmu.stepping_instance("golden");
  ASSERT_EQ(instance->get_real(fmu.tick), 1e-6);  // the golden run's dt
  g_instance = instance.get();
  g_fmu = &fmu;
  testing::expect_golden_trace(step_through_fmu, QUORVANE_GOLDEN_DIR);
  g_instance = nullptr;
  EXPECT_EQ(instance->terminate(), kStatusOk);
}

INSTANTIATE_TEST_SUITE_P(Versions, FmuGoldenTrace, ::testing::ValuesIn(kFmusUnderTest), fmu_label);

}  // namespace
}  // namespace quorvane::fmu_import

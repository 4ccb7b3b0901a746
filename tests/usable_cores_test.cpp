// The cores a process may use, as taskset or a scheduler's CPU set leaves
// them: the worker threads are counted from these, not from the machine's.
#include <gtest/gtest.h>

#include "worker_threads.h"

#if defined(__linux__)
#  include <sched.h>
#endif

namespace quorvane::trace {
namespace {

TEST(UsableCores, AtLeastOne) { EXPECT_GE(usable_cores(), 1u); }

#if defined(__linux__)
TEST(UsableCores, FollowsTheAffinityMask) {
  cpu_set_t all;
  CPU_ZERO(&all);
  ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
  EXPECT_EQ(usable_cores(), static_cast<unsigned>(CPU_COUNT(&all)));
  int first = 0;
  while (!CPU_ISSET(first, &all)) ++first;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(first, &one);
  ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
  const unsigned pinned = usable_cores();
  ASSERT_EQ(sched_setaffinity(0, sizeof all, &all), 0);  // the test's thread as it was, whatever the check gave
  EXPECT_EQ(pinned, 1u);
}
#endif

}  // namespace
}  // namespace quorvane::trace

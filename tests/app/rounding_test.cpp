// The rounding functions lumvex links in place of the maths library's must agree with it: the
// rounding mode in both directions, for float and for long double (x87) arithmetic alike, and
// whole numbers in every mode without raising an exception flag.
#include "app/rounding.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfenv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

namespace {

#if defined(__x86_64__)

// Compares the __wrap_ functions with the maths library's on x86-64, with the thread's
// floating-point environment as the state both share. A mode set through one side is read back
// through the other, and divisions show whether arithmetic follows it. Whole-number rounding is
// then compared bit for bit, over edge cases and random floats, in each mode. The fixture goes
// back to round-to-nearest after each test.
constexpr int kModes[] = {FE_TONEAREST, FE_DOWNWARD, FE_UPWARD, FE_TOWARDZERO};

// Divisions whose rounded results differ between the modes; volatile keeps them at run time.
float Third(float one) {
  volatile float three = 3.0f;
  return one / three;
}
// Float division follows the SSE control register and long double the x87 control word, so setting
// just one of them would leave either this or Third in the old mode.
long double LongThird(long double one) {
  volatile long double three = 3.0L;
  return one / three;
}

class RoundingModeTest : public ::testing::Test {
 protected:
  // The destructor also runs when an ASSERT leaves a test early, so no mode leaks into the next
  // test.
  ~RoundingModeTest() override { std::fesetround(FE_TONEAREST); }
};

TEST_F(RoundingModeTest, SetModeIsWhatTheLibrarySeesAndUses) {
  for (const int mode : kModes) {
    ASSERT_EQ(__wrap_fesetround(mode), 0);
    EXPECT_EQ(std::fegetround(), mode);
    EXPECT_EQ(__wrap_fegetround(), mode);
    // Both quotients must be taken before the library sets the mode again, or they would no longer
    // show what the wrapper did.
    const float f = Third(1.0f);
    const long double l = LongThird(1.0L);
    ASSERT_EQ(std::fesetround(mode), 0);
    EXPECT_EQ(Third(1.0f), f) << "float arithmetic under mode " << mode;
    EXPECT_EQ(LongThird(1.0L), l) << "long double arithmetic under mode " << mode;
  }
  // The modes really differ, so the comparisons above could fail.
  __wrap_fesetround(FE_DOWNWARD);
  const float down = Third(1.0f);
  const long double longDown = LongThird(1.0L);
  __wrap_fesetround(FE_UPWARD);
  EXPECT_LT(down, Third(1.0f));
  EXPECT_LT(longDown, LongThird(1.0L));
}

TEST_F(RoundingModeTest, ReadsTheModeTheLibrarySet) {
  for (const int mode : kModes) {
    ASSERT_EQ(std::fesetround(mode), 0);
    EXPECT_EQ(__wrap_fegetround(), mode);
  }
}

TEST_F(RoundingModeTest, UnknownModeIsRefusedAndChangesNothing) {
  // Starting from a mode other than the default exposes a refusal that falls back to
  // round-to-nearest.
  ASSERT_EQ(__wrap_fesetround(FE_UPWARD), 0);
  EXPECT_NE(__wrap_fesetround(0x1234), 0);
  EXPECT_NE(__wrap_fesetround(-1), 0);
  EXPECT_EQ(std::fegetround(), FE_UPWARD);
}

TEST_F(RoundingModeTest, WholeNumbersAsTheLibraryRoundsThemInEveryMode) {
  // Under round-to-nearest, ties go to even: 0.5 gives 0, 1.5 and 2.5 both give 2. Adding 0.5 to
  // 0.49999997f would already round up to 1. From 8388608 (2^23) on, every float is whole.
  std::vector<float> values = {0.0f,
                               -0.0f,
                               0.5f,
                               1.5f,
                               2.5f,
                               -2.5f,
                               0.49999997f,
                               -0.5f,
                               1e-40f,
                               3.7f,
                               -3.7f,
                               8388607.5f,
                               8388608.0f,
                               1e30f,
                               -1e30f,
                               std::numeric_limits<float>::infinity(),
                               -std::numeric_limits<float>::infinity()};
  std::mt19937 random(12);
  for (int i = 0; i < 5000; ++i) {
    // The mask clears the lowest exponent bit, so the exponent is never all ones and no NaN or
    // infinity comes up: 0x7FC00000, a NaN, becomes the finite 0x7F400000.
    values.push_back(std::bit_cast<float>(static_cast<uint32_t>(random()) & 0xFF7FFFFFu));
  }
  for (const int mode : kModes) {
    ASSERT_EQ(std::fesetround(mode), 0);
    for (const float v : values) {
      std::feclearexcept(FE_ALL_EXCEPT);
      const float got = __wrap_nearbyintf(v);
      // 1.25 takes three significant bits and a float 24, so the product is exact in a double and
      // raises no inexact flag of its own.
      const double gotDouble = __wrap_nearbyint(static_cast<double>(v) * 1.25);
      EXPECT_EQ(std::fetestexcept(FE_ALL_EXCEPT), 0) << "a flag raised for " << v;
      // Comparing bits tells -0 from 0, which == does not: -0.5 to nearest must give -0.
      ASSERT_EQ(std::bit_cast<uint32_t>(got), std::bit_cast<uint32_t>(std::nearbyint(v)))
          << v << " in mode " << mode;
      ASSERT_EQ(std::bit_cast<uint64_t>(gotDouble),
                std::bit_cast<uint64_t>(std::nearbyint(static_cast<double>(v) * 1.25)))
          << v << " * 1.25 in mode " << mode;
    }
  }
  // A flag raised before stays raised.
  std::feclearexcept(FE_ALL_EXCEPT);
  std::feraiseexcept(FE_INEXACT);
  // Rounding 2.5 is inexact, so hiding that by clearing the flag, not restoring it, would lose the
  // caller's.
  __wrap_nearbyintf(2.5f);
  EXPECT_NE(std::fetestexcept(FE_INEXACT), 0);
  EXPECT_TRUE(std::isnan(__wrap_nearbyintf(std::numeric_limits<float>::quiet_NaN())));
}

#endif

}  // namespace

// The rounding-mode pair lumvex links in place of the maths library's must agree with it in
// both directions, for float arithmetic and for long double (x87) arithmetic alike.
#include "app/rounding_mode.h"

#include <gtest/gtest.h>

#include <cfenv>

namespace {

#if defined(__x86_64__)

constexpr int kModes[] = {FE_TONEAREST, FE_DOWNWARD, FE_UPWARD, FE_TOWARDZERO};

// Divisions whose rounded results differ between the modes; volatile keeps them at run time.
float Third(float one) {
  volatile float three = 3.0f;
  return one / three;
}
long double LongThird(long double one) {
  volatile long double three = 3.0L;
  return one / three;
}

class RoundingModeTest : public ::testing::Test {
 protected:
  ~RoundingModeTest() override { std::fesetround(FE_TONEAREST); }
};

TEST_F(RoundingModeTest, SetModeIsWhatTheLibrarySeesAndUses) {
  for (const int mode : kModes) {
    ASSERT_EQ(__wrap_fesetround(mode), 0);
    EXPECT_EQ(std::fegetround(), mode);
    EXPECT_EQ(__wrap_fegetround(), mode);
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
  ASSERT_EQ(__wrap_fesetround(FE_UPWARD), 0);
  EXPECT_NE(__wrap_fesetround(0x1234), 0);
  EXPECT_NE(__wrap_fesetround(-1), 0);
  EXPECT_EQ(std::fegetround(), FE_UPWARD);
}

#endif

}  // namespace

// The rounding mode of the SSE unit (float and double arithmetic) and of the x87 unit (long
// double), kept alike as the C library keeps them; whole numbers rounded in that mode.
#include "app/rounding.h"

#if defined(__x86_64__)
#include <xmmintrin.h>

#include <cfenv>
#include <cmath>

namespace {

// The x87 control word holds the mode in bits 10-11, the SSE control register in bits 13-14;
// the <cfenv> values are the x87 bits.
static_assert(FE_TONEAREST == 0 && FE_DOWNWARD == 0x400 && FE_UPWARD == 0x800 &&
              FE_TOWARDZERO == 0xC00);
constexpr unsigned kX87Mask = 0xC00;
constexpr unsigned kSseShift = 3;
// The SSE unit's exception flags, which nearbyint leaves as they were.
constexpr unsigned kSseFlags = 0x3F;

}  // namespace

extern "C" int __wrap_fegetround() {
  return static_cast<int>((_mm_getcsr() >> kSseShift) & kX87Mask);
}

extern "C" int __wrap_fesetround(int mode) {
  if ((static_cast<unsigned>(mode) & ~kX87Mask) != 0) return 1;
  unsigned short control = 0;
  __asm__ volatile("fnstcw %0" : "=m"(control));
  control = static_cast<unsigned short>((control & ~kX87Mask) | static_cast<unsigned>(mode));
  __asm__ volatile("fldcw %0" : : "m"(control));
  _mm_setcsr((_mm_getcsr() & ~(kX87Mask << kSseShift)) |
             (static_cast<unsigned>(mode) << kSseShift));
  return 0;
}

namespace {

// Adding and taking away 2^23 (2^52 for double), with the argument's sign, leaves the whole
// number the rounding mode in effect gives; the compiler's own rint assumes rounding to nearest.
// The sign is the argument's, as rounding to a whole number always keeps it, and the exception
// flags are left as they were, as nearbyint leaves them.
template <typename T>
T NearbyInt(T x, T twoToTheMantissa) {
  if (!(std::fabs(x) < twoToTheMantissa)) return x;  // already whole, infinite or NaN
  const unsigned flags = _mm_getcsr() & kSseFlags;
  const T shift = std::copysign(twoToTheMantissa, x);
  const T r = std::copysign((x + shift) - shift, x);
  _mm_setcsr((_mm_getcsr() & ~kSseFlags) | flags);
  return r;
}

}  // namespace

extern "C" float __wrap_nearbyintf(float x) {
  return NearbyInt(x, 8388608.0f);
}

extern "C" double __wrap_nearbyint(double x) {
  return NearbyInt(x, 4503599627370496.0);
}
#endif

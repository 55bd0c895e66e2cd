// Rounding mode of the SSE unit (float and double arithmetic) and of the x87 unit (long double),
// kept alike as the C library keeps them.
#include "app/rounding_mode.h"

#if defined(__x86_64__)
#include <xmmintrin.h>

#include <cfenv>

namespace {

// The x87 control word holds the mode in bits 10-11, the SSE control register in bits 13-14;
// the <cfenv> values are the x87 bits.
static_assert(FE_TONEAREST == 0 && FE_DOWNWARD == 0x400 && FE_UPWARD == 0x800 &&
              FE_TOWARDZERO == 0xC00);
constexpr unsigned kX87Mask = 0xC00;
constexpr unsigned kSseShift = 3;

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
#endif

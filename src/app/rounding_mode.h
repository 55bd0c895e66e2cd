// The floating-point rounding mode, read and set without the maths library. The C++ runtime's
// number parser refers to fegetround and fesetround, and those two alone would make every start
// map the shared maths library (about 60 us of a start here); lumvex's link sends the parser's
// calls to these instead (x86-64 only; elsewhere the library's own stay).
#pragma once

extern "C" {
int __wrap_fegetround();
int __wrap_fesetround(int mode);
}

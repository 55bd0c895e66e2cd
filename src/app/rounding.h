// Rounding without the maths library: the floating-point rounding mode, read and set, and
// rounding to a whole number in it. Mapping the shared maths library costs about 60 us of every
// start, and these are all a start would map it for: the C++ runtime's number parser refers to
// fegetround and fesetround, and nearbyint is the program's way to make an item number whole.
// lumvex's link sends those calls here (x86-64 only; elsewhere the library's own stay).
#pragma once

extern "C" {
int __wrap_fegetround();
int __wrap_fesetround(int mode);
float __wrap_nearbyintf(float x);
double __wrap_nearbyint(double x);
}

// POSIX only, and never checked for Windows.
#include <termios.h>

int Speed(const termios& t) {
  return static_cast<int>(t.c_ispeed);
}

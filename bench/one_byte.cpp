// The reference start: the least a C++ program can do on a terminal, one byte written and an
// exit, compiled as lumvex is and linked as any program is by default.
#include <unistd.h>

int main() {
  return ::write(STDOUT_FILENO, "x", 1) == 1 ? 0 : 1;
}

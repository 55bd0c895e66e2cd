// The reference start: the least a C++ program can do on a terminal, one byte written and an
// exit, built with the same flags as lumvex so the two starts pay the same loader costs.
#include <unistd.h>

int main() {
  return ::write(STDOUT_FILENO, "x", 1) == 1 ? 0 : 1;
}

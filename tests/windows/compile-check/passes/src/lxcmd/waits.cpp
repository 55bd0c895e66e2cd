// Not yet portable, and listed as such.
#include <sys/wait.h>

int Exited(int status) {
  return WIFEXITED(status);
}

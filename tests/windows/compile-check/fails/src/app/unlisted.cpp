// Not portable, and not listed.
#include <sys/wait.h>

int Exited(int status) {
  return WIFEXITED(status);
}

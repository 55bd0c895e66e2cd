/* A preload shim that slows the program's saves down, so a test can hit them with a kill or a
 * signal at any moment. */

/* Every write() to a regular file puts one byte down and then pauses. Environment:
 *   LUMVEX_SLOW_WRITE_US   the pause after each byte, in microseconds (default 2000)
 *   LUMVEX_SLOW_RENAME_US  a pause before each rename, in microseconds (default 0)
 * The terminal and pipes are written as usual. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <time.h>
#include <unistd.h>

#include "preload.h"

static ssize_t (*real_write)(int, const void*, size_t);
static int (*real_rename)(const char*, const char*);

static void Bind(void) {
  if (real_write != NULL) return;
  Resolve(&real_write, "write");
  Resolve(&real_rename, "rename");
}

static long Micros(const char* name, long fallback) {
  const char* value = getenv(name);
  return value != NULL && *value != '\0' ? atol(value) : fallback;
}

/* Sleeps the whole pause; a signal that arrives meanwhile is left to the program's handler. */
static void Pause(long micros) {
  struct timespec left = {micros / 1000000, (micros % 1000000) * 1000};
  int saved = errno;
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
  errno = saved;
}

ssize_t write(int fd, const void* bytes, size_t count) {
  Bind();
  struct stat st;
  if (count == 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    return real_write(fd, bytes, count);
  }
  ssize_t n = real_write(fd, bytes, 1);
  Pause(Micros("LUMVEX_SLOW_WRITE_US", 2000));
  return n;
}

int rename(const char* from, const char* to) {
  Bind();
  Pause(Micros("LUMVEX_SLOW_RENAME_US", 0));
  return real_rename(from, to);
}

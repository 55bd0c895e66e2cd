/* Shared by the shims that follow the program's own files by descriptor: the base name each
 * watched descriptor was opened with, and the mode argument of open(). */
#ifndef LUMVEX_WATCHED_FILES_H
#define LUMVEX_WATCHED_FILES_H

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

enum { kMaxFd = 1024 };

/* The base name of each watched descriptor; empty when it is not watched. */
static char g_names[kMaxFd][256];

static const char* BaseName(const char* path) {
  const char* slash = strrchr(path, '/');
  return slash != NULL ? slash + 1 : path;
}

/* The run lock's file: opening it takes the lock, which is no file step of a save, so the
 * shims neither number nor fail it. */
static int IsRunLockFile(const char* path) {
  return strcmp(BaseName(path), ".lumvex.lock") == 0;
}

static void Watch(int fd, const char* path) {
  if (fd >= 0 && fd < kMaxFd) snprintf(g_names[fd], sizeof g_names[fd], "%s", BaseName(path));
}

static void Unwatch(int fd) {
  if (fd >= 0 && fd < kMaxFd) g_names[fd][0] = '\0';
}

/* The name a watched descriptor was opened with, or NULL. */
static const char* Watched(int fd) {
  return fd >= 0 && fd < kMaxFd && g_names[fd][0] != '\0' ? g_names[fd] : NULL;
}

/* In open(flags, ...): the mode that follows the flags when they may create a file. */
#define TakeOpenMode(flags, mode)          \
  do {                                     \
    if ((flags) & (O_CREAT | O_TMPFILE)) { \
      va_list args;                        \
      va_start(args, flags);               \
      (mode) = (mode_t)va_arg(args, int);  \
      va_end(args);                        \
    }                                      \
  } while (0)

#endif

/* A preload shim that numbers the program's file steps and stops the process with SIGSTOP just
 * before a chosen one, so a test can kill it exactly there. */

/* Steps: open for writing, each byte written, fsync, close, rename, unlink. Environment:
 *   LUMVEX_STOP_AT_STEP  the step to stop before (1 = the first); unset or 0: never stop
 *   LUMVEX_STEP_LOG      a file to which every step is appended as "<number> <what> <name>"
 * Writes to the files it watches go one byte per call, so every byte is a step of its own; the
 * program's write loop takes the short writes as they come. Reads and the terminal are not
 * touched. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include "preload.h"
#include "watched_files.h"

static long g_step = 0;
static long g_stopAt = -1;
static int g_log = -2; /* -2: not opened yet, -1: no log */

static ssize_t (*real_write)(int, const void*, size_t);
static int (*real_open)(const char*, int, ...);
static int (*real_fsync)(int);
static int (*real_close)(int);
static int (*real_rename)(const char*, const char*);
static int (*real_unlink)(const char*);

static void Bind(void) {
  if (real_write != NULL) return;
  Resolve(&real_write, "write");
  Resolve(&real_open, "open");
  Resolve(&real_fsync, "fsync");
  Resolve(&real_close, "close");
  Resolve(&real_rename, "rename");
  Resolve(&real_unlink, "unlink");
  const char* stop = getenv("LUMVEX_STOP_AT_STEP");
  g_stopAt = stop != NULL && *stop != '\0' ? atol(stop) : 0;
}

static void OpenLog(void) {
  if (g_log != -2) return;
  const char* path = getenv("LUMVEX_STEP_LOG");
  g_log = path != NULL && *path != '\0'
              ? real_open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644)
              : -1;
}

/* Counts one step, logs it and stops before it when it is the chosen one. */
static void Step(const char* what, const char* name, const char* other) {
  Bind();
  OpenLog();
  ++g_step;
  if (g_log >= 0) {
    char line[700];
    int n = snprintf(line, sizeof line, "%ld %s %s%s%s\n", g_step, what, name,
                     other != NULL ? " " : "", other != NULL ? other : "");
    if (n > 0) real_write(g_log, line, (size_t)n < sizeof line ? (size_t)n : sizeof line - 1);
  }
  if (g_step == g_stopAt) {
    if (g_log >= 0) real_write(g_log, "stopped\n", 8);
    raise(SIGSTOP);
  }
}

int open(const char* path, int flags, ...) {
  Bind();
  mode_t mode = 0;
  TakeOpenMode(flags, mode);
  if (IsRunLockFile(path)) return real_open(path, flags, mode);
  const int writing = (flags & (O_WRONLY | O_RDWR | O_CREAT | O_TRUNC)) != 0;
  if (writing) Step("open", BaseName(path), NULL);
  int fd = real_open(path, flags, mode);
  /* Watched: what the program opened for writing, or a folder for its fsync. */
  if (writing || (flags & O_DIRECTORY)) Watch(fd, path);
  return fd;
}

ssize_t write(int fd, const void* bytes, size_t count) {
  Bind();
  const char* name = Watched(fd);
  if (name == NULL || count == 0) return real_write(fd, bytes, count);
  Step("write", name, NULL);
  return real_write(fd, bytes, 1);
}

int fsync(int fd) {
  Bind();
  const char* name = Watched(fd);
  if (name != NULL) Step("fsync", name, NULL);
  return real_fsync(fd);
}

int close(int fd) {
  Bind();
  const char* name = Watched(fd);
  if (name != NULL) {
    Step("close", name, NULL);
    Unwatch(fd);
  }
  return real_close(fd);
}

int rename(const char* from, const char* to) {
  Bind();
  Step("rename", BaseName(from), BaseName(to));
  return real_rename(from, to);
}

int unlink(const char* path) {
  Bind();
  Step("unlink", BaseName(path), NULL);
  return real_unlink(path);
}

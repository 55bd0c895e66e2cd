/* A preload shim that makes one kind of file step of the program fail with a chosen error, the
 * way a full disk, a read-only folder or an unreadable file would. */

/* Environment:
 *   LUMVEX_FAIL_OP     open (for reading), read, create (the temporary file of a save), write,
 *                      fsync, close, rename
 *   LUMVEX_FAIL_NAME   only steps on a file whose name contains this text (rename: either name)
 *   LUMVEX_FAIL_ERRNO  the error: ENOSPC, EDQUOT, EROFS, EACCES, EPERM, EIO, EXDEV, ENOENT, EBUSY,
 * or a number LUMVEX_FAIL_NTH    the first matching step that fails (1 = the first); later ones
 * fail too LUMVEX_FAIL_AFTER_BYTES  write: so many bytes of each matching file are written before
 * the writes fail (a disk that fills up part-way) LUMVEX_FAIL_LOG    a file to which each injected
 * failure is appended, so a test knows the fault was met */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include "preload.h"
#include "watched_files.h"

static long g_written[kMaxFd];
static long g_matches = 0;

static ssize_t (*real_write)(int, const void*, size_t);
static ssize_t (*real_read)(int, void*, size_t);
static int (*real_open)(const char*, int, ...);
static int (*real_fsync)(int);
static int (*real_close)(int);
static int (*real_rename)(const char*, const char*);

static void Bind(void) {
  if (real_write != NULL) return;
  Resolve(&real_write, "write");
  Resolve(&real_read, "read");
  Resolve(&real_open, "open");
  Resolve(&real_fsync, "fsync");
  Resolve(&real_close, "close");
  Resolve(&real_rename, "rename");
}

static const char* Env(const char* name) {
  const char* value = getenv(name);
  return value != NULL ? value : "";
}

static int ChosenErrno(void) {
  static const struct {
    const char* name;
    int value;
  } kNames[] = {{"ENOSPC", ENOSPC}, {"EDQUOT", EDQUOT}, {"EROFS", EROFS}, {"EACCES", EACCES},
                {"EPERM", EPERM},   {"EIO", EIO},       {"EXDEV", EXDEV}, {"ENOENT", ENOENT},
                {"EFBIG", EFBIG},   {"EISDIR", EISDIR}, {"EBUSY", EBUSY}};
  const char* text = Env("LUMVEX_FAIL_ERRNO");
  for (size_t i = 0; i < sizeof kNames / sizeof kNames[0]; ++i) {
    if (strcmp(text, kNames[i].name) == 0) return kNames[i].value;
  }
  return *text != '\0' ? atoi(text) : EIO;
}

static int NameMatches(const char* name) {
  const char* wanted = Env("LUMVEX_FAIL_NAME");
  return name != NULL && strstr(name, wanted) != NULL;
}

static void Log(const char* op, const char* name) {
  const char* path = Env("LUMVEX_FAIL_LOG");
  if (*path == '\0') return;
  int fd = real_open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return;
  char line[600];
  int n = snprintf(line, sizeof line, "%s %s\n", op, name);
  if (n > 0) real_write(fd, line, (size_t)n < sizeof line ? (size_t)n : sizeof line - 1);
  real_close(fd);
}

/* True when this step is to fail: the right kind, a matching name, and at or past the chosen
 * match. Sets errno for the caller. */
static int ShouldFail(const char* op, const char* name, const char* otherName) {
  Bind();
  if (strcmp(Env("LUMVEX_FAIL_OP"), op) != 0) return 0;
  if (!NameMatches(name) && !NameMatches(otherName)) return 0;
  ++g_matches;
  const char* nth = Env("LUMVEX_FAIL_NTH");
  const long first = *nth != '\0' ? atol(nth) : 1;
  if (g_matches < first) return 0;
  Log(op, name != NULL ? name : "");
  errno = ChosenErrno();
  return 1;
}

static void Remember(int fd, const char* path) {
  Watch(fd, path);
  if (fd >= 0 && fd < kMaxFd) g_written[fd] = 0;
}

int open(const char* path, int flags, ...) {
  Bind();
  mode_t mode = 0;
  TakeOpenMode(flags, mode);
  if (IsRunLockFile(path)) return real_open(path, flags, mode);
  const int writing = (flags & (O_WRONLY | O_RDWR | O_CREAT | O_TRUNC)) != 0;
  if (ShouldFail(writing ? "create" : "open", BaseName(path), NULL)) return -1;
  int fd = real_open(path, flags, mode);
  Remember(fd, path);
  return fd;
}

ssize_t write(int fd, const void* bytes, size_t count) {
  Bind();
  const char* name = Watched(fd);
  if (name == NULL || count == 0 || strcmp(Env("LUMVEX_FAIL_OP"), "write") != 0 ||
      !NameMatches(name)) {
    return real_write(fd, bytes, count);
  }
  const long room = atol(Env("LUMVEX_FAIL_AFTER_BYTES")) - g_written[fd];
  if (room > 0) {
    /* The part that still fits goes in; the rest fails on the next call. */
    const size_t part = count < (size_t)room ? count : (size_t)room;
    const ssize_t n = real_write(fd, bytes, part);
    if (n > 0) g_written[fd] += n;
    return n;
  }
  if (ShouldFail("write", name, NULL)) return -1;
  return real_write(fd, bytes, count);
}

ssize_t read(int fd, void* bytes, size_t count) {
  Bind();
  if (Watched(fd) != NULL && ShouldFail("read", Watched(fd), NULL)) return -1;
  return real_read(fd, bytes, count);
}

int fsync(int fd) {
  Bind();
  if (Watched(fd) != NULL && ShouldFail("fsync", Watched(fd), NULL)) return -1;
  return real_fsync(fd);
}

int close(int fd) {
  Bind();
  const char* name = Watched(fd);
  int fail = name != NULL && ShouldFail("close", name, NULL);
  Unwatch(fd);
  if (fail) {
    /* As on a network file system that reports a late write error: the descriptor still goes. */
    int saved = errno;
    real_close(fd);
    errno = saved;
    return -1;
  }
  return real_close(fd);
}

int rename(const char* from, const char* to) {
  Bind();
  if (ShouldFail("rename", BaseName(from), BaseName(to))) return -1;
  return real_rename(from, to);
}

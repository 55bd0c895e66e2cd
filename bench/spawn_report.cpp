// Starts one program as its child and reports, once it ends, when it was forked and what the
// kernel counted for it (CPU time, peak resident memory), into a small text file.
//
// The spawner is linked statically and stays tiny on purpose: a child's peak resident size
// starts from its parent's at fork, so measuring from the large benchmark process would add
// that process's memory to every figure.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

long long MonotonicNs() {
  timespec ts{};
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

long long Microseconds(const timeval& tv) {
  return static_cast<long long>(tv.tv_sec) * 1000000LL + tv.tv_usec;
}

int Usage() {
  std::fputs("usage: bench_spawn [--stdin-null | --no-terminal] REPORT-FILE PROGRAM [ARGS...]\n",
             stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  int next = 1;
  bool stdinNull = false;
  bool noTerminal = false;  // standard input, output and error all /dev/null
  if (next < argc && std::strcmp(argv[next], "--stdin-null") == 0) {
    stdinNull = true;
    ++next;
  } else if (next < argc && std::strcmp(argv[next], "--no-terminal") == 0) {
    noTerminal = true;
    ++next;
  }
  if (argc - next < 2) return Usage();
  const char* reportPath = argv[next];
  char** program = argv + next + 1;

  const long long forkedAt = MonotonicNs();
  const pid_t pid = ::fork();
  if (pid < 0) {
    std::perror("bench_spawn: fork");
    return 2;
  }
  if (pid == 0) {
    if (stdinNull || noTerminal) {
      const int fd = ::open("/dev/null", O_RDWR);
      if (fd < 0 || ::dup2(fd, STDIN_FILENO) < 0) _exit(126);
      if (noTerminal && (::dup2(fd, STDOUT_FILENO) < 0 || ::dup2(fd, STDERR_FILENO) < 0)) {
        _exit(126);
      }
      ::close(fd);
    }
    ::execvp(program[0], program);
    _exit(127);
  }
  // Only the measured program is meant to be stopped by the benchmark's signals; the spawner
  // stays to report. The child was forked with the usual dispositions.
  ::signal(SIGHUP, SIG_IGN);
  ::signal(SIGINT, SIG_IGN);
  ::signal(SIGTERM, SIG_IGN);

  int status = 0;
  rusage usage{};
  while (::wait4(pid, &status, 0, &usage) < 0) {
    if (errno != EINTR) {
      std::perror("bench_spawn: wait4");
      return 2;
    }
  }
  const long long endedAt = MonotonicNs();

  const char* kind = WIFEXITED(status) ? "exit" : WIFSIGNALED(status) ? "signal" : "other";
  const int code = WIFEXITED(status)     ? WEXITSTATUS(status)
                   : WIFSIGNALED(status) ? WTERMSIG(status)
                                         : 0;
  std::FILE* out = std::fopen(reportPath, "w");
  if (out == nullptr) return 2;
  std::fprintf(out, "%lld %lld %s %d %lld %lld %ld %ld %ld %ld %ld\n", forkedAt, endedAt, kind,
               code, Microseconds(usage.ru_utime), Microseconds(usage.ru_stime), usage.ru_maxrss,
               usage.ru_nvcsw, usage.ru_nivcsw, usage.ru_minflt, usage.ru_majflt);
  return std::fclose(out) == 0 ? 0 : 2;
}

// Runs one external command line through /bin/sh -c in a given folder, on the inherited
// terminal, and turns how it ended into an error level.
#include "lxcmd/shell_command.h"

#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace lxcmd {
namespace {

constexpr int kCannotRun = 127;  // what the shell itself gives for a command it cannot run

void WriteToStderr(const char* text) {
  // In the child between fork and exec only async-signal-safe calls are allowed.
  ssize_t ignored = write(STDERR_FILENO, text, std::strlen(text));
  (void)ignored;
}

// Ignores SIGINT and SIGQUIT for as long as it lives, then puts the old handling back.
struct InterruptsIgnored {
  struct sigaction oldInt {};
  struct sigaction oldQuit {};
  InterruptsIgnored() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGINT, &ignore, &oldInt);
    sigaction(SIGQUIT, &ignore, &oldQuit);
  }
  ~InterruptsIgnored() {
    sigaction(SIGINT, &oldInt, nullptr);
    sigaction(SIGQUIT, &oldQuit, nullptr);
  }
  InterruptsIgnored(const InterruptsIgnored&) = delete;
  InterruptsIgnored& operator=(const InterruptsIgnored&) = delete;
};

}  // namespace

int ErrorLevelFromWaitStatus(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return 1;
}

ShellOutcome RunShellCommand(const std::string& command, const std::string& cwd) {
  // Everything the child needs is made before fork.
  const char* argv[] = {"/bin/sh", "-c", command.c_str(), nullptr};
  ShellOutcome outcome;
  InterruptsIgnored ignored;
  pid_t pid = fork();
  if (pid == 0) {
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    sigemptyset(&standard.sa_mask);
    sigaction(SIGINT, &standard, nullptr);
    sigaction(SIGQUIT, &standard, nullptr);
    if (chdir(cwd.c_str()) != 0) {
      WriteToStderr("lxcmd: cannot enter the current folder\n");
      _exit(kCannotRun);
    }
    execv(argv[0], const_cast<char* const*>(argv));
    WriteToStderr("lxcmd: cannot start /bin/sh\n");
    _exit(kCannotRun);
  }
  if (pid < 0) {
    outcome.error = std::strerror(errno);
    return outcome;
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) {
      outcome.error = std::strerror(errno);
      return outcome;
    }
  }
  outcome.started = true;
  outcome.errorLevel = ErrorLevelFromWaitStatus(status);
  return outcome;
}

}  // namespace lxcmd

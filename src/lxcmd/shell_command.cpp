// Starts the programs of batch lines and of items: a plain command line directly, anything else
// through /bin/sh -c, in a given folder, on the inherited terminal; turns how it ended into an
// error level and puts the terminal's modes back afterwards.
#include "lxcmd/shell_command.h"

#include <signal.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

#include "lxcmd/plain_command.h"
#include "lxcmd/run_lock.h"

extern char** environ;

namespace lxcmd {
namespace {

volatile sig_atomic_t gInterrupted = 0;

void NoteInterrupt(int) {
  gInterrupted = 1;
}

bool Ignored(int signal) {
  struct sigaction current {};
  sigaction(signal, nullptr, &current);
  return (current.sa_flags & SA_SIGINFO) == 0 && current.sa_handler == SIG_IGN;
}

// While a program runs: SIGINT noted, SIGQUIT ignored; the old handling back at the end.
// Signals lxcmd was started with ignored stay ignored, for the program too.
class InterruptsWhileWaiting {
 public:
  InterruptsWhileWaiting() {
    sigemptyset(&childDefaults_);
    if (!Ignored(SIGINT)) {
      struct sigaction note {};
      note.sa_handler = &NoteInterrupt;
      sigemptyset(&note.sa_mask);
      sigaction(SIGINT, &note, &oldInt_);
      restoreInt_ = true;
      sigaddset(&childDefaults_, SIGINT);
    }
    if (!Ignored(SIGQUIT)) {
      struct sigaction ignore {};
      ignore.sa_handler = SIG_IGN;
      sigemptyset(&ignore.sa_mask);
      sigaction(SIGQUIT, &ignore, &oldQuit_);
      restoreQuit_ = true;
      sigaddset(&childDefaults_, SIGQUIT);
    }
  }
  ~InterruptsWhileWaiting() {
    if (restoreInt_) sigaction(SIGINT, &oldInt_, nullptr);
    if (restoreQuit_) sigaction(SIGQUIT, &oldQuit_, nullptr);
  }
  InterruptsWhileWaiting(const InterruptsWhileWaiting&) = delete;
  InterruptsWhileWaiting& operator=(const InterruptsWhileWaiting&) = delete;

  const sigset_t& ChildDefaults() const { return childDefaults_; }

 private:
  struct sigaction oldInt_ {};
  struct sigaction oldQuit_ {};
  bool restoreInt_ = false;
  bool restoreQuit_ = false;
  sigset_t childDefaults_{};
};

// This process's environment with the run lock variable set to fd, or taken out.
std::vector<std::string> ChildEnvironment(int runLockFd) {
  const std::string prefix = std::string(kRunLockVariable) + "=";
  std::vector<std::string> strings;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    if (std::string_view(*entry).substr(0, prefix.size()) != prefix) strings.emplace_back(*entry);
  }
  if (runLockFd >= 0) strings.push_back(prefix + std::to_string(runLockFd));
  return strings;
}

std::vector<char*> Pointers(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  pointers.reserve(strings.size() + 1);
  for (std::string& s : strings) pointers.push_back(s.data());
  pointers.push_back(nullptr);
  return pointers;
}

ShellOutcome NotStarted(int error) {
  ShellOutcome outcome;
  outcome.startError = error;
  outcome.error = std::strerror(error);
  return outcome;
}

// Starts args[0] (looked up on PATH when searchPath) with args, waits for it to end.
ShellOutcome SpawnAndWait(std::vector<std::string> args, bool searchPath, const ChildSetup& setup) {
  for (const std::string& arg : args) {
    if (arg.find('\0') != std::string::npos) return NotStarted(EINVAL);
  }
  std::vector<char*> argv = Pointers(args);
  std::vector<std::string> envStrings = ChildEnvironment(setup.runLockFd);
  std::vector<char*> envp = Pointers(envStrings);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, setup.cwd.c_str());
  // The same number again clears close-on-exec in the child only.
  if (setup.runLockFd >= 0) {
    posix_spawn_file_actions_adddup2(&actions, setup.runLockFd, setup.runLockFd);
  }

  InterruptsWhileWaiting interrupts;
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setsigdefault(&attributes, &interrupts.ChildDefaults());
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);

  gInterrupted = 0;
  pid_t pid = -1;
  int error = searchPath
                  ? posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), envp.data())
                  : posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), envp.data());
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) return NotStarted(error);

  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) {
      ShellOutcome outcome = NotStarted(errno);
      outcome.started = true;  // it ran; how it ended is unknown
      outcome.errorLevel = 1;
      return outcome;
    }
  }
  if (setup.terminal != nullptr) RestoreTerminalModes(*setup.terminal);
  ShellOutcome outcome;
  outcome.started = true;
  outcome.errorLevel = ErrorLevelFromWaitStatus(status);
  outcome.interrupted = gInterrupted != 0 && WIFSIGNALED(status) && WTERMSIG(status) == SIGINT;
  return outcome;
}

}  // namespace

int ErrorLevelFromWaitStatus(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return 1;
}

ShellOutcome RunShellCommand(const std::string& command, const ChildSetup& setup) {
  return SpawnAndWait({"/bin/sh", "-c", command}, false, setup);
}

ShellOutcome RunCommandLine(const std::string& line, const ChildSetup& setup) {
  if (std::optional<std::vector<std::string>> words = PlainCommandWords(line)) {
    ShellOutcome outcome = SpawnAndWait(std::move(*words), true, setup);
    if (outcome.started) return outcome;
  }
  return RunShellCommand(line, setup);
}

}  // namespace lxcmd

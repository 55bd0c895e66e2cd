// Starts the programs of batch lines and of items: a plain command line directly, anything else
// through /bin/sh -c, in a given folder, on the inherited terminal; turns how it ended into an
// error level and puts the terminal's modes back afterwards.
#include "lxcmd/shell_command.h"

#include <signal.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <string_view>
#include <utility>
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

// This process's environment with the run lock variable set to fd, or taken out: the
// entries themselves are this process's own, only the lock variable's is made here.
struct ChildEnvironment {
  explicit ChildEnvironment(int runLockFd) {
    const std::string_view prefix = kRunLockVariable;
    std::size_t count = 0;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) ++count;
    pointers.reserve(count + 2);
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
      // The first byte already tells most entries from the lock variable.
      const bool lockEntry = (*entry)[0] == prefix[0] &&
                             std::strncmp(*entry, prefix.data(), prefix.size()) == 0 &&
                             (*entry)[prefix.size()] == '=';
      if (!lockEntry) pointers.push_back(*entry);
    }
    if (runLockFd >= 0) {
      lockEntry = std::string(prefix) + "=" + std::to_string(runLockFd);
      pointers.push_back(lockEntry.data());
    }
    pointers.push_back(nullptr);
  }
  std::string lockEntry;
  std::vector<char*> pointers;  // ends with a null pointer
};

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

// Owns a spawn attribute and a list of file actions for one start.
struct SpawnParts {
  SpawnParts() {
    posix_spawnattr_init(&attributes);
    posix_spawn_file_actions_init(&actions);
  }
  ~SpawnParts() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
  }
  SpawnParts(const SpawnParts&) = delete;
  SpawnParts& operator=(const SpawnParts&) = delete;

  posix_spawnattr_t attributes{};
  posix_spawn_file_actions_t actions{};
};

// Starts args[0] (looked up on PATH as the shell does when searchPath) in setup's folder.
// Nothing of lxcmd runs in the child: SIGINT is blocked here while the child is made, the child
// gets the signal mask lxcmd had before, exec's own rule puts the caught SIGINT back at its
// default, and `defaults` names the signals the child gets at their default although lxcmd
// ignores them now. Returns the pid, or -1 with the reason in error.
pid_t StartChild(std::vector<char*>& argv, char* const* envp, bool searchPath,
                 const ChildSetup& setup, const sigset_t& defaults, int& error) {
  SpawnParts parts;
  int failed = posix_spawn_file_actions_addchdir_np(&parts.actions, setup.cwd.c_str());
  // A descriptor duplicated onto itself loses close-on-exec in the child only.
  if (failed == 0 && setup.runLockFd >= 0) {
    failed = posix_spawn_file_actions_adddup2(&parts.actions, setup.runLockFd, setup.runLockFd);
  }
  sigset_t caught;
  sigset_t old;
  sigemptyset(&caught);
  sigaddset(&caught, SIGINT);
  sigprocmask(SIG_BLOCK, &caught, &old);
  if (failed == 0) {
    failed =
        posix_spawnattr_setflags(&parts.attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  }
  if (failed == 0) failed = posix_spawnattr_setsigmask(&parts.attributes, &old);
  if (failed == 0) failed = posix_spawnattr_setsigdefault(&parts.attributes, &defaults);
  pid_t pid = -1;
  if (failed == 0) {
    failed = searchPath
                 ? posix_spawnp(&pid, argv[0], &parts.actions, &parts.attributes, argv.data(), envp)
                 : posix_spawn(&pid, argv[0], &parts.actions, &parts.attributes, argv.data(), envp);
  }
  sigprocmask(SIG_SETMASK, &old, nullptr);
  if (failed != 0) {
    error = failed;
    return -1;
  }
  return pid;
}

// Starts args[0] (looked up on PATH when searchPath) with args, waits for it to end.
ShellOutcome SpawnAndWait(std::vector<std::string> args, bool searchPath, const ChildSetup& setup) {
  for (const std::string& arg : args) {
    if (arg.find('\0') != std::string::npos) return NotStarted(EINVAL);
  }
  std::vector<char*> argv = Pointers(args);
  ChildEnvironment environment(setup.runLockFd);

  InterruptsWhileWaiting interrupts;
  gInterrupted = 0;
  int error = 0;
  const pid_t pid = StartChild(argv, environment.pointers.data(), searchPath, setup,
                               interrupts.ChildDefaults(), error);
  if (pid < 0) return NotStarted(error);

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

bool StartsLumvex(std::string_view line) {
  const std::size_t first = line.find_first_not_of(" \t");
  if (first == std::string_view::npos) return false;
  std::string name;
  for (const char c : line.substr(first, line.find_first_of(" \t", first) - first)) {
    if (c != '\'' && c != '"') name.push_back(c);
  }
  const std::size_t slash = name.rfind('/');
  return std::string_view(name).substr(slash == std::string::npos ? 0 : slash + 1) == "lumvex";
}

ShellOutcome RunCommandLine(const std::string& line, const ChildSetup& setup) {
  ChildSetup forLine = setup;
  if (!StartsLumvex(line)) forLine.runLockFd = -1;
  if (std::optional<std::vector<std::string>> words = PlainCommandWords(line)) {
    ShellOutcome outcome = SpawnAndWait(std::move(*words), true, forLine);
    if (outcome.started) return outcome;
  }
  return RunShellCommand(line, forLine);
}

}  // namespace lxcmd

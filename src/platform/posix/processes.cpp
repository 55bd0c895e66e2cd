// Programs started through posix_spawn and waited for with waitpid: the signals lxcmd catches
// are blocked while the child is made, and the child gets the old mask and their defaults by
// exec's own rule, so nothing of this process runs in the child.
#include "platform/processes.h"

#include <signal.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>

#include "platform/posix/run_lock_posix.h"

extern char** environ;

namespace lumvex {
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
// Signals this process was started with ignored stay ignored, for the program too.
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
    const std::string_view prefix = kRunLockFdVariable;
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

// Starts argv[0] in start's folder. SIGINT is blocked here while the child is made, the child
// gets the signal mask this process had before, exec's own rule puts the caught SIGINT back at
// its default, and `defaults` names the signals the child gets at their default although they
// are ignored here now. Returns the pid, or -1 with the reason in error.
pid_t StartChild(std::vector<char*>& argv, char* const* envp, const ProgramStart& start,
                 const sigset_t& defaults, int& error) {
  SpawnParts parts;
  int failed = posix_spawn_file_actions_addchdir_np(&parts.actions, start.folder.c_str());
  // A descriptor duplicated onto itself loses close-on-exec in the child only.
  if (failed == 0 && start.runLockFd >= 0) {
    failed = posix_spawn_file_actions_adddup2(&parts.actions, start.runLockFd, start.runLockFd);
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
    failed = start.searchPath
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

}  // namespace

std::vector<std::string> ShellCommandArguments(const std::string& commandLine) {
  return {"/bin/sh", "-c", commandLine};
}

ProgramOutcome RunAndWait(const ProgramStart& start) {
  ProgramOutcome outcome;
  std::vector<std::string> args = start.args;
  std::vector<char*> argv;
  argv.reserve(args.size() + 1);
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  ChildEnvironment environment(start.runLockFd);

  InterruptsWhileWaiting interrupts;
  gInterrupted = 0;
  const pid_t pid = StartChild(argv, environment.pointers.data(), start, interrupts.ChildDefaults(),
                               outcome.error);
  if (pid < 0) return outcome;

  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) {
      outcome.end = ProgramEnd::kLost;
      outcome.error = errno;
      return outcome;
    }
  }
  outcome.interruptNoted = gInterrupted != 0;
  if (WIFSIGNALED(status)) {
    outcome.end = ProgramEnd::kKilled;
    outcome.code = WTERMSIG(status);
  } else {
    // Without WUNTRACED or WCONTINUED the wait reports no other kind of end; were one to come,
    // it counts as a failure.
    outcome.end = ProgramEnd::kExited;
    outcome.code = WIFEXITED(status) ? WEXITSTATUS(status) : 1;
  }
  return outcome;
}

void KeepChildrenWaitable() {
  signal(SIGCHLD, SIG_DFL);
}

void IgnoreSuspendFromHereOn() {
  // An ignored signal stays ignored across exec, so lumvex and the item's command inherit it.
  ::signal(SIGTSTP, SIG_IGN);
}

void EndAsKilledBy(int signal) {
  ::signal(signal, SIG_DFL);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  sigprocmask(SIG_UNBLOCK, &only, nullptr);
  raise(signal);
  _exit(128 + signal);
}

}  // namespace lumvex

// Starts the programs of batch lines and of items: a plain command line directly, anything else
// through /bin/sh -c, in a given folder, on the inherited terminal; turns how it ended into an
// error level and puts the terminal's modes back afterwards.
#include "lxcmd/shell_command.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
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

const char* gOwnName = nullptr;
OwnProgramMain gOwnMain = nullptr;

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

// The files a program name may stand for, in the order the shell tries them: the name itself
// when it holds a slash, otherwise the name in each folder of PATH (an empty entry is the
// current folder). They are kept one after the other, each ended by a NUL, in one text.
struct ProgramCandidates {
  ProgramCandidates(const std::string& name, bool searchPath) {
    if (!searchPath || name.find('/') != std::string::npos) {
      texts.assign(name.c_str(), name.size() + 1);
    } else {
      const char* path = std::getenv("PATH");
      const std::string_view folders = path != nullptr ? path : "/bin:/usr/bin";
      texts.reserve(folders.size() + 1 + (name.size() + 2) * (1 + CountOf(folders, ':')));
      size_t start = 0;
      for (;;) {
        const size_t end = std::min(folders.find(':', start), folders.size());
        const std::string_view folder = folders.substr(start, end - start);
        if (!folder.empty()) {
          texts.append(folder);
          texts.push_back('/');
        }
        texts.append(name);
        texts.push_back('\0');
        if (end == folders.size()) break;
        start = end + 1;
      }
    }
    // The text is not touched again, so the pointers into it stay good.
    for (size_t at = 0; at < texts.size(); at += std::strlen(texts.data() + at) + 1) {
      pointers.push_back(texts.data() + at);
    }
  }
  static size_t CountOf(std::string_view text, char c) {
    return static_cast<size_t>(std::count(text.begin(), text.end(), c));
  }
  std::string texts;
  std::vector<char*> pointers;
};

// What the child needs between vfork and exec, all prepared beforehand: the child shares this
// process's memory and may only make system calls.
struct ChildPlan {
  const std::vector<char*>* candidates = nullptr;
  char* const* argv = nullptr;
  char* const* envp = nullptr;
  const char* cwd = nullptr;
  int runLockFd = -1;
  const sigset_t* defaults = nullptr;  // signals the program gets back at their default
  const sigset_t* mask = nullptr;      // the signal mask the program starts with
  volatile int* startError = nullptr;  // set when no candidate could be started
};

bool TryNextCandidate(int error) {
  return error == ENOENT || error == ENOTDIR || error == EACCES || error == ESTALE ||
         error == ENODEV || error == ETIMEDOUT;
}

// In the child: SIGINT and SIGQUIT back at their default, as an exec gives a handled signal.
void DefaultInterrupts(const ChildPlan& plan) noexcept {
  struct sigaction byDefault {};
  byDefault.sa_handler = SIG_DFL;
  sigemptyset(&byDefault.sa_mask);
  for (int signal : {SIGINT, SIGQUIT}) {
    if (sigismember(plan.defaults, signal) == 1) sigaction(signal, &byDefault, nullptr);
  }
}

[[noreturn]] __attribute__((noinline)) void StartInChild(const ChildPlan& plan) noexcept {
  DefaultInterrupts(plan);
  if (chdir(plan.cwd) != 0) {
    *plan.startError = errno;
    _exit(127);
  }
  // Clears close-on-exec in the child only.
  if (plan.runLockFd >= 0 && fcntl(plan.runLockFd, F_SETFD, 0) != 0) {
    *plan.startError = errno;
    _exit(127);
  }
  sigprocmask(SIG_SETMASK, plan.mask, nullptr);
  int error = ENOENT;
  bool denied = false;
  for (char* candidate : *plan.candidates) {
    execve(candidate, plan.argv, plan.envp);
    error = errno;
    if (error == EACCES) denied = true;
    if (!TryNextCandidate(error)) break;
  }
  *plan.startError = denied && TryNextCandidate(error) ? EACCES : error;
  _exit(127);
}

// Runs start (which makes the child) with every signal blocked, so that no handler of lxcmd
// runs in the child before it has put them back; the child restores the mask it is given.
// errno is kept from start for the caller.
template <typename Start>
pid_t WithSignalsBlocked(const ChildPlan& plan, Start start) {
  sigset_t all;
  sigset_t old;
  sigfillset(&all);
  sigprocmask(SIG_BLOCK, &all, &old);
  ChildPlan withMask = plan;
  withMask.mask = &old;
  const pid_t pid = start(withMask);
  const int startErrno = errno;
  sigprocmask(SIG_SETMASK, &old, nullptr);
  errno = startErrno;
  return pid;
}

// Starts the child with vfork: the parent sleeps until the child has called exec (or given
// up), so no copy of the address space is made. Signals stay blocked until the child has put
// its handlers back to the default, so no handler of lxcmd runs in it. Returns the pid, or -1
// with the reason in error.
pid_t StartChild(const ChildPlan& plan, int& error) {
  *plan.startError = 0;
  const pid_t pid = WithSignalsBlocked(plan, [](const ChildPlan& withMask) {
    const pid_t child = vfork();
    if (child == 0) StartInChild(withMask);
    return child;
  });
  const int forkError = errno;
  if (pid < 0) {
    error = forkError;
    return -1;
  }
  if (*plan.startError != 0) {
    error = *plan.startError;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return -1;
  }
  return pid;
}

// True when `file` (as stat gave it) is this process's own executable file.
bool IsThisExecutable(const struct stat& file) {
  static const std::optional<std::pair<dev_t, ino_t>> self =
      []() -> std::optional<std::pair<dev_t, ino_t>> {
    struct stat own {};
    if (stat("/proc/self/exe", &own) != 0) return std::nullopt;
    return std::pair{own.st_dev, own.st_ino};
  }();
  return self && file.st_dev == self->first && file.st_ino == self->second;
}

std::string_view BaseName(std::string_view path) {
  const size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// The carried program's entry when args names it and PATH leads to this very file.
OwnProgramMain OwnProgramFor(const std::vector<std::string>& args,
                             const std::vector<char*>& candidates) {
  if (gOwnMain == nullptr || BaseName(args[0]) != gOwnName) return nullptr;
  struct stat file {};
  return FirstRunnableCandidate(candidates, &file) != nullptr && IsThisExecutable(file) ? gOwnMain
                                                                                        : nullptr;
}

// The forked copy's side: made to look like a fresh start of the program, then run to its end.
// Nothing returns from here into the interpreter's code.
[[noreturn]] void RunOwnProgram(const ChildPlan& plan, OwnProgramMain main, int argc) noexcept {
  DefaultInterrupts(plan);
  if (chdir(plan.cwd) != 0) _exit(127);
  environ = const_cast<char**>(plan.envp);
  char name[16] = {};
  const std::string_view base = BaseName(plan.argv[0]);
  base.copy(name, sizeof name - 1);
  prctl(PR_SET_NAME, name, 0, 0, 0);
  sigprocmask(SIG_SETMASK, plan.mask, nullptr);
  // An exception the program lets out ends it as it would end a fresh start (this function is
  // noexcept), never in the interpreter's handlers.
  std::exit(main(argc, const_cast<char**>(plan.argv)));
}

pid_t StartOwnProgram(const ChildPlan& plan, OwnProgramMain main, int argc, int& error) {
  // Output still buffered here would otherwise go out twice.
  std::fflush(nullptr);
  const pid_t pid = WithSignalsBlocked(plan, [&](const ChildPlan& withMask) {
    const pid_t child = fork();
    if (child == 0) RunOwnProgram(withMask, main, argc);
    return child;
  });
  error = errno;
  return pid;
}

// Starts args[0] (looked up on PATH when searchPath) with args, waits for it to end.
ShellOutcome SpawnAndWait(std::vector<std::string> args, bool searchPath, const ChildSetup& setup) {
  for (const std::string& arg : args) {
    if (arg.find('\0') != std::string::npos) return NotStarted(EINVAL);
  }
  ProgramCandidates candidates(args[0], searchPath);
  std::vector<char*> argv = Pointers(args);
  ChildEnvironment environment(setup.runLockFd);

  InterruptsWhileWaiting interrupts;
  volatile int startError = 0;
  ChildPlan plan;
  plan.candidates = &candidates.pointers;
  plan.argv = argv.data();
  plan.envp = environment.pointers.data();
  plan.cwd = setup.cwd.c_str();
  plan.runLockFd = setup.runLockFd;
  plan.defaults = &interrupts.ChildDefaults();
  plan.startError = &startError;

  gInterrupted = 0;
  int error = 0;
  // The carried program runs in a copy only where a fresh start would get the run lock too.
  const OwnProgramMain own =
      searchPath && setup.runLockFd >= 0 ? OwnProgramFor(args, candidates.pointers) : nullptr;
  const pid_t pid = own != nullptr
                        ? StartOwnProgram(plan, own, static_cast<int>(args.size()), error)
                        : StartChild(plan, error);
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

void CarryOwnProgram(const char* name, OwnProgramMain main) {
  gOwnName = name;
  gOwnMain = main;
}

const char* FirstRunnableCandidate(const std::vector<char*>& candidates, struct stat* found) {
  for (const char* candidate : candidates) {
    struct stat file {};
    if (stat(candidate, &file) != 0) {
      if (TryNextCandidate(errno)) continue;
      return nullptr;
    }
    if (S_ISREG(file.st_mode) && access(candidate, X_OK) == 0) {
      if (found != nullptr) *found = file;
      return candidate;
    }
  }
  return nullptr;
}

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

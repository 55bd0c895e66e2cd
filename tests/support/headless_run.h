// Runs a real program with no terminal at all, in the background: stdin from /dev/null, stdout
// and stderr into files, in its own session, so that several can run side by side and a test
// can kill it or anything it left running.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/pty_terminal.h"

namespace lumvex::e2e {

class HeadlessRun {
 public:
  HeadlessRun() = default;
  ~HeadlessRun() { Stop(); }
  HeadlessRun(const HeadlessRun&) = delete;
  HeadlessRun& operator=(const HeadlessRun&) = delete;

  // Starts options.program (a path) in options.workingDirectory; its output goes to files
  // named after tag in outputs (a folder of the test's own, not the run folder).
  bool Start(const LaunchOptions& options, const std::filesystem::path& outputs,
             const std::string& tag) {
    outPath_ = outputs / (tag + ".out");
    errPath_ = outputs / (tag + ".err");
    std::vector<std::string> envStrings = EnvironmentStrings(EnvironmentOf(options.env));
    std::vector<char*> envp = NullTerminated(envStrings);
    std::vector<std::string> argStrings{options.program};
    argStrings.insert(argStrings.end(), options.args.begin(), options.args.end());
    std::vector<char*> argv = NullTerminated(argStrings);
    const std::string directory = options.workingDirectory.string();
    const std::string out = outPath_.string();
    const std::string err = errPath_.string();
    pid_ = fork();
    if (pid_ < 0) return false;
    if (pid_ == 0) {
      setsid();
      const int in = open("/dev/null", O_RDONLY);
      const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (in < 0 || o < 0 || e < 0) _exit(126);
      dup2(in, 0);
      dup2(o, 1);
      dup2(e, 2);
      sigset_t none;
      sigemptyset(&none);
      sigprocmask(SIG_SETMASK, &none, nullptr);
      for (int s = 1; s < NSIG; ++s) {
        if (s != SIGKILL && s != SIGSTOP) signal(s, SIG_DFL);
      }
      if (!directory.empty() && chdir(directory.c_str()) != 0) _exit(126);
      execve(options.program.c_str(), argv.data(), envp.data());
      _exit(127);
    }
    return true;
  }

  pid_t Pid() const { return pid_; }

  // The wait status once it ended, or nullopt at the timeout (a failure guard only).
  std::optional<int> Wait(std::chrono::milliseconds timeout = std::chrono::seconds{60}) {
    if (status_) return status_;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (pid_ > 0) {
      int status = 0;
      const pid_t got = waitpid(pid_, &status, WNOHANG);
      if (got == pid_) {
        status_ = status;
        break;
      }
      if (got < 0 || std::chrono::steady_clock::now() >= deadline) break;
      std::this_thread::sleep_for(std::chrono::milliseconds{5});
    }
    return status_;
  }
  bool Ended() { return Wait(std::chrono::milliseconds{0}).has_value(); }

  // Exit status when it exited, -1 otherwise (a signal, still running).
  int ExitCode() {
    std::optional<int> status = Wait();
    return status && WIFEXITED(*status) ? WEXITSTATUS(*status) : -1;
  }
  // The exit status, or 128 plus the signal for a program a signal ended: as a shell sees it.
  int ShellStatus() {
    std::optional<int> status = Wait();
    if (!status) return -1;
    return WIFEXITED(*status) ? WEXITSTATUS(*status) : 128 + WTERMSIG(*status);
  }

  std::string Out() const { return Slurp(outPath_); }
  std::string Err() const { return Slurp(errPath_); }

  // Kills its whole session (what it left running included) and reaps it.
  void Stop() {
    if (pid_ <= 0) return;
    kill(-pid_, SIGKILL);
    if (!status_) {
      kill(pid_, SIGKILL);
      int status = 0;
      if (waitpid(pid_, &status, 0) == pid_) status_ = status;
    }
    pid_ = -1;
  }

 private:
  static std::string Slurp(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
  }

  pid_t pid_ = -1;
  std::optional<int> status_;
  std::filesystem::path outPath_;
  std::filesystem::path errPath_;
};

}  // namespace lumvex::e2e

// Job control, stalled output and hang-ups against the real binary: a stop (SIGTSTP) gives the
// terminal back before the process stops and SIGCONT brings the same picture back; a terminal
// that stops reading, or whose input ends, does not hold the program.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "reliability/reliability_support.h"
#include "support/processes.h"

namespace lumvex::reliability {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr const char* kJobShellVariable = "LUMVEX_TEST_JOB_SHELL";
// Set, the stand-in shell starts its job with SIGTSTP ignored, as a start-up file's line does.
constexpr const char* kIgnoreStopVariable = "LUMVEX_TEST_JOB_IGNORES_TSTP";
// The system's account of no privileges, for a run under su by a user other than root.
constexpr uid_t kNobody = 65534;

// When this test program is started with LUMVEX_TEST_JOB_SHELL naming a file, it stands in for
// a shell with job control instead of running tests: it starts the program its arguments name
// as a foreground job in a process group of its own (so a stop really stops it, as it does
// under a shell), writes the job's process id to that file and ends with the job's status.
int RunJobShell(const char* pidFile) {
  std::ifstream cmdline("/proc/self/cmdline", std::ios::binary);
  const std::string all((std::istreambuf_iterator<char>(cmdline)),
                        std::istreambuf_iterator<char>());
  std::vector<std::string> args;
  for (size_t start = 0; start < all.size();) {
    const size_t end = all.find('\0', start);
    args.push_back(all.substr(start, end - start));
    start = end == std::string::npos ? all.size() : end + 1;
  }
  if (args.size() < 2) return 120;
  args.erase(args.begin());
  std::vector<char*> argv = e2e::NullTerminated(args);
  const std::string file = pidFile;
  ::unsetenv(kJobShellVariable);
  const bool ignoreStop = std::getenv(kIgnoreStopVariable) != nullptr;
  ::unsetenv(kIgnoreStopVariable);

  const pid_t job = ::fork();
  if (job < 0) return 121;
  if (job == 0) {
    ::setpgid(0, 0);
    ::signal(SIGTTOU, SIG_IGN);  // a group not yet in the foreground takes the terminal
    ::tcsetpgrp(STDIN_FILENO, ::getpgrp());
    ::signal(SIGTTOU, SIG_DFL);
    if (ignoreStop) ::signal(SIGTSTP, SIG_IGN);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::setpgid(job, job);
  {
    std::ofstream out(file + ".part");
    out << job << "\n";
  }
  std::filesystem::rename(file + ".part", file);
  int status = 0;
  while (::waitpid(job, &status, 0) < 0) {
    if (errno != EINTR) return 122;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

[[maybe_unused]] const bool kIsJobShell = [] {
  if (const char* file = std::getenv(kJobShellVariable)) ::_exit(RunJobShell(file));
  return false;
}();

// The state letter of a process in /proc ('T' stopped, 'S' sleeping, ...); 0 once it is gone.
char StateOf(pid_t pid) {
  const std::optional<testing::ProcessStat> process = testing::ProcessStatOf(pid);
  return process ? process->state : 0;
}

const std::string& FirstFileWith(const char* priority) {
  static std::map<std::string, std::string> texts;
  std::string& text = texts[priority];
  if (text.empty()) {
    text = FirstFileText("06-14-2024", 11854, 36000, 14400,
                         {{"Backup", priority, "N"}, {"Mail", "M", "N"}});
  }
  return text;
}

const std::string& Commands() {
  static const std::string text = SecondDataFile({"echo backup", "echo mail"});
  return text;
}

// The program as a job under the stand-in shell on a pty.
class Job {
 public:
  ~Job() {
    if (pid_ > 0 && StateOf(pid_) != 0) {
      ::kill(pid_, SIGKILL);
      ::kill(pid_, SIGCONT);
    }
  }

  bool Start(const TempFolder& folder, const std::vector<std::string>& args,
             bool ignoreStop = false) {
    const std::string pidFile = (scratch_.Path() / "job.pid").string();
    std::vector<std::string> all{LUMVEX_BINARY};
    all.insert(all.end(), args.begin(), args.end());
    LaunchOptions options(std::filesystem::read_symlink("/proc/self/exe").string(), all);
    options.workingDirectory = folder.Path();
    options.SetEnv(kJobShellVariable, pidFile);
    if (ignoreStop) options.SetEnv(kIgnoreStopVariable, "1");
    if (!term.Start(options)) return false;
    const auto end = Clock::now() + 10s;
    while (Clock::now() < end) {
      std::ifstream in(pidFile);
      if (in >> pid_) return true;
      term.Pump(10ms);
    }
    return false;
  }

  pid_t Pid() const { return pid_; }

  // Reads the terminal until the job is in `state`; false at the guard's end.
  bool WaitForState(char state, std::chrono::milliseconds guard = 5s) {
    return term.WaitFor([&] { return StateOf(pid_) == state; }, guard);
  }

  PtyTerminal term;

 private:
  TempFolder scratch_;
  pid_t pid_ = -1;
};

enum class Where { kEditor, kCountdown, kHighNotice };

struct StopCase {
  const char* name;
  Where where;
  friend void PrintTo(const StopCase& c, std::ostream* os) { *os << c.name; }
};

class StopAndContinue : public ::testing::TestWithParam<StopCase> {};

TEST_P(StopAndContinue, GivesTheTerminalBackAndBringsThePictureBack) {
  // Given the editor with a field edited, a countdown, or the high-priority notice, a SIGTSTP
  // from outside should leave the terminal as the user had it (cooked modes with echo, cursor
  // shown, normal screen) while the job is stopped, and SIGCONT should bring back raw mode, the
  // alternate screen and exactly the picture from before; the mode then goes on as usual.
  const StopCase& c = GetParam();
  TempFolder folder;
  ASSERT_TRUE(folder.Write(kFile1, FirstFileWith(c.where == Where::kHighNotice ? "H" : "L")));
  ASSERT_TRUE(folder.Write(kFile2, Commands()));
  Job job;
  ASSERT_TRUE(job.Start(folder, {c.where == Where::kEditor ? "/S" : "/1"})) << job.term.Error();
  PtyTerminal& term = job.term;
  switch (c.where) {
    case Where::kEditor:
      ASSERT_TRUE(term.WaitForText(3, 50, "mins.")) << term.ScreenDump();
      ASSERT_TRUE(term.SendKeys("\t\tZ"));
      ASSERT_TRUE(term.WaitForText(5, 4, "BackupZ")) << term.ScreenDump();
      break;
    case Where::kCountdown:
      ASSERT_TRUE(term.WaitForTextAnywhere("(Press any key within 10 seconds to cancel.)"));
      break;
    case Where::kHighNotice:
      ASSERT_TRUE(term.WaitForTextAnywhere("(High Priority! Item will run in 3 seconds.)"));
      break;
  }
  term.WaitFor([] { return false; }, 200ms);
  const Picture before = Capture(term);
  ASSERT_TRUE(term.AltScreen());

  ASSERT_EQ(0, ::kill(job.Pid(), SIGTSTP));
  ASSERT_TRUE(job.WaitForState('T')) << "the job did not stop";
  term.WaitFor([] { return false; }, 300ms);
  EXPECT_EQ('T', StateOf(job.Pid()));
  EXPECT_FALSE(term.AltScreen()) << "stopped on the alternate screen";
  EXPECT_TRUE(term.CursorVisible()) << "stopped with the cursor hidden";
  const std::optional<termios> stopped = term.CurrentTermios();
  ASSERT_TRUE(stopped.has_value());
  EXPECT_EQ("", e2e::TermiosDifference(term.TermiosAtStart(), *stopped));
  EXPECT_TRUE(stopped->c_lflag & ICANON);
  EXPECT_TRUE(stopped->c_lflag & ECHO);
  EXPECT_FALSE(folder.Exists(kHandOff)) << "the item was handed off while stopped";

  ASSERT_EQ(0, ::kill(job.Pid(), SIGCONT));
  EXPECT_TRUE(term.WaitFor([&] { return Capture(term) == before && term.AltScreen(); }, 5s))
      << PictureDifference(before, Capture(term)) << term.ScreenDump();
  EXPECT_FALSE(term.CursorVisible());
  const std::optional<termios> resumed = term.CurrentTermios();
  ASSERT_TRUE(resumed.has_value());
  EXPECT_FALSE(resumed->c_lflag & (ICANON | ECHO)) << "raw mode not back";

  switch (c.where) {
    case Where::kEditor:
      ASSERT_TRUE(term.SendKeys("\033"));
      break;
    case Where::kCountdown:
      // A key that comes in the moment the notice is drawn again may count as typed ahead.
      for (int i = 0; i < 5 && !term.WaitForTextAnywhere("Canceled", 1s); ++i) {
        term.SendKeys("x");
      }
      break;
    case Where::kHighNotice:
      break;
  }
  const ExitResult exit = term.WaitForExit(15s);
  EXPECT_TRUE(exit.ExitedWith(0)) << exit.Describe() << term.ScreenDump();
  EXPECT_EQ("", e2e::RestoreProblems(term));
  const std::optional<std::string> after = folder.Read(kFile1);
  ASSERT_TRUE(after.has_value());
  switch (c.where) {
    case Where::kEditor:
      EXPECT_NE(std::string::npos, after->find("\"BackupZ\",\"L\",\"N\"")) << Shown(after);
      break;
    case Where::kCountdown:
      EXPECT_NE(std::string::npos, after->find("\"Backup\",\"L\",\"D\"")) << Shown(after);
      EXPECT_FALSE(folder.Exists(kHandOff));
      break;
    case Where::kHighNotice:
      EXPECT_TRUE(folder.Exists(kHandOff)) << "the wait did not go on after the stop";
      break;
  }
}

INSTANTIATE_TEST_SUITE_P(Moments, StopAndContinue,
                         ::testing::Values(StopCase{"Editor", Where::kEditor},
                                           StopCase{"Countdown", Where::kCountdown},
                                           StopCase{"HighNotice", Where::kHighNotice}),
                         [](const ::testing::TestParamInfo<StopCase>& info) {
                           return std::string(info.param.name);
                         });

TEST(StopWithoutAShell, AStopNobodyCanUndoIsDroppedAndTheRunGoesOn) {
  // Given a process group that no shell watches (the kernel drops a stop there, since nothing
  // could continue it), a SIGTSTP should leave the run going with its picture whole.
  TempFolder folder;
  ASSERT_TRUE(folder.Write(kFile1, FirstFileWith("L")));
  ASSERT_TRUE(folder.Write(kFile2, Commands()));
  PtyTerminal term;
  ASSERT_TRUE(term.Start(e2e::LumvexIn(folder, {"/L"}))) << term.Error();
  ASSERT_TRUE(term.WaitForText(3, 50, " mins.")) << term.ScreenDump();
  term.WaitFor([] { return false; }, 200ms);
  const Picture before = Capture(term);
  ASSERT_TRUE(term.SendSignal(SIGTSTP));
  EXPECT_TRUE(term.WaitFor([&] { return Capture(term) == before && term.AltScreen(); }, 5s));
  term.WaitFor([] { return false; }, 300ms);
  EXPECT_TRUE(term.Running());
  EXPECT_NE('T', StateOf(term.Pid()));
  ASSERT_TRUE(term.SendKeys("q"));
  const ExitResult exit = term.WaitForExit(15s);
  EXPECT_TRUE(exit.ExitedWith(0)) << exit.Describe();
  EXPECT_EQ("", e2e::RestoreProblems(term));
}

struct SuspendKeyCase {
  const char* name;
  bool ignored;  // SIGTSTP ignored from the start
  friend void PrintTo(const SuspendKeyCase& c, std::ostream* os) { *os << c.name; }
};

class SuspendKey : public ::testing::TestWithParam<SuspendKeyCase> {};

TEST_P(SuspendKey, CtrlZInACountdownIsNeverAKey) {
  // Given a low-priority item's countdown, Ctrl+Z should stop the job with the terminal given
  // back and bring the picture back on a continue; where SIGTSTP was ignored from the start it
  // should do nothing at all. Either way it is no key: the countdown goes on, and a key
  // typed afterwards cancels the item.
  const SuspendKeyCase& c = GetParam();
  TempFolder folder;
  ASSERT_TRUE(folder.Write(kFile1, FirstFileWith("L")));
  ASSERT_TRUE(folder.Write(kFile2, Commands()));
  Job job;
  ASSERT_TRUE(job.Start(folder, {"/1"}, c.ignored)) << job.term.Error();
  PtyTerminal& term = job.term;
  ASSERT_TRUE(term.WaitForTextAnywhere("(Press any key within 10 seconds to cancel.)"));
  term.WaitFor([] { return false; }, 200ms);
  const Picture before = Capture(term);

  ASSERT_TRUE(term.SendKeys("\x1a"));
  if (c.ignored) {
    term.WaitFor([] { return false; }, 1s);
    EXPECT_NE('T', StateOf(job.Pid())) << "stopped although SIGTSTP was ignored";
    EXPECT_TRUE(term.AltScreen());
  } else {
    ASSERT_TRUE(job.WaitForState('T')) << "Ctrl+Z did not stop the job" << term.ScreenDump();
    term.WaitFor([] { return false; }, 300ms);
    EXPECT_FALSE(term.AltScreen()) << "stopped on the alternate screen";
    const std::optional<termios> stopped = term.CurrentTermios();
    ASSERT_TRUE(stopped.has_value());
    EXPECT_EQ("", e2e::TermiosDifference(term.TermiosAtStart(), *stopped));
    ASSERT_EQ(0, ::kill(job.Pid(), SIGCONT));
    EXPECT_TRUE(term.WaitFor([&] { return Capture(term) == before && term.AltScreen(); }, 5s))
        << PictureDifference(before, Capture(term)) << term.ScreenDump();
  }
  EXPECT_FALSE(term.WaitForTextAnywhere("Canceled", 300ms)) << "Ctrl+Z counted as a key";
  for (int i = 0; i < 5 && !term.WaitForTextAnywhere("Canceled", 1s); ++i) term.SendKeys("x");
  const ExitResult exit = term.WaitForExit(15s);
  EXPECT_TRUE(exit.ExitedWith(0)) << exit.Describe() << term.ScreenDump();
  EXPECT_EQ("", e2e::RestoreProblems(term));
  const std::optional<std::string> after = folder.Read(kFile1);
  ASSERT_TRUE(after.has_value());
  EXPECT_NE(std::string::npos, after->find("\"Backup\",\"L\",\"D\"")) << Shown(after);
  EXPECT_FALSE(folder.Exists(kHandOff));
}

INSTANTIATE_TEST_SUITE_P(Stops, SuspendKey,
                         ::testing::Values(SuspendKeyCase{"Suspends", false},
                                           SuspendKeyCase{"Ignored", true}),
                         [](const ::testing::TestParamInfo<SuspendKeyCase>& info) {
                           return std::string(info.param.name);
                         });

// Waits for the child to end without reading its terminal.
std::optional<siginfo_t> EndedWithin(pid_t pid, std::chrono::milliseconds guard) {
  const auto end = Clock::now() + guard;
  while (Clock::now() < end) {
    siginfo_t info{};
    if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
        info.si_pid == pid) {
      return info;
    }
    std::this_thread::sleep_for(10ms);
  }
  return std::nullopt;
}

struct StalledCase {
  const char* name;
  const char* arg;
  const char* ready;  // shown once the mode waits
  friend void PrintTo(const StalledCase& c, std::ostream* os) { *os << c.name; }
};

class StalledTerminal : public ::testing::TestWithParam<StalledCase> {};

TEST_P(StalledTerminal, SigtermEndsARunWhoseTerminalStoppedReading) {
  // Given a terminal that stops reading while the program draws (many repaints after size
  // changes, none of them read), SIGTERM should still end the program promptly, the way out
  // included (the editor's line that nothing was saved among it), with the terminal's modes
  // given back.
  const StalledCase& c = GetParam();
  TempFolder folder;
  ASSERT_TRUE(folder.Write(kFile1, FirstFileWith("L")));
  ASSERT_TRUE(folder.Write(kFile2, Commands()));
  PtyTerminal term;
  ASSERT_TRUE(term.Start(e2e::LumvexIn(folder, {c.arg}))) << term.Error();
  ASSERT_TRUE(term.WaitForTextAnywhere(c.ready)) << term.ScreenDump();
  // From here on nothing is read: every repaint piles up until the pty's buffers are full.
  for (int i = 0; i < 1500; ++i) {
    ASSERT_TRUE(term.Resize(i % 2 == 0 ? 24 : 25, 80));
    std::this_thread::sleep_for(1ms);
  }
  ASSERT_EQ(0, ::kill(term.Pid(), SIGTERM));
  // A guard, not a timing: a program held by the terminal never ends at all.
  const std::optional<siginfo_t> ended = EndedWithin(term.Pid(), 5s);
  ASSERT_TRUE(ended.has_value()) << "SIGTERM did not end a program whose terminal stalled";
  EXPECT_EQ(CLD_KILLED, ended->si_code);
  EXPECT_EQ(SIGTERM, ended->si_status);
  const ExitResult exit = term.WaitForExit(15s);
  ASSERT_TRUE(exit.Signalled());
  ASSERT_TRUE(term.TermiosAtExit().has_value());
  EXPECT_EQ("", e2e::TermiosDifference(term.TermiosAtStart(), *term.TermiosAtExit()));
  EXPECT_EQ(FirstFileWith("L"), folder.Read(kFile1));
  EXPECT_FALSE(folder.Exists(kHandOff));
}

INSTANTIATE_TEST_SUITE_P(
    Modes, StalledTerminal,
    ::testing::Values(StalledCase{"List", "/L", " mins."}, StalledCase{"Editor", "/S", "mins."},
                      StalledCase{"Countdown", "/1", "(Press any key within 10 seconds"}),
    [](const ::testing::TestParamInfo<StalledCase>& info) { return std::string(info.param.name); });

// A program on a pty of its own whose master side this test holds and can close (a terminal
// window that goes away).
struct OwnPty {
  pid_t pid = -1;
  int master = -1;
  std::string output;  // what the program wrote, as far as read

  ~OwnPty() {
    if (master >= 0) ::close(master);
    if (pid > 0) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
  }

  // Starts `argv` in `directory` as the leader of a new session whose controlling terminal is
  // the pty, with SIGHUP ignored when `ignoreHangUp`; false when it could not.
  bool Start(const std::vector<std::string>& args, const std::string& directory, bool ignoreHangUp,
             int rows = 25, int cols = 80) {
    master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) return false;
    const std::string slaveName = ::ptsname(master);
    winsize ws{};
    ws.ws_row = static_cast<unsigned short>(rows);
    ws.ws_col = static_cast<unsigned short>(cols);
    ::ioctl(master, TIOCSWINSZ, &ws);
    std::vector<std::string> envStrings = e2e::EnvironmentStrings(e2e::EnvironmentOf({}));
    std::vector<char*> envp = e2e::NullTerminated(envStrings);
    std::vector<std::string> argStrings = args;
    std::vector<char*> argv = e2e::NullTerminated(argStrings);
    pid = ::fork();
    if (pid < 0) return false;
    if (pid == 0) {
      ::setsid();
      const int tty = ::open(slaveName.c_str(), O_RDWR);  // becomes the controlling terminal
      if (tty < 0 || ::chdir(directory.c_str()) != 0) ::_exit(126);
      ::dup2(tty, 0);
      ::dup2(tty, 1);
      ::dup2(tty, 2);
      ::close(master);
      if (ignoreHangUp) ::signal(SIGHUP, SIG_IGN);
      ::execvpe(argv[0], argv.data(), envp.data());
      ::_exit(127);
    }
    return true;
  }

  // Reads what the program writes until `text` has come; false at the guard's end.
  bool ReadUntil(std::string_view text, std::chrono::milliseconds guard = 10s) {
    const auto end = Clock::now() + guard;
    while (output.find(text) == std::string::npos && Clock::now() < end) {
      pollfd p{master, POLLIN, 0};
      if (::poll(&p, 1, 50) > 0) {
        char buf[4096];
        const ssize_t n = ::read(master, buf, sizeof buf);
        if (n > 0) output.append(buf, static_cast<size_t>(n));
      }
    }
    return output.find(text) != std::string::npos;
  }

  // The terminal goes away: its master side is closed.
  void HangUp() {
    ::close(master);
    master = -1;
  }

  // Waits for the program to end; its wait status, or nullopt when it went on.
  std::optional<int> Ended(std::chrono::milliseconds guard) {
    const std::optional<siginfo_t> ended = EndedWithin(pid, guard);
    if (!ended) return std::nullopt;
    int status = 0;
    ::waitpid(pid, &status, 0);
    pid = -1;
    return status;
  }
};

struct HangUpCase {
  const char* name;
  const char* arg;
  friend void PrintTo(const HangUpCase& c, std::ostream* os) { *os << c.name; }
};

class HangUp : public ::testing::TestWithParam<HangUpCase> {};

TEST_P(HangUp, EndOfInputEndsTheModeAsAHangUp) {
  // Given the list or the editor waiting for a key with SIGHUP ignored (as under nohup), the
  // terminal hanging up (its master side closed) should end the mode as the hang-up signal
  // does, instead of leaving it polling for ever; the editor saves nothing.
  const HangUpCase& c = GetParam();
  TempFolder folder;
  ASSERT_TRUE(folder.Write(kFile1, FirstFileWith("L")));
  ASSERT_TRUE(folder.Write(kFile2, Commands()));
  OwnPty pty;
  ASSERT_TRUE(pty.Start({LUMVEX_BINARY, c.arg}, folder.Path().string(), true));
  // Read until the mode has drawn its screen (its cut-off line), then hang up.
  EXPECT_TRUE(pty.ReadUntil("mins.")) << "the mode never drew its screen";
  std::this_thread::sleep_for(200ms);
  pty.HangUp();
  const std::optional<int> status = pty.Ended(10s);
  ASSERT_TRUE(status.has_value()) << "the mode went on waiting for a key after the hang-up";
  ASSERT_TRUE(WIFSIGNALED(*status)) << "exited with " << WEXITSTATUS(*status);
  EXPECT_EQ(SIGHUP, WTERMSIG(*status));
  EXPECT_EQ(FirstFileWith("L"), folder.Read(kFile1));
  EXPECT_EQ(Commands(), folder.Read(kFile2));
  EXPECT_EQ((std::vector<std::string>{kFile1, kFile2}), folder.Names());
}

INSTANTIATE_TEST_SUITE_P(Modes, HangUp,
                         ::testing::Values(HangUpCase{"List", "/L"}, HangUpCase{"Editor", "/S"}),
                         [](const ::testing::TestParamInfo<HangUpCase>& info) {
                           return std::string(info.param.name);
                         });

struct GoneCase {
  const char* name;
  const char* priority;
  const char* notice;  // the text shown while the terminal goes
  bool underSu;        // the chain under su, which keeps SIGHUP from it
  friend void PrintTo(const GoneCase& c, std::ostream* os) { *os << c.name; }
};

class TerminalGone : public ::testing::TestWithParam<GoneCase> {};

TEST_P(TerminalGone, DuringACountdownNothingRuns) {
  // Given the daily chain at a countdown or the high-priority notice, and a terminal that goes
  // away while the hang-up signal does not reach the program (ignored, or kept by su leading
  // the session as `su - user` does), the run should stop there: the item's command never
  // runs and the data files stay as they were.
  const GoneCase& c = GetParam();
  // su's user must reach the folder: under /tmp, whatever private TMPDIR the suite runs with.
  std::optional<TempFolder> holder;
  const char* tmpdir = std::getenv("TMPDIR");
  const std::string savedTmpdir = tmpdir != nullptr ? tmpdir : "";
  if (c.underSu) ::setenv("TMPDIR", "/tmp", 1);
  holder.emplace();
  if (c.underSu && tmpdir != nullptr) ::setenv("TMPDIR", savedTmpdir.c_str(), 1);
  if (c.underSu && tmpdir == nullptr) ::unsetenv("TMPDIR");
  const TempFolder& folder = *holder;
  const std::string first = FirstFileText("06-14-2024", 11854, 36000, 14400,
                                          {{"Note", c.priority, "N"}, {"Mail", "M", "N"}});
  const std::string second = SecondDataFile({"echo ran > ran.txt", "echo ran > ran2.txt"});
  ASSERT_TRUE(folder.Write(kFile1, first));
  ASSERT_TRUE(folder.Write(kFile2, second));
  ASSERT_TRUE(folder.CopyIn(LUMVEX_DIST_DIR "/lx.bat"));
  const std::string bin = std::filesystem::path(LUMVEX_BINARY).parent_path().string();
  std::vector<std::string> args;
  if (c.underSu) {
    // The run folder is the user's own, as the run's trust asks.
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path())) {
      ASSERT_EQ(0, ::chown(entry.path().c_str(), kNobody, kNobody));
    }
    ASSERT_EQ(0, ::chown(folder.Path().c_str(), kNobody, kNobody));
    args = {"su",
            "-s",
            "/bin/sh",
            "-",
            "nobody",
            "-c",
            "cd '" + folder.Path().string() + "' && PATH='" + bin + "':$PATH exec '" +
                std::string(LXCMD_BINARY) + "' lx.bat"};
  } else {
    args = {LXCMD_BINARY, "lx.bat"};
  }
  OwnPty pty;
  // lxcmd finds the program by name on the PATH, as at a login.
  const char* path = std::getenv("PATH");
  ::setenv("PATH", (bin + ":" + (path ? path : "/usr/bin:/bin")).c_str(), 1);
  const bool started = pty.Start(args, folder.Path().string(), !c.underSu);
  ::setenv("PATH", path ? path : "", 1);
  ASSERT_TRUE(started);
  ASSERT_TRUE(pty.ReadUntil(c.notice)) << pty.output.substr(0, 2000);
  const auto shown = Clock::now();
  std::this_thread::sleep_for(300ms);
  pty.HangUp();
  const std::optional<int> status = pty.Ended(20s);
  ASSERT_TRUE(status.has_value()) << "the chain went on after its terminal had gone";
  // su may end before what it started: wait past the countdown's end, by which an item handed
  // off by mistake has run.
  if (c.underSu) std::this_thread::sleep_until(shown + 13s);
  EXPECT_FALSE(folder.Exists("ran.txt")) << "the item ran with nobody there";
  EXPECT_FALSE(folder.Exists("ran2.txt"));
  EXPECT_FALSE(folder.Exists(kHandOff));
  EXPECT_EQ(first, folder.Read(kFile1));
  EXPECT_EQ(second, folder.Read(kFile2));
}

// How a terminal is already gone when a start begins.
enum class Gone {
  kWindowClosed,  // the pty's master side closed (a terminal window or ssh link gone)
  kHungUp,        // the terminal hung up by its session leader (vhangup, as login does)
};

struct GoneAtStartCase {
  const char* name;
  Gone how;
  friend void PrintTo(const GoneAtStartCase& c, std::ostream* os) { *os << c.name; }
};

class GoneAtStart : public ::testing::TestWithParam<GoneAtStartCase> {};

TEST_P(GoneAtStart, AStartOnATerminalThatIsGoneRunsNothing) {
  // Given a start whose terminal went before it began (a later start of a chain whose window
  // closed) and SIGHUP kept from it, the start should end as a hang-up instead of running its
  // items as if it never had a terminal.
  const GoneAtStartCase& c = GetParam();
  TempFolder folder;
  ASSERT_TRUE(folder.Write(kFile1, FirstFileWith("L")));
  ASSERT_TRUE(folder.Write(kFile2, Commands()));
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(0, ::grantpt(master));
  ASSERT_EQ(0, ::unlockpt(master));
  const std::string slaveName = ::ptsname(master);
  const std::string directory = folder.Path().string();
  // The environment of a start within the chain, so the program does not run the launcher.
  std::vector<std::string> envStrings =
      e2e::EnvironmentStrings(e2e::EnvironmentOf(e2e::LumvexIn(folder, {"/1"}).env));
  std::vector<char*> envp = e2e::NullTerminated(envStrings);
  int report[2];
  ASSERT_EQ(0, ::pipe(report));
  // The start outlives its parent: it comes back to this process, which can then learn how it
  // ended.
  ASSERT_EQ(0, ::prctl(PR_SET_CHILD_SUBREAPER, 1UL, 0UL, 0UL, 0UL));
  const pid_t leader = ::fork();
  ASSERT_GE(leader, 0);
  if (leader == 0) {
    // The session leader: takes the pty as its terminal, starts the program's process, ends.
    ::setsid();
    const int tty = ::open(slaveName.c_str(), O_RDWR);
    if (tty < 0) ::_exit(126);
    if (c.how == Gone::kWindowClosed) ::close(master);
    // Taken before the fork: a start scheduled only after the leader has ended must not take
    // its new parent for the leader and wait for ever.
    const pid_t self = ::getpid();
    const pid_t start = ::fork();
    if (start == 0) {
      ::signal(SIGHUP, SIG_IGN);
      ::dup2(tty, 0);
      ::dup2(tty, 1);
      ::dup2(tty, 2);
      ::close(tty);
      ::close(master);
      ::close(report[0]);
      ::close(report[1]);
      // Begins once the leader has gone, and the terminal with it.
      while (::getppid() == self) ::usleep(1000);
      if (::chdir(directory.c_str()) != 0) ::_exit(126);
      const char* argv[] = {LUMVEX_BINARY, "/1", nullptr};
      ::execve(argv[0], const_cast<char* const*>(argv), envp.data());
      ::_exit(127);
    }
    (void)!::write(report[1], &start, sizeof start);
    if (c.how == Gone::kHungUp) {
      ::signal(SIGHUP, SIG_IGN);
      ::vhangup();
    }
    ::_exit(0);
  }
  ::close(report[1]);
  pid_t start = -1;
  const bool reported = ::read(report[0], &start, sizeof start) == sizeof start;
  // The leader has its terminal open by now.
  if (c.how == Gone::kWindowClosed) ::close(master);
  ::close(report[0]);
  ::waitpid(leader, nullptr, 0);
  std::optional<int> status;
  if (reported) {
    const std::optional<siginfo_t> ended = EndedWithin(start, 15s);
    if (!ended) ::kill(start, SIGKILL);
    int wstatus = 0;
    ::waitpid(start, &wstatus, 0);
    if (ended) status = wstatus;
  }
  ::prctl(PR_SET_CHILD_SUBREAPER, 0UL, 0UL, 0UL, 0UL);
  if (c.how != Gone::kWindowClosed) ::close(master);
  ASSERT_TRUE(reported);
  ASSERT_TRUE(status.has_value()) << "the start went on with its terminal gone";
  EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == SIGHUP)
      << "exited with " << WEXITSTATUS(*status);
  EXPECT_FALSE(folder.Exists(kHandOff)) << "the start ran its item on a terminal that was gone";
  EXPECT_EQ(FirstFileWith("L"), folder.Read(kFile1));
}

INSTANTIATE_TEST_SUITE_P(Ways, GoneAtStart,
                         ::testing::Values(GoneAtStartCase{"WindowClosed", Gone::kWindowClosed},
                                           GoneAtStartCase{"HungUp", Gone::kHungUp}),
                         [](const ::testing::TestParamInfo<GoneAtStartCase>& info) {
                           return std::string(info.param.name);
                         });

INSTANTIATE_TEST_SUITE_P(
    Waits, TerminalGone,
    ::testing::Values(
        GoneCase{"Countdown", "L", "(Press any key within 10 seconds to cancel.)", false},
        GoneCase{"HighNotice", "H", "(High Priority! Item will run in 3 seconds.)", false},
        GoneCase{"CountdownUnderSu", "L", "(Press any key within 10 seconds to cancel.)", true}),
    [](const ::testing::TestParamInfo<GoneCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace lumvex::reliability

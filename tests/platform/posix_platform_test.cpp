// Tests of the POSIX platform in a child process on a pseudo-terminal of its own (or on pipes):
// lazy set-up, the terminal given back on every way out, keys, signals, resizes, no terminal.
#include "platform/posix/posix_platform.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>

#include "platform/file_steps.h"
#include "store/pair_save.h"

namespace lumvex {
namespace {

using Clock = std::chrono::steady_clock;

// A failure guard only; every step of a healthy run takes a small part of it.
constexpr auto kGuard = std::chrono::seconds(10);

// Exit codes the child uses to say what went wrong on its side.
constexpr int kChildFailed = 90;

// Runs a platform the way the program's entry does: a stop request ends with 128 + signal.
int RunPlatform(const std::function<int(PosixPlatform&)>& body) {
  PosixPlatform platform;
  try {
    return body(platform);
  } catch (const StopRequest& stop) {
    return 128 + stop.signal;
  }
}

class PtyChild {
 public:
  // Starts `body` in a child whose standard input, output and error are a new 80x25 terminal.
  explicit PtyChild(const std::function<int(PosixPlatform&)>& body,
                    const char* locale = "C.UTF-8") {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) return;
    const std::string slaveName = ::ptsname(master_);
    winsize ws{};
    ws.ws_row = 25;
    ws.ws_col = 80;
    ::ioctl(master_, TIOCSWINSZ, &ws);
    slave_ = ::open(slaveName.c_str(), O_RDWR | O_NOCTTY);
    if (slave_ < 0 || ::tcgetattr(slave_, &atStart_) != 0) return;
    int report[2];
    if (::pipe(report) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(report[0]);
      ::setsid();
      const int tty = ::open(slaveName.c_str(), O_RDWR);  // becomes the controlling terminal
      ::dup2(tty, 0);
      ::dup2(tty, 1);
      ::dup2(tty, 2);
      ::dup2(report[1], 3);
      ::setenv("TERM", "xterm", 1);
      ::setenv("LANG", locale, 1);
      ::unsetenv("LC_ALL");
      ::unsetenv("LC_CTYPE");
      ::_exit(RunPlatform(body));
    }
    ::close(report[1]);
    report_ = report[0];
  }

  ~PtyChild() {
    if (pid_ > 0 && !exited_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    for (int fd : {master_, slave_, report_}) {
      if (fd >= 0) ::close(fd);
    }
  }

  bool Started() const { return pid_ > 0; }
  // No pseudo-terminal could be had here (a sandbox without /dev/pts).
  bool NoPty() const { return master_ < 0; }

  // Reads the terminal until `text` has appeared after position `from` of the output.
  bool WaitForOutput(std::string_view text, size_t from = 0) {
    const auto end = Clock::now() + kGuard;
    while (output_.find(text, from) == std::string::npos) {
      if (Clock::now() > end || !Pump(50)) return false;
    }
    return true;
  }

  void Send(std::string_view bytes) {
    ASSERT_EQ(::write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  void Signal(int signo) { ::kill(pid_, signo); }
  void Resize(int rows, int cols) {
    winsize ws{};
    ws.ws_row = static_cast<unsigned short>(rows);
    ws.ws_col = static_cast<unsigned short>(cols);
    ::ioctl(master_, TIOCSWINSZ, &ws);
  }

  // Waits for the child to end, reading the terminal to its last byte; -1 on timeout.
  int Finish() {
    const auto end = Clock::now() + kGuard;
    int status = 0;
    while (Clock::now() < end) {
      Pump(20);
      const pid_t done = ::waitpid(pid_, &status, WNOHANG);
      if (done == pid_) {
        exited_ = true;
        while (Pump(20)) {
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
      }
    }
    return -1;
  }

  // What the child wrote on descriptor 3, once it has ended.
  std::string Report() {
    std::string all;
    char buf[256];
    ssize_t n;
    while ((n = ::read(report_, buf, sizeof buf)) > 0) all.append(buf, static_cast<size_t>(n));
    return all;
  }

  const std::string& Output() const { return output_; }
  termios AtStart() const { return atStart_; }
  termios Now() const {
    termios t{};
    ::tcgetattr(slave_, &t);
    return t;
  }

 private:
  bool Pump(int timeoutMs) {
    pollfd p{master_, POLLIN, 0};
    if (::poll(&p, 1, timeoutMs) <= 0 || !(p.revents & POLLIN)) return false;
    char buf[4096];
    const ssize_t n = ::read(master_, buf, sizeof buf);
    if (n <= 0) return false;
    output_.append(buf, static_cast<size_t>(n));
    return true;
  }

  int master_ = -1;
  int slave_ = -1;
  int report_ = -1;
  pid_t pid_ = -1;
  bool exited_ = false;
  termios atStart_{};
  std::string output_;
};

void ExpectSameSettings(const termios& a, const termios& b) {
  EXPECT_EQ(a.c_iflag, b.c_iflag);
  EXPECT_EQ(a.c_oflag, b.c_oflag);
  EXPECT_EQ(a.c_lflag, b.c_lflag);
  EXPECT_EQ(a.c_cc[VMIN], b.c_cc[VMIN]);
  EXPECT_EQ(a.c_cc[VTIME], b.c_cc[VTIME]);
}

bool EndsWith(const std::string& s, std::string_view tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// The largest row and column that any CUP in `bytes` addresses.
std::pair<int, int> FarthestCup(std::string_view bytes) {
  int maxRow = 0;
  int maxCol = 0;
  for (size_t p = bytes.find("\x1b["); p != std::string_view::npos;
       p = bytes.find("\x1b[", p + 1)) {
    int params[2] = {1, 1};
    int index = 0;
    int value = -1;
    size_t q = p + 2;
    for (; q < bytes.size() &&
           (std::isdigit(static_cast<unsigned char>(bytes[q])) || bytes[q] == ';');
         ++q) {
      if (bytes[q] == ';') {
        if (value >= 0 && index < 2) params[index] = value;
        ++index;
        value = -1;
      } else {
        value = (value < 0 ? 0 : value * 10) + (bytes[q] - '0');
      }
    }
    if (q >= bytes.size() || bytes[q] != 'H') continue;
    if (value >= 0 && index < 2) params[index] = value;
    maxRow = std::max(maxRow, params[0]);
    maxCol = std::max(maxCol, params[1]);
  }
  return {maxRow, maxCol};
}

void Report(std::string_view text) {
  (void)!::write(3, text.data(), text.size());
}

// Waits for keys until `count` have come, and writes them, one per line as numbers, on fd 3.
int CollectKeys(PosixPlatform& p, size_t count) {
  size_t got = 0;
  const double end = p.MonotonicSeconds() + 10;
  while (got < count && p.MonotonicSeconds() < end) {
    if (!p.KeyWaiting()) {
      p.Idle(1);
      continue;
    }
    const Key key = p.ReadKey();
    const std::string line = key.IsExtended() ? "0 " + std::to_string(int(key.Scan())) + " "
                                              : std::to_string(key.Code()) + " ";
    Report(line + "\n");
    ++got;
  }
  return got == count ? 0 : kChildFailed;
}

TEST(PosixPlatformTest, PlainTextAloneLeavesTheTerminalAsItWas) {
  // Given a start that only writes text (the help), we should send that text and not one
  // control sequence, and not touch the terminal's settings.
  PtyChild child([](PosixPlatform& p) {
    p.WriteText("usage text\n");
    (void)p.ReadClock();
    return 0;
  });
  if (child.NoPty()) GTEST_SKIP() << "no pseudo-terminal";
  ASSERT_TRUE(child.Started());
  EXPECT_EQ(child.Finish(), 0);
  EXPECT_EQ(child.Output(), "usage text\r\n");
  ExpectSameSettings(child.Now(), child.AtStart());
}

TEST(PosixPlatformTest, DrawsOnTheAlternateScreenAndGivesTheTerminalBack) {
  PtyChild child([](PosixPlatform& p) {
    WriteAt(p.screen, 1, 1, "Hi\xCD");
    p.Present();
    const bool raw = [] {
      termios t{};
      ::tcgetattr(0, &t);
      // Keys one by one and unechoed, but the interrupt and suspend keys still signals (Ctrl+Z
      // is never a key) and a typed CR still LF; the quit key comes as a plain key.
      return !(t.c_lflag & (ICANON | ECHO)) && !(t.c_oflag & OPOST) && (t.c_lflag & ISIG) &&
             (t.c_iflag & ICRNL) && t.c_cc[VINTR] == 3 && t.c_cc[VQUIT] == _POSIX_VDISABLE &&
             t.c_cc[VSUSP] == 26;
    }();
    return raw && p.KeyboardAvailable() ? 0 : kChildFailed;
  });
  if (child.NoPty()) GTEST_SKIP() << "no pseudo-terminal";
  ASSERT_TRUE(child.Started());
  EXPECT_EQ(child.Finish(), 0);
  const std::string& out = child.Output();
  EXPECT_EQ(out.rfind(kTerminalEnter, 0), 0u) << out;
  EXPECT_NE(out.find("Hi═"), std::string::npos);
  EXPECT_TRUE(EndsWith(out, kTerminalLeave)) << out;
  // Output is not post-processed: a line feed only moves down, so each comes after a CR.
  for (size_t i = out.find('\n'); i != std::string::npos; i = out.find('\n', i + 1)) {
    EXPECT_TRUE(i > 0 && out[i - 1] == '\r') << "line feed at " << i;
  }
  ExpectSameSettings(child.Now(), child.AtStart());
}

TEST(PosixPlatformTest, AsciiLocaleShowsStandIns) {
  PtyChild child(
      [](PosixPlatform& p) {
        WriteAt(p.screen, 1, 1, "Hi\xCD");
        p.Present();
        return 0;
      },
      "C");
  if (child.NoPty()) GTEST_SKIP() << "no pseudo-terminal";
  ASSERT_TRUE(child.Started());
  EXPECT_EQ(child.Finish(), 0);
  EXPECT_NE(child.Output().find("Hi="), std::string::npos);
}

TEST(PosixPlatformTest, TypedKeysArriveDecoded) {
  // Given keys typed at the terminal, we should read an arrow as 0 and its scan code, a letter
  // as itself, and a lone Esc as 27 once the input has been quiet.
  PtyChild child([](PosixPlatform& p) { return CollectKeys(p, 4); });
  if (child.NoPty()) GTEST_SKIP() << "no pseudo-terminal";
  ASSERT_TRUE(child.Started());
  ASSERT_TRUE(child.WaitForOutput(kTerminalEnter));
  child.Send("\x1b[Ax");
  child.Send("\x7f");
  ::usleep(100000);
  child.Send("\x1b");
  EXPECT_EQ(child.Finish(), 0);
  EXPECT_EQ(child.Report(), "0 72 \n120 \n8 \n27 \n");
}

TEST(PosixPlatformTest, KeysTypedDuringAWaitStayQueued) {
  PtyChild child([](PosixPlatform& p) {
    p.Wait(0.4);
    if (!p.KeyWaiting()) return kChildFailed;
    return p.ReadKey() == Key('k') ? 0 : kChildFailed + 1;
  });
  if (child.NoPty()) GTEST_SKIP() << "no pseudo-terminal";
  ASSERT_TRUE(child.Started());
  ASSERT_TRUE(child.WaitForOutput(kTerminalEnter));
  child.Send("k");
  EXPECT_EQ(child.Finish(), 0);
}

TEST(PosixPlatformTest, StopSignalsEndTheRunAndRestore) {
  // Given a run idling at the keyboard, SIGTERM, SIGHUP or SIGINT should make the next wait
  // throw, the terminal be given back, and the status be 128 plus the signal.
  for (int signo : {SIGTERM, SIGHUP, SIGINT}) {
    SCOPED_TRACE(signo);
    PtyChild child([](PosixPlatform& p) {
      const double end = p.MonotonicSeconds() + 10;
      while (p.MonotonicSeconds() < end) p.Idle(5);
      return kChildFailed;
    });
    if (child.NoPty()) GTEST_SKIP() << "no pseudo-terminal";
    ASSERT_TRUE(child.Started());
    ASSERT_TRUE(child.WaitForOutput(kTerminalEnter));
    child.Signal(signo);
    EXPECT_EQ(child.Finish(), 128 + signo);
    EXPECT_TRUE(EndsWith(child.Output(), kTerminalLeave));
    ExpectSameSettings(child.Now(), child.AtStart());
  }
}

TEST(PosixPlatformTest, FatalReportFollowsTheRestoredTerminal) {
  PtyChild child([](PosixPlatform& p) {
    p.Present();
    p.ReportFatal("\r\nError 53  at pgm-ctr: 110 \r\n");
    return 1;
  });
  if (child.NoPty()) GTEST_SKIP() << "no pseudo-terminal";
  ASSERT_TRUE(child.Started());
  EXPECT_EQ(child.Finish(), 1);
  const std::string& out = child.Output();
  const size_t leave = out.find(kTerminalLeave);
  ASSERT_NE(leave, std::string::npos);
  const size_t report = out.find("Error 53");
  ASSERT_NE(report, std::string::npos);
  EXPECT_EQ(out.find_first_not_of("\r\n", leave + kTerminalLeave.size()), report);
  EXPECT_EQ(out.find(kTerminalLeave, leave + 1), std::string::npos) << "restored twice";
}

TEST(PosixPlatformTest, ExitWithoutUnwindingStillRestores) {
  PtyChild child([](PosixPlatform& p) -> int {
    p.Present();
    std::exit(7);
  });
  if (child.NoPty()) GTEST_SKIP() << "no pseudo-terminal";
  ASSERT_TRUE(child.Started());
  EXPECT_EQ(child.Finish(), 7);
  EXPECT_TRUE(EndsWith(child.Output(), kTerminalLeave));
  ExpectSameSettings(child.Now(), child.AtStart());
}

TEST(PosixPlatformTest, ResizeRepaintsWhatFits) {
  // Given a drawn screen, a shrink to 20x60 should show the size notice within the smaller
  // terminal and a growth back to 80x25 repaint the screen again, down to row 25.
  PtyChild child([](PosixPlatform& p) {
    WriteAt(p.screen, 3, 3, "MARK");
    WriteAt(p.screen, 25, 1, "END");
    return CollectKeys(p, 1);
  });
  if (child.NoPty()) GTEST_SKIP() << "no pseudo-terminal";
  ASSERT_TRUE(child.Started());
  constexpr std::string_view kClear = "\x1b[2J";
  ASSERT_TRUE(child.WaitForOutput("MARK"));
  const size_t first = child.Output().find(kClear);
  child.Resize(20, 60);
  ASSERT_TRUE(child.WaitForOutput(kClear, first + 1));
  const size_t second = child.Output().find(kClear, first + 1);
  ASSERT_TRUE(child.WaitForOutput("this one is 60x20.", second));
  child.Resize(25, 80);
  ASSERT_TRUE(child.WaitForOutput(kClear, second + 1));
  const size_t third = child.Output().find(kClear, second + 1);
  ASSERT_TRUE(child.WaitForOutput("MARK", third));
  child.Send("q");
  EXPECT_EQ(child.Finish(), 0);
  const auto [maxRow, maxCol] = FarthestCup(child.Output().substr(second, third - second));
  EXPECT_LE(maxRow, 20) << "addressed a row beyond the 20-row terminal";
  EXPECT_LE(maxCol, 60) << "addressed a column beyond the 60-column terminal";
  EXPECT_NE(child.Output().find("END", third), std::string::npos)
      << "row 25 not drawn after growing back";
}

TEST(PosixPlatformTest, WithoutTerminalNothingIsSentAndWaitsSleep) {
  // Given output to a pipe and input at its end, we should send no byte, see no keyboard, and
  // still wait out every idle and wait without spinning.
  int out[2];
  ASSERT_EQ(::pipe(out), 0);
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int null = ::open("/dev/null", O_RDONLY);
    ::dup2(null, 0);
    ::dup2(out[1], 1);
    ::setenv("TERM", "xterm", 1);
    ::_exit(RunPlatform([](PosixPlatform& p) {
      WriteAt(p.screen, 1, 1, "invisible");
      p.Present();
      if (p.KeyboardAvailable() || p.KeyWaiting() || !p.ReadKey().IsNone()) return kChildFailed;
      const double start = p.MonotonicSeconds();
      for (int i = 0; i < 5; ++i) p.Idle(0.1);
      p.Wait(0.1);
      p.Beep();
      const double elapsed = p.MonotonicSeconds() - start;
      if (elapsed < 0.99) return kChildFailed + 1;  // the waits did not wait
      rusage use{};
      ::getrusage(RUSAGE_SELF, &use);
      const double cpu = static_cast<double>(use.ru_utime.tv_sec + use.ru_stime.tv_sec) +
                         static_cast<double>(use.ru_utime.tv_usec + use.ru_stime.tv_usec) * 1e-6;
      return cpu < elapsed / 4 ? 0 : kChildFailed + 2;  // a spinning wait burns the processor
    }));
  }
  ::close(out[1]);
  std::string sent;
  char buf[256];
  ssize_t n;
  while ((n = ::read(out[0], buf, sizeof buf)) > 0) sent.append(buf, static_cast<size_t>(n));
  ::close(out[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(sent, "");
}

TEST(PosixPlatformTest, TerminalWithoutSequencesGetsPlainLinesAndKeys) {
  // Given a real terminal whose TERM is "dumb", empty or unset, we should show the screen as
  // plain lines with not one escape byte, read keys, and give the modes back at the end.
  for (const char* term : {"dumb", "", static_cast<const char*>(nullptr)}) {
    const std::string name = term == nullptr ? "unset" : term;
    PtyChild child([term](PosixPlatform& p) {
      if (term == nullptr) {
        ::unsetenv("TERM");
      } else {
        ::setenv("TERM", term, 1);
      }
      WriteAt(p.screen, 3, 10, "a visible line");
      p.Present();
      if (!p.KeyboardAvailable()) return kChildFailed;
      const int got = CollectKeys(p, 1);
      WriteAt(p.screen, 5, 1, "\xba after the key \xba");
      p.Present();
      p.Beep();
      return got;
    });
    if (child.NoPty()) GTEST_SKIP() << "no pseudo-terminal";
    ASSERT_TRUE(child.Started());
    ASSERT_TRUE(child.WaitForOutput("a visible line\r\n")) << name;
    child.Send("\x1b[B");
    EXPECT_EQ(child.Finish(), 0) << name;
    EXPECT_EQ(child.Report(), "0 80 \n") << name;
    EXPECT_EQ(child.Output(), "a visible line\r\nafter the key\r\n\a") << name;
    ExpectSameSettings(child.AtStart(), child.Now());
  }
}

TEST(WaitPlan, EndsOnTimeWhateverTheKernelsSlack) {
  // Given the kernel's slack (a sleep of t may end up to t/1000, at least 50 us and at most
  // 100 ms, late), a wait that sleeps as NextSleep says should never wake past its deadline
  // before its last short sleep, end at most the slack of that short sleep late (well under
  // half a millisecond), and take few steps, with the slack at its worst and at nothing.
  const auto slack = [](double t) { return std::min(std::max(t / 1000, 50e-6), 0.1); };
  for (double length : {0.0005, 0.01, 0.02, 0.021, 0.05, 0.44, 1.0, 3.0, 10.0, 600.0, 86400.0}) {
    for (bool worst : {true, false}) {
      double now = 0;
      int steps = 0;
      for (;;) {
        const double left = length - now;
        if (left <= 0) break;
        const double sleep = NextSleep(left);
        ASSERT_GT(sleep, 0) << length;
        ASSERT_LE(sleep, left) << length;
        const bool last = sleep == left;
        now += sleep + (worst ? slack(sleep) : 0);
        ++steps;
        if (!last) {
          ASSERT_LT(now, length) << "woke past the deadline on a long sleep, " << length;
        }
        ASSERT_LE(steps, 12) << length;
      }
      EXPECT_LE(now - length, 0.0001) << length << (worst ? " worst" : " best");
    }
  }
  EXPECT_EQ(NextSleep(0.01), 0.01);
  EXPECT_EQ(NextSleep(-1), 0);
}

TEST(TermNames, OnlyUnsetEmptyOrDumbArePlain) {
  EXPECT_TRUE(TermIsPlain(nullptr));
  EXPECT_TRUE(TermIsPlain(""));
  EXPECT_TRUE(TermIsPlain("dumb"));
  EXPECT_FALSE(TermIsPlain("xterm"));
  EXPECT_FALSE(TermIsPlain("linux"));
  EXPECT_FALSE(TermIsPlain("dumb-emacs-ansi"));
}

struct LocaleCase {
  const char* lcAll;
  const char* lcCtype;
  const char* lang;
  bool utf8;
};

TEST(LocaleTest, FirstSetVariableDecidesUtf8) {
  const LocaleCase cases[] = {
      {nullptr, nullptr, "en_US.UTF-8", true},  {"", "", "de_DE.utf8", true},
      {nullptr, "C.Utf-8", nullptr, true},      {"C", nullptr, "en_US.UTF-8", false},
      {nullptr, "POSIX", "en_US.UTF-8", false}, {nullptr, nullptr, "en_US.ISO-8859-1", false},
      {nullptr, nullptr, nullptr, false},
  };
  for (const LocaleCase& c : cases) {
    EXPECT_EQ(LocaleIsUtf8(c.lcAll, c.lcCtype, c.lang), c.utf8)
        << (c.lcAll ? c.lcAll : "-") << " " << (c.lcCtype ? c.lcCtype : "-") << " "
        << (c.lang ? c.lang : "-");
  }
}

}  // namespace
}  // namespace lumvex

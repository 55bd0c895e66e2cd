// Checks the pseudo-terminal harness itself against small shell commands, so that a failing
// end-to-end test points at the program and not at the harness.
#include "support/pty_terminal.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "support/processes.h"

namespace lumvex::e2e {
namespace {

using std::chrono::milliseconds;

LaunchOptions Shell(const std::string& script) {
  return LaunchOptions("/bin/sh", {"-c", script});
}

// True while the process exists and is not merely a zombie waiting for its parent.
bool Alive(pid_t pid) {
  if (kill(pid, 0) != 0) return false;
  const std::optional<testing::ProcessStat> process = testing::ProcessStatOf(pid);
  return !process || process->state != 'Z';
}

// Whether the process is gone, allowing a dying one a few seconds to go.
bool Gone(pid_t pid) {
  for (int i = 0; i < 500 && Alive(pid); ++i) {
    std::this_thread::sleep_for(milliseconds{10});
  }
  return !Alive(pid);
}

// Runs a script to its end; the terminal holds what it wrote.
void RunToEnd(PtyTerminal& term, const LaunchOptions& options) {
  ASSERT_TRUE(term.Start(options)) << term.Error();
  ExitResult exit = term.WaitForExit();
  ASSERT_TRUE(exit.ExitedWith(0)) << exit.Describe() << term.ScreenDump();
}

TEST(PtyTerminalScreen, PlacesTextWhereTheCursorWasMoved) {
  // Given a clear and a cursor move to row 3, column 5, we should read the text there.
  PtyTerminal term;
  RunToEnd(term, Shell(R"(printf '\033[2J\033[3;5H\033[1;33;44mhi\033[0m')"));
  EXPECT_EQ("hi", term.Text(3, 5, 2));
  ScreenCell h = term.Cell(3, 5);
  EXPECT_EQ(U"h", h.chars);
  EXPECT_EQ(3, h.fg);  // bold keeps its index unless the terminal draws bold bright
  EXPECT_EQ(4, h.bg);
  EXPECT_TRUE(h.bold);
  ScreenCell before = term.Cell(3, 4);
  EXPECT_EQ(" ", before.text);
  EXPECT_EQ(kDefaultColour, before.fg);
  EXPECT_EQ(kDefaultColour, before.bg);
  EXPECT_EQ(std::string(4, ' ') + "hi" + std::string(74, ' '), term.RowText(3));
  EXPECT_EQ(std::make_pair(3, 7), term.CursorPosition());
  EXPECT_EQ("", term.Cell(26, 1).text) << "outside the screen";
  EXPECT_EQ("", term.Cell(1, 81).text) << "outside the screen";
}

struct ColourCase {
  const char* name;
  const char* sgr;  // parameters of the colour sequence written before "X"
  bool boldIsBright;
  int fg;
  int bg;
  unsigned fgRgb;
  friend void PrintTo(const ColourCase& c, std::ostream* os) { *os << c.name; }
};

class PtyTerminalColours : public ::testing::TestWithParam<ColourCase> {};

TEST_P(PtyTerminalColours, ReportsPaletteIndexes) {
  // Given one coloured character, we should read back the palette indexes it was written in.
  const ColourCase& c = GetParam();
  PtyTerminal term;
  LaunchOptions options = Shell(std::string(R"(printf '\033[)") + c.sgr + R"(mX')");
  options.boldIsBright = c.boldIsBright;
  RunToEnd(term, options);
  ScreenCell cell = term.Cell(1, 1);
  EXPECT_EQ("X", cell.text);
  EXPECT_EQ(c.fg, cell.fg);
  EXPECT_EQ(c.bg, cell.bg);
  if (c.fg == kDirectColour) {
    EXPECT_EQ(c.fgRgb, cell.fgRgb);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Encodings, PtyTerminalColours,
    ::testing::Values(
        ColourCase{"Basic", "30;47", false, 0, 7, 0},
        ColourCase{"BrightCodes", "93;41", false, 11, 1, 0},
        ColourCase{"BrightBackground", "97;104", false, 15, 12, 0},
        ColourCase{"BoldAsBright", "1;33;44", true, 11, 4, 0},
        ColourCase{"Indexed256", "38;5;11;48;5;4", false, 11, 4, 0},
        ColourCase{"Defaults", "31;42;39;49", false, kDefaultColour, kDefaultColour, 0},
        ColourCase{"Direct", "38;2;1;2;3", false, kDirectColour, kDefaultColour, 0x010203}),
    [](const ::testing::TestParamInfo<ColourCase>& info) { return std::string(info.param.name); });

TEST(PtyTerminalScreen, CheckSpanNamesTheFirstDifference) {
  // Given a coloured word, we should get no complaint for the right span and one for each
  // kind of wrong expectation.
  PtyTerminal term;
  RunToEnd(term, Shell(R"(printf '\033[2;3H\033[93;44mword\033[0m')"));
  EXPECT_EQ("", term.CheckSpan(2, 3, "word", 11, 4));
  EXPECT_EQ("", term.CheckSpan(2, 3, "word", kAnyColour, 4));
  EXPECT_NE("", term.CheckSpan(2, 3, "ward", 11, 4));
  EXPECT_NE("", term.CheckSpan(2, 4, "word", 11, 4));
  EXPECT_NE("", term.CheckSpan(2, 3, "word", 3, 4));
  EXPECT_NE("", term.CheckSpan(2, 3, "word ", 11, 4)) << "the blank after it is uncoloured";
}

TEST(PtyTerminalScreen, ReadsBoxCharactersAsUtf8) {
  PtyTerminal term;
  RunToEnd(term, Shell(R"(printf '\342\225\224\342\225\220\342\225\227')"));
  EXPECT_EQ("╔═╗", term.Text(1, 1, 3));
  EXPECT_EQ(U"═", term.Cell(1, 2).chars);
  EXPECT_TRUE(term.WaitForText(1, 1, "╔═╗", milliseconds{0}));
}

TEST(PtyTerminalKeys, TypedKeysReachTheChild) {
  // Given a shell waiting on a line, we should see it read what we type.
  PtyTerminal term;
  ASSERT_TRUE(term.Start(Shell("read x; echo got$x"))) << term.Error();
  ASSERT_TRUE(term.SendKeys("abc\r"));
  ASSERT_TRUE(term.WaitForTextAnywhere("gotabc")) << term.ScreenDump();
  ExitResult exit = term.WaitForExit();
  EXPECT_TRUE(exit.ExitedWith(0)) << exit.Describe();
  EXPECT_EQ("abc", term.Text(1, 1, 3)) << "the pty echoes in its default mode";
  EXPECT_EQ("gotabc", term.Text(2, 1, 6));
  EXPECT_FALSE(term.SendKeys("x")) << "nobody left to read";
}

TEST(PtyTerminalKeys, EscapeSequencesArriveWhole) {
  // Given a child in raw mode, an arrow key should reach it as its three bytes.
  PtyTerminal term;
  ASSERT_TRUE(term.Start(
      Shell("stty raw -echo; echo ready; k=$(dd bs=1 count=3 2>/dev/null | od -An -tx1); stty sane;"
            " echo; echo key$k")))
      << term.Error();
  ASSERT_TRUE(term.WaitForTextAnywhere("ready")) << term.ScreenDump();
  ASSERT_TRUE(term.SendKeys("\033[A"));
  EXPECT_TRUE(term.WaitForTextAnywhere("key 1b 5b 41")) << term.ScreenDump();
  EXPECT_TRUE(term.WaitForExit().ExitedWith(0));
}

struct ExitCase {
  const char* name;
  const char* script;
  ExitResult::Kind kind;
  int code;
  int signal;
  friend void PrintTo(const ExitCase& c, std::ostream* os) { *os << c.name; }
};

class PtyTerminalExit : public ::testing::TestWithParam<ExitCase> {};

TEST_P(PtyTerminalExit, ReportsHowTheChildEnded) {
  const ExitCase& c = GetParam();
  PtyTerminal term;
  ASSERT_TRUE(term.Start(Shell(c.script))) << term.Error();
  ExitResult exit = term.WaitForExit();
  EXPECT_EQ(c.kind, exit.kind) << exit.Describe();
  EXPECT_EQ(c.code, exit.code);
  EXPECT_EQ(c.signal, exit.signal);
  EXPECT_FALSE(term.Running());
}

INSTANTIATE_TEST_SUITE_P(
    Endings, PtyTerminalExit,
    ::testing::Values(ExitCase{"Success", "exit 0", ExitResult::Kind::kExited, 0, 0},
                      ExitCase{"Failure", "exit 3", ExitResult::Kind::kExited, 3, 0},
                      ExitCase{"Signal", "kill -TERM $$", ExitResult::Kind::kSignalled, 0,
                               SIGTERM}),
    [](const ::testing::TestParamInfo<ExitCase>& info) { return std::string(info.param.name); });

TEST(PtyTerminalExit, SignalsReachTheChild) {
  PtyTerminal term;
  ASSERT_TRUE(term.Start(Shell("echo ready; exec sleep 60"))) << term.Error();
  ASSERT_TRUE(term.WaitForTextAnywhere("ready"));
  ASSERT_TRUE(term.SendSignal(SIGINT));
  ExitResult exit = term.WaitForExit();
  EXPECT_TRUE(exit.Signalled()) << exit.Describe();
  EXPECT_EQ(SIGINT, exit.signal);
  EXPECT_FALSE(term.SendSignal(SIGINT)) << "the child has already ended";
}

TEST(PtyTerminalExit, GivesUpOnAHungChildAndStopsIt) {
  // Given a child that never ends, waits should give up and the terminal should stop it and
  // what it started when it goes.
  pid_t child = 0;
  pid_t grandchild = 0;
  {
    PtyTerminal term;
    ASSERT_TRUE(term.Start(Shell("sleep 60 & echo bg$!; exec sleep 60"))) << term.Error();
    ASSERT_TRUE(term.WaitFor([&] {
      return term.Output().find("bg") != std::string::npos &&
             term.Output().find('\n') != std::string::npos;
    }));
    child = term.Pid();
    size_t at = term.Output().find("bg");
    grandchild = static_cast<pid_t>(std::stol(term.Output().substr(at + 2)));
    EXPECT_FALSE(term.WaitForTextAnywhere("never shown", milliseconds{100}));
    EXPECT_EQ(ExitResult::Kind::kStillRunning, term.WaitForExit(milliseconds{100}).kind);
    EXPECT_TRUE(term.Running());
  }
  EXPECT_TRUE(Gone(child));
  EXPECT_TRUE(Gone(grandchild)) << "the background sleep outlived its terminal";
}

TEST(PtyTerminalExit, WaitForStopsOnceTheChildHasEnded) {
  // Given a child that ends without showing the text, the wait should report failure rather
  // than sit out its whole timeout; a generous timeout keeps this free of timing.
  PtyTerminal term;
  ASSERT_TRUE(term.Start(Shell("echo something else"))) << term.Error();
  EXPECT_FALSE(term.WaitForTextAnywhere("never shown", std::chrono::minutes{1}));
  EXPECT_TRUE(term.Exit().has_value());
}

TEST(PtyTerminalOutput, DrainsEverythingWrittenBeforeTheEnd) {
  // Given far more output than the pty buffers, we should still get the last line.
  PtyTerminal term;
  RunToEnd(term, Shell("i=0; while [ $i -lt 3000 ]; do echo line$i; i=$((i+1)); done"));
  EXPECT_NE(std::string::npos, term.Output().find("line0\r\n"));
  EXPECT_NE(std::string::npos, term.Output().find("line2999\r\n"));
  EXPECT_EQ("line2999", term.Text(24, 1, 8)) << term.ScreenDump();
  EXPECT_EQ("line2976", term.Text(1, 1, 8)) << "the screen scrolled";
}

TEST(PtyTerminalOutput, KeepsTheRawBytes) {
  // Given a control sequence the screen swallows, the raw bytes should still show it.
  PtyTerminal term;
  RunToEnd(term, Shell(R"(printf 'a\033]4;5;rgb:ff/ff/ff\033\\b')"));
  EXPECT_EQ("ab", term.Text(1, 1, 2));
  EXPECT_NE(std::string::npos, term.Output().find("\033]4;5;"));
  EXPECT_EQ(std::string("a\033]4;5;rgb:ff/ff/ff\033\\b"), term.Output());
}

TEST(PtyTerminalOutput, CountsBells) {
  PtyTerminal term;
  RunToEnd(term, Shell(R"(printf 'x\a\ay\a')"));
  EXPECT_EQ(3, term.BellCount());
  EXPECT_EQ("xy", term.Text(1, 1, 2));
}

TEST(PtyTerminalOutput, AnswersTerminalQueries) {
  // Given a child that asks where the cursor is, the terminal should answer it.
  PtyTerminal term;
  ASSERT_TRUE(term.Start(Shell(
      R"(stty raw -echo; printf '\033[5;9H\033[6n'; r=$(dd bs=1 count=6 2>/dev/null | od -An -c);)"
      R"( stty sane; printf '\033[10;1H%s\n' "$r")")))
      << term.Error();
  ExitResult exit = term.WaitForExit();
  ASSERT_TRUE(exit.ExitedWith(0)) << exit.Describe() << term.ScreenDump();
  EXPECT_NE(std::string::npos, term.RowText(10).find("033   [   5   ;   9   R"))
      << term.ScreenDump();
}

TEST(PtyTerminalModes, TracksTheAlternateScreenAndTheCursor) {
  // Given a child that switches to the alternate screen and back, we should see each state and
  // the main screen's text again at the end.
  PtyTerminal term;
  ASSERT_TRUE(term.Start(Shell(
      R"(printf 'MAIN'; printf '\033[?1049h\033[?25l\033[HALT'; read x; printf '\033[?25h\033[?1049l')")))
      << term.Error();
  ASSERT_TRUE(term.WaitFor([&] { return term.AltScreen() && !term.CursorVisible(); }))
      << term.ScreenDump();
  ASSERT_TRUE(term.WaitForText(1, 1, "ALT"));
  ASSERT_TRUE(term.SendKeys("\r"));
  ExitResult exit = term.WaitForExit();
  ASSERT_TRUE(exit.ExitedWith(0)) << exit.Describe();
  EXPECT_FALSE(term.AltScreen());
  EXPECT_TRUE(term.CursorVisible());
  EXPECT_EQ("MAIN", term.Text(1, 1, 4));
  EXPECT_EQ("", RestoreProblems(term));
}

struct ModeCase {
  const char* name;
  const char* script;
  bool cursorVisible;
  bool altScreen;
  friend void PrintTo(const ModeCase& c, std::ostream* os) { *os << c.name; }
};

class PtyTerminalModeSwitches : public ::testing::TestWithParam<ModeCase> {};

TEST_P(PtyTerminalModeSwitches, FollowTheLastExplicitSwitch) {
  // Given a run of mode switches, the cursor and screen should end as a common terminal
  // shows them; restoring a saved cursor does not show a hidden one.
  const ModeCase& c = GetParam();
  PtyTerminal term;
  RunToEnd(term, Shell(c.script));
  EXPECT_EQ(c.cursorVisible, term.CursorVisible());
  EXPECT_EQ(c.altScreen, term.AltScreen());
}

INSTANTIATE_TEST_SUITE_P(
    Sequences, PtyTerminalModeSwitches,
    ::testing::Values(
        ModeCase{"Nothing", "true", true, false},
        ModeCase{"Hidden", R"(printf '\033[?25l')", false, false},
        ModeCase{"HiddenThenShown", R"(printf '\033[?25l\033[?25h')", true, false},
        ModeCase{"HiddenOnTheAlternateScreen", R"(printf '\033[?1049h\033[?25l\033[?1049l')", false,
                 false},
        ModeCase{"HiddenBetweenSaveAndRestore", R"(printf '\0337\033[?25l\0338')", false, false},
        ModeCase{"ResetShowsIt", R"(printf '\033[?25l\033c')", true, false},
        ModeCase{"SoftResetShowsIt", R"(printf '\033[?25l\033[!p')", true, false},
        ModeCase{"SeveralInOne", R"(printf '\033[?1049;25l\033[?1049h')", false, true},
        ModeCase{"OtherPrivateModes", R"(printf '\033[?25l\033[?1h\033[?2004l')", false, false},
        ModeCase{"SplitAcrossWrites", R"(printf '\033[?2'; sleep 0.2; printf '5l')", false, false}),
    [](const ::testing::TestParamInfo<ModeCase>& info) { return std::string(info.param.name); });

TEST(PtyTerminalModes, RestoreProblemsNamesWhatWasLeft) {
  PtyTerminal term;
  RunToEnd(term, Shell(R"(printf '\033[?1049h\033[?25l'; stty raw -echo)"));
  std::string problems = RestoreProblems(term);
  EXPECT_NE(std::string::npos, problems.find("alternate screen")) << problems;
  EXPECT_NE(std::string::npos, problems.find("cursor")) << problems;
  EXPECT_NE(std::string::npos, problems.find("ICANON off")) << problems;
  EXPECT_NE(std::string::npos, problems.find("ECHO off")) << problems;
}

struct TermiosCase {
  const char* name;
  const char* script;
  bool changed;
  friend void PrintTo(const TermiosCase& c, std::ostream* os) { *os << c.name; }
};

class PtyTerminalTermios : public ::testing::TestWithParam<TermiosCase> {};

TEST_P(PtyTerminalTermios, ComparesSettingsBeforeAndAfter) {
  const TermiosCase& c = GetParam();
  PtyTerminal term;
  RunToEnd(term, Shell(c.script));
  ASSERT_TRUE(term.TermiosAtExit().has_value());
  std::string difference = TermiosDifference(term.TermiosAtStart(), *term.TermiosAtExit());
  EXPECT_EQ(c.changed, !difference.empty()) << difference;
}

INSTANTIATE_TEST_SUITE_P(
    Settings, PtyTerminalTermios,
    ::testing::Values(TermiosCase{"Untouched", "true", false},
                      TermiosCase{"LeftRaw", "stty raw -echo", true},
                      TermiosCase{"RawThenRestored", R"(s=$(stty -g); stty raw -echo; stty "$s")",
                                  false},
                      TermiosCase{"ControlCharacter", "stty intr ^X", true},
                      TermiosCase{"ReadTimeout", "stty -icanon min 0 time 5", true}),
    [](const ::testing::TestParamInfo<TermiosCase>& info) { return std::string(info.param.name); });

TEST(PtyTerminalModes, ResizeTellsTheChild) {
  // Given a child that reports the size, a resize should reach it with SIGWINCH.
  PtyTerminal term;
  ASSERT_TRUE(term.Start(Shell("trap 'echo winched' WINCH; stty size; read x; stty size")))
      << term.Error();
  ASSERT_TRUE(term.WaitForTextAnywhere("25 80")) << term.ScreenDump();
  ASSERT_TRUE(term.Resize(30, 100));
  ASSERT_TRUE(term.SendKeys("\r"));
  ExitResult exit = term.WaitForExit();
  ASSERT_TRUE(exit.ExitedWith(0)) << exit.Describe();
  EXPECT_TRUE(term.WaitForTextAnywhere("winched", milliseconds{0})) << term.ScreenDump();
  EXPECT_TRUE(term.WaitForTextAnywhere("30 100", milliseconds{0})) << term.ScreenDump();
  EXPECT_EQ(30, term.Rows());
  EXPECT_EQ(100, term.Cols());
  EXPECT_EQ(100u, term.RowText(30).size());
}

struct EnvCase {
  const char* name;
  std::function<void(LaunchOptions&)> change;
  const char* expected;
  friend void PrintTo(const EnvCase& c, std::ostream* os) { *os << c.name; }
};

class PtyTerminalEnvironment : public ::testing::TestWithParam<EnvCase> {};

TEST_P(PtyTerminalEnvironment, AppliesChanges) {
  const EnvCase& c = GetParam();
  PtyTerminal term;
  LaunchOptions options =
      Shell(R"(echo "[${TERM-unset}][${LANG-unset}][${LC_ALL-unset}][${PROBE-unset}]")");
  c.change(options);
  RunToEnd(term, options);
  EXPECT_EQ(c.expected, term.Text(1, 1, static_cast<int>(std::string(c.expected).size())));
}

INSTANTIATE_TEST_SUITE_P(
    Variables, PtyTerminalEnvironment,
    ::testing::Values(
        EnvCase{"Defaults", [](LaunchOptions&) {}, "[xterm-256color][C.UTF-8][unset][unset]"},
        EnvCase{"Unset", [](LaunchOptions& o) { o.UnsetEnv("TERM"); },
                "[unset][C.UTF-8][unset][unset]"},
        EnvCase{"Set", [](LaunchOptions& o) { o.SetEnv("PROBE", "a b").SetEnv("TERM", "vt100"); },
                "[vt100][C.UTF-8][unset][a b]"}),
    [](const ::testing::TestParamInfo<EnvCase>& info) { return std::string(info.param.name); });

TEST(PtyTerminalStart, RunsInTheWorkingFolder) {
  TempFolder folder;
  ASSERT_TRUE(folder.Write("marker", "here"));
  PtyTerminal term;
  LaunchOptions options = Shell("pwd -P; cat marker");
  options.workingDirectory = folder.Path();
  RunToEnd(term, options);
  std::string expected = std::filesystem::canonical(folder.Path()).string();
  EXPECT_EQ(expected, term.Text(1, 1, static_cast<int>(expected.size())));
  EXPECT_EQ("here", term.Text(2, 1, 4));
}

TEST(PtyTerminalStart, FindsProgramsOnThePath) {
  PtyTerminal term;
  RunToEnd(term, LaunchOptions("echo", {"from", "path"}));
  EXPECT_EQ("from path", term.Text(1, 1, 9));
}

TEST(PtyTerminalStart, SaysWhyAProgramCouldNotStart) {
  TempFolder folder;
  ASSERT_TRUE(folder.Write("plain", "not a program"));
  {
    PtyTerminal term;
    EXPECT_FALSE(term.Start(LaunchOptions("no-such-program-here", {})));
    EXPECT_NE(std::string::npos, term.Error().find("no-such-program-here")) << term.Error();
  }
  {
    PtyTerminal term;
    EXPECT_FALSE(term.Start(LaunchOptions((folder.Path() / "plain").string(), {})));
    EXPECT_NE(std::string::npos, term.Error().find("cannot run")) << term.Error();
  }
  {
    PtyTerminal term;
    LaunchOptions options = Shell("true");
    options.workingDirectory = folder.Path() / "missing";
    EXPECT_FALSE(term.Start(options));
    EXPECT_NE(std::string::npos, term.Error().find("working folder")) << term.Error();
  }
}

TEST(PtyTerminalStart, RunsUnderFakeTime) {
  LaunchOptions options = Shell("date +%m-%d-%Y");
  if (!options.UseFaketime("@1995-01-15 09:05:00")) GTEST_SKIP() << "libfaketime not installed";
  PtyTerminal term;
  RunToEnd(term, options);
  EXPECT_EQ("01-15-1995", term.Text(1, 1, 10));
}

// libfaketime names a semaphore and a shared memory object after the first process that loads
// it and removes them only when that process ends through exit(): one that replaces itself by
// exec, or is killed, would leave them in /dev/shm.
TEST(PtyTerminalStart, LeavesNoFaketimeSharedMemoryBehind) {
  struct Case {
    const char* script;
    bool killedAtTheEnd;
  };
  for (const Case& c : {Case{"exec /bin/true", false}, Case{"echo ready; sleep 30", true}}) {
    SCOPED_TRACE(c.script);
    LaunchOptions options = Shell(c.script);
    if (!options.UseFaketime("@1995-01-15 09:05:00")) GTEST_SKIP() << "libfaketime not installed";
    pid_t pid = -1;
    {
      PtyTerminal term;
      ASSERT_TRUE(term.Start(options)) << term.Error();
      pid = term.Pid();
      if (c.killedAtTheEnd) {
        ASSERT_TRUE(term.WaitForText(1, 1, "ready"));
      } else {
        ASSERT_TRUE(term.WaitForExit().ExitedWith(0));
      }
    }
    const std::string id = std::to_string(pid);
    EXPECT_FALSE(std::filesystem::exists("/dev/shm/faketime_shm_" + id));
    EXPECT_FALSE(std::filesystem::exists("/dev/shm/sem.faketime_sem_" + id));
  }
}

TEST(TempFolderFiles, KeepsBytesExactlyAndCleansUp) {
  std::filesystem::path where;
  const std::string bytes("\"a\",1\r\n\0\x1a\xff", 11);
  {
    TempFolder folder;
    where = folder.Path();
    EXPECT_TRUE(std::filesystem::is_directory(where));
    EXPECT_TRUE(folder.Names().empty());
    ASSERT_TRUE(folder.Write("b.d1", bytes));
    ASSERT_TRUE(folder.Write("a.d2", ""));
    EXPECT_EQ(bytes, folder.Read("b.d1"));
    EXPECT_EQ("", folder.Read("a.d2"));
    EXPECT_EQ(std::nullopt, folder.Read("missing"));
    EXPECT_TRUE(folder.Exists("a.d2"));
    EXPECT_FALSE(folder.Exists("missing"));
    EXPECT_EQ((std::vector<std::string>{"a.d2", "b.d1"}), folder.Names());
    ASSERT_TRUE(folder.CopyIn(where / "b.d1", "c.d1"));
    EXPECT_EQ(bytes, folder.Read("c.d1"));
    ASSERT_TRUE(folder.Write("b.d1", "short"));
    EXPECT_EQ("short", folder.Read("b.d1")) << "a rewrite replaces the old bytes";
    EXPECT_FALSE(folder.Write("no/such/dir", "x"));
  }
  EXPECT_FALSE(std::filesystem::exists(where));
}

}  // namespace
}  // namespace lumvex::e2e

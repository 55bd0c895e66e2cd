// The real binary on terminals that change size, that are too small or too large, that know no
// control sequences (TERM unset or "dumb"), that deliver a key's bytes slowly, and with no
// usable terminal at all (output redirected).
#include <gtest/gtest.h>

#include <sstream>
#include <thread>

#include "platform/frame_presenter.h"
#include "reliability/reliability_support.h"

namespace lumvex::reliability {
namespace {

using namespace std::chrono_literals;

const std::string& FirstFile() {
  static const std::string text =
      FirstFileText("06-14-2024", 11854, 36000, 14400,
                    {{"Backup the home folder", "L", "N"}, {"Mail", "M", "D"}, {"News", "H", "R"}});
  return text;
}

const std::string& SecondFile() {
  static const std::string text =
      SecondDataFile({"tar czf /tmp/home.tgz ~", "fetchmail", "echo the news"});
  return text;
}

void WriteFiles(const TempFolder& folder) {
  folder.Write(kFile1, FirstFile());
  folder.Write(kFile2, SecondFile());
}

// Text that shows the mode has drawn its whole screen.
struct ModeCase {
  const char* name;
  const char* arg;
  int row;
  int col;
  const char* ready;
  friend void PrintTo(const ModeCase& c, std::ostream* os) { *os << c.name; }
};

const ModeCase kList{"List", "/L", 3, 50, " mins."};
const ModeCase kEditor{"Editor", "/S", 3, 50, "mins."};

// The picture a mode shows on a terminal of the usual size.
Picture ReferencePicture(const ModeCase& mode, std::string& problem) {
  TempFolder folder;
  WriteFiles(folder);
  PtyTerminal term;
  if (!term.Start(e2e::LumvexIn(folder, {mode.arg})) ||
      !term.WaitForText(mode.row, mode.col, mode.ready)) {
    problem = "the mode never drew its screen" + term.ScreenDump();
    return {};
  }
  term.WaitFor([] { return false; }, 200ms);  // anything still on its way
  return Capture(term);
}

// Empty when the top-left rows x cols of `big` are what `small` shows.
std::string CornerDifference(const Picture& big, const Picture& small) {
  std::string out;
  for (int r = 0; r < std::min(small.rows, big.rows); ++r) {
    for (int c = 0; c < std::min(small.cols, big.cols); ++c) {
      const size_t s = static_cast<size_t>(r * small.cols + c);
      const size_t b = static_cast<size_t>(r * big.cols + c);
      if (small.text[s] != big.text[b] || small.fg[s] != big.fg[b] || small.bg[s] != big.bg[b]) {
        return "at " + std::to_string(r + 1) + "," + std::to_string(c + 1) + " \"" + small.text[s] +
               "\" instead of \"" + big.text[b] + "\"";
      }
    }
  }
  return out;
}

// Every word on the screen, in reading order, separated by single blanks.
std::string ScreenWords(const PtyTerminal& term) {
  std::string words;
  for (int row = 1; row <= term.Rows(); ++row) {
    std::istringstream line(term.RowText(row));
    std::string word;
    while (line >> word) words += (words.empty() ? "" : " ") + word;
  }
  return words;
}

// The size notice a terminal of rows x cols should show, as one line of words.
std::string NoticeWords(int rows, int cols) {
  std::string words;
  for (const std::string& line : SizeNoticeLines(rows, cols)) {
    words += (words.empty() ? "" : " ") + line;
  }
  return words;
}

class Resize : public ::testing::TestWithParam<ModeCase> {};

TEST_P(Resize, ShrinkAndGrowBackShowsThePictureAsBefore) {
  // Given the list or the editor on 80x25, shrinking the window to 40x12 should show the notice
  // of the size needed and nothing of the picture, and growing it back should show exactly the
  // picture from before, with no stale cells; the mode goes on working after that.
  const ModeCase& mode = GetParam();
  TempFolder folder;
  WriteFiles(folder);
  PtyTerminal term;
  ASSERT_TRUE(term.Start(e2e::LumvexIn(folder, {mode.arg}))) << term.Error();
  ASSERT_TRUE(term.WaitForText(mode.row, mode.col, mode.ready)) << term.ScreenDump();
  term.WaitFor([] { return false; }, 200ms);
  const Picture before = Capture(term);

  ASSERT_TRUE(term.Resize(12, 40));
  EXPECT_TRUE(term.WaitFor([&] { return ScreenWords(term) == NoticeWords(12, 40); }, 5s))
      << term.ScreenDump();
  EXPECT_NE(NoticeWords(12, 40).find("this one is 40x12."), std::string::npos);

  ASSERT_TRUE(term.Resize(25, 80));
  EXPECT_TRUE(term.WaitFor([&] { return Capture(term) == before; }, 5s))
      << PictureDifference(before, Capture(term)) << term.ScreenDump();

  // Still alive and answering keys on the grown terminal.
  ASSERT_TRUE(term.SendKeys(mode.arg == std::string("/S") ? "\033" : "q"));
  const ExitResult exit = term.WaitForExit(15s);
  EXPECT_TRUE(exit.ExitedWith(0)) << exit.Describe() << term.ScreenDump();
  EXPECT_EQ("", e2e::RestoreProblems(term));
}

TEST_P(Resize, ManyResizesInARowLeaveNoGarbage) {
  // Given a burst of size changes faster than the program polls, the last size should win and
  // the picture end up exactly as before.
  const ModeCase& mode = GetParam();
  TempFolder folder;
  WriteFiles(folder);
  PtyTerminal term;
  ASSERT_TRUE(term.Start(e2e::LumvexIn(folder, {mode.arg}))) << term.Error();
  ASSERT_TRUE(term.WaitForText(mode.row, mode.col, mode.ready)) << term.ScreenDump();
  term.WaitFor([] { return false; }, 200ms);
  const Picture before = Capture(term);
  const int sizes[][2] = {{10, 30}, {30, 100}, {5, 79}, {24, 80}, {26, 81}, {1, 1}, {25, 80}};
  for (const auto& size : sizes) {
    ASSERT_TRUE(term.Resize(size[0], size[1]));
    term.Pump(std::chrono::milliseconds{3});
  }
  EXPECT_TRUE(term.WaitFor([&] { return Capture(term) == before; }, 5s))
      << PictureDifference(before, Capture(term)) << term.ScreenDump();
  EXPECT_TRUE(term.Running());
}

INSTANTIATE_TEST_SUITE_P(Modes, Resize, ::testing::Values(kList, kEditor),
                         [](const ::testing::TestParamInfo<ModeCase>& info) {
                           return std::string(info.param.name);
                         });

struct SizeCase {
  const char* name;
  int rows;
  int cols;
  friend void PrintTo(const SizeCase& c, std::ostream* os) { *os << c.name; }
};

class StartSize : public ::testing::TestWithParam<SizeCase> {};

TEST_P(StartSize, ShowsThePartThatFitsAndTheWholeOnceGrown) {
  // Given a terminal of another size at the start, the list should show the notice of the size
  // needed on a smaller one, with nothing of the picture, and its usual picture at the top left
  // of a larger one (nothing beyond 80x25); grown to 80x25 it should show the usual picture
  // exactly.
  std::string problem;
  const Picture reference = ReferencePicture(kList, problem);
  ASSERT_TRUE(problem.empty()) << problem;
  TempFolder folder;
  WriteFiles(folder);
  LaunchOptions options = e2e::LumvexIn(folder, {"/L"});
  options.rows = GetParam().rows;
  options.cols = GetParam().cols;
  PtyTerminal term;
  ASSERT_TRUE(term.Start(options)) << term.Error();
  const bool small = GetParam().rows < 25 || GetParam().cols < 80;
  if (small) {
    const std::string notice = NoticeWords(GetParam().rows, GetParam().cols);
    EXPECT_TRUE(term.WaitFor([&] { return ScreenWords(term) == notice; }, 5s))
        << "want \"" << notice << "\"" << term.ScreenDump();
  } else {
    EXPECT_TRUE(term.WaitFor(
        [&] {
          const Picture now = Capture(term);
          return !now.text.empty() && now.text[0] != "" &&
                 CornerDifference(reference, now).empty() && term.Output().size() > 20;
        },
        5s))
        << CornerDifference(reference, Capture(term)) << term.ScreenDump();
  }
  if (!small && (GetParam().rows > 25 || GetParam().cols > 80)) {
    term.WaitFor([] { return false; }, 200ms);
    std::string outside;
    for (int row = 1; row <= term.Rows(); ++row) {
      for (int col = 1; col <= term.Cols(); ++col) {
        if (row <= 25 && col <= 80) continue;
        if (term.Cell(row, col).text != " ") outside += term.Cell(row, col).text;
      }
    }
    EXPECT_EQ("", outside) << "drawn outside the 80x25 area" << term.ScreenDump();
  }
  ASSERT_TRUE(term.Resize(25, 80));
  EXPECT_TRUE(term.WaitFor([&] { return Capture(term) == reference; }, 5s))
      << PictureDifference(reference, Capture(term)) << term.ScreenDump();
  ASSERT_TRUE(term.SendKeys("q"));
  const ExitResult exit = term.WaitForExit(15s);
  EXPECT_TRUE(exit.ExitedWith(0)) << exit.Describe();
  EXPECT_EQ("", e2e::RestoreProblems(term));
}

INSTANTIATE_TEST_SUITE_P(Sizes, StartSize,
                         ::testing::Values(SizeCase{"Small", 12, 40}, SizeCase{"OneCell", 1, 1},
                                           SizeCase{"NarrowAndTall", 40, 20},
                                           SizeCase{"Large", 50, 132}),
                         [](const ::testing::TestParamInfo<SizeCase>& info) {
                           return std::string(info.param.name);
                         });

struct SmallRunCase {
  const char* name;
  bool grows;  // the terminal is made large enough; otherwise a key is typed on the notice
  friend void PrintTo(const SmallRunCase& c, std::ostream* os) { *os << c.name; }
};

class SmallTerminalRun : public ::testing::TestWithParam<SmallRunCase> {};

TEST_P(SmallTerminalRun, NoCountdownRunsBehindTheSizeNotice) {
  // Given a low-priority item offered on an 80x24 terminal, only the size notice shows and no
  // countdown runs out behind it: longer than a countdown later nothing has been handed off.
  // Grown to 80x25, the countdown starts then and a key cancels the item; a key on the notice
  // instead ends the run, changes nothing and says why.
  const SmallRunCase& c = GetParam();
  TempFolder folder;
  WriteFiles(folder);
  LaunchOptions options = e2e::LumvexIn(folder, {"/1"});
  options.rows = 24;
  options.cols = 80;
  PtyTerminal term;
  ASSERT_TRUE(term.Start(options)) << term.Error();
  const std::string notice = NoticeWords(24, 80);
  ASSERT_TRUE(term.WaitFor([&] { return ScreenWords(term) == notice; }, 5s))
      << "want \"" << notice << "\"" << term.ScreenDump();
  term.WaitFor([] { return false; }, 11s);
  ASSERT_TRUE(term.Running()) << "the run ended behind the size notice";
  EXPECT_FALSE(folder.Exists(kHandOff)) << "the countdown ran out behind the size notice";
  EXPECT_EQ(FirstFile(), folder.Read(kFile1));
  if (c.grows) {
    ASSERT_TRUE(term.Resize(25, 80));
    ASSERT_TRUE(term.WaitForTextAnywhere("(Press any key within 10 seconds to cancel.)", 5s))
        << term.ScreenDump();
    for (int i = 0; i < 5 && !term.WaitForTextAnywhere("Canceled", 1s); ++i) term.SendKeys("x");
  } else {
    ASSERT_TRUE(term.SendKeys("x"));
  }
  const ExitResult exit = term.WaitForExit(15s);
  EXPECT_TRUE(exit.ExitedWith(0)) << exit.Describe();
  EXPECT_EQ("", e2e::RestoreProblems(term));
  EXPECT_FALSE(folder.Exists(kHandOff));
  const std::optional<std::string> after = folder.Read(kFile1);
  ASSERT_TRUE(after.has_value());
  if (c.grows) {
    EXPECT_NE(std::string::npos, after->find("\"Backup the home folder\",\"L\",\"D\""))
        << Shown(after);
  } else {
    EXPECT_EQ(FirstFile(), *after);
    EXPECT_NE(std::string::npos, term.Output().find("the terminal is smaller than 80x25"))
        << term.Output().substr(term.Output().size() > 300 ? term.Output().size() - 300 : 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Endings, SmallTerminalRun,
                         ::testing::Values(SmallRunCase{"Grown", true},
                                           SmallRunCase{"KeyOnTheNotice", false}),
                         [](const ::testing::TestParamInfo<SmallRunCase>& info) {
                           return std::string(info.param.name);
                         });

// How the program is cut off from a terminal.
enum class NoTerminal {
  kOutputToFile,  // no controlling terminal, stdout a file
  kOutputToPipe,  // no controlling terminal, stdout a pipe
  kOutputAway,    // keys from a pty, stdout a file
  kInputAway,     // stdout a pty, stdin /dev/null
};

struct HeadlessCase {
  const char* name;
  NoTerminal how;
  const char* arg;
  int status;
  // Text that standard error (or the pty) must show; empty: none asked for.
  const char* message;
  // The files after the run: unchanged, or the hand-off of item 1.
  bool handsOff;
  friend void PrintTo(const HeadlessCase& c, std::ostream* os) { *os << c.name; }
};

constexpr const char* kNeedsTerminal =
    "lumvex: the setup editor needs a terminal; nothing was changed.";
constexpr const char* kCannotShowFullScreen =
    "lumvex: this terminal cannot show the full screen (TERM is unset or \"dumb\"), and the "
    "setup editor needs it; nothing was changed.";

class WithoutTerminal : public ::testing::TestWithParam<HeadlessCase> {};

TEST_P(WithoutTerminal, RunsToItsEndWithoutEscapeCodes) {
  // Given no usable terminal, a countdown should simply run out and hand its item off, the
  // list should end at once, and the setup editor should end with a clear message and write
  // nothing; no escape code may reach the output.
  const HeadlessCase& c = GetParam();
  TempFolder folder;
  WriteFiles(folder);
  LaunchOptions options = e2e::LumvexIn(folder, {c.arg});
  std::string output;
  int status = -1;
  if (c.how == NoTerminal::kOutputToFile || c.how == NoTerminal::kOutputToPipe) {
    const PlainRun run = RunWithoutTerminal(
        options, c.how == NoTerminal::kOutputToFile ? OutputTo::kFile : OutputTo::kPipe, 20s);
    ASSERT_TRUE(run.started);
    ASSERT_FALSE(run.timedOut) << "it never ended";
    ASSERT_EQ(0, run.signal) << strsignal(run.signal);
    status = run.exitCode;
    output = run.out;
    if (*c.message) {
      EXPECT_NE(std::string::npos, run.err.find(c.message)) << Shown(run.err);
    }
    EXPECT_EQ(std::string::npos, run.err.find('\033')) << Shown(run.err);
  } else {
    TempFolder elsewhere;
    const std::string outFile = (elsewhere.Path() / "out").string();
    if (c.how == NoTerminal::kOutputAway || c.how == NoTerminal::kInputAway) {
      const char* script = c.how == NoTerminal::kOutputAway ? "exec \"$0\" \"$1\" > \"$2\""
                                                            : "exec \"$0\" \"$1\" < /dev/null";
      options.args = {"-c", script, LUMVEX_BINARY, c.arg, outFile};
      options.program = "/bin/sh";
    }
    PtyTerminal term;
    ASSERT_TRUE(term.Start(options)) << term.Error();
    const ExitResult exit = term.WaitForExit(20s);
    ASSERT_TRUE(exit.Exited()) << exit.Describe();
    status = exit.code;
    output = term.Output() + elsewhere.Read("out").value_or("");
    if (*c.message) {
      EXPECT_TRUE(term.WaitForTextAnywhere(c.message, 1s)) << term.ScreenDump();
    }
    EXPECT_EQ("", e2e::RestoreProblems(term));
  }
  EXPECT_EQ(c.status, status);
  EXPECT_EQ(std::string::npos, output.find('\033')) << Shown(output);
  if (c.handsOff) {
    EXPECT_EQ(HandOffText("tar czf /tmp/home.tgz ~", 1), folder.Read(kHandOff));
    const std::optional<std::string> after = folder.Read(kFile1);
    ASSERT_TRUE(after.has_value());
    EXPECT_NE(std::string::npos, after->find("\"Backup the home folder\",\"L\",\"R\"\r\n"))
        << Shown(after);
  } else {
    EXPECT_EQ(FirstFile(), folder.Read(kFile1));
    EXPECT_EQ((std::vector<std::string>{kFile1, kFile2}), folder.Names());
  }
  EXPECT_EQ(SecondFile(), folder.Read(kFile2));
}

INSTANTIATE_TEST_SUITE_P(
    Ways, WithoutTerminal,
    ::testing::Values(
        HeadlessCase{"CountdownToAFile", NoTerminal::kOutputToFile, "/1", 0, "", true},
        HeadlessCase{"ListToAPipe", NoTerminal::kOutputToPipe, "/L", 0, "", false},
        HeadlessCase{"ListToAFile", NoTerminal::kOutputToFile, "/L", 0, "", false},
        HeadlessCase{"EditorToAPipe", NoTerminal::kOutputToPipe, "/S", 1, kNeedsTerminal, false},
        HeadlessCase{"HelpToAPipe", NoTerminal::kOutputToPipe, "/?", 0, "", false},
        HeadlessCase{"ListWithItsOutputRedirected", NoTerminal::kOutputAway, "/L", 0, "", false},
        HeadlessCase{"EditorWithItsOutputRedirected", NoTerminal::kOutputAway, "/S", 1,
                     kNeedsTerminal, false},
        HeadlessCase{"ListWithItsInputRedirected", NoTerminal::kInputAway, "/L", 0, "", false},
        HeadlessCase{"EditorWithItsInputRedirected", NoTerminal::kInputAway, "/S", 1,
                     kNeedsTerminal, false}),
    [](const ::testing::TestParamInfo<HeadlessCase>& info) {
      return std::string(info.param.name);
    });

TEST(WithoutTerminalOutOfSync, MismatchedPairEndsWithTheMessageAndWritesNothing) {
  // Given a pair out of step and no terminal, the start that would go to the setup editor
  // should end with the clear message and leave both files alone.
  TempFolder folder;
  const std::string first =
      FirstFileText("06-14-2024", 11854, 36000, 14400, {{"Backup", "L", "N"}, {"Mail", "M", "N"}});
  const std::string second = SecondDataFile({"echo backup"});
  ASSERT_TRUE(folder.Write(kFile1, first));
  ASSERT_TRUE(folder.Write(kFile2, second));
  const PlainRun run = RunWithoutTerminal(e2e::LumvexIn(folder, {"/L"}), OutputTo::kPipe, 20s);
  ASSERT_TRUE(run.started);
  ASSERT_FALSE(run.timedOut);
  EXPECT_EQ(1, run.exitCode);
  EXPECT_NE(std::string::npos, run.err.find(kNeedsTerminal)) << Shown(run.err);
  EXPECT_EQ(std::string::npos, run.out.find('\033')) << Shown(run.out);
  EXPECT_EQ(first, folder.Read(kFile1));
  EXPECT_EQ(second, folder.Read(kFile2));
  EXPECT_EQ((std::vector<std::string>{kFile1, kFile2}), folder.Names());
}

// How the terminal knows no control sequences.
struct PlainCase {
  const char* name;
  const char* term;  // nullptr: TERM unset
  friend void PrintTo(const PlainCase& c, std::ostream* os) { *os << c.name; }
};

LaunchOptions OnPlainTerminal(const TempFolder& folder, const PlainCase& c,
                              std::vector<std::string> args) {
  LaunchOptions options = e2e::LumvexIn(folder, std::move(args));
  if (c.term == nullptr) {
    options.UnsetEnv("TERM");
  } else {
    options.SetEnv("TERM", c.term);
  }
  return options;
}

class PlainTerminal : public ::testing::TestWithParam<PlainCase> {};

TEST_P(PlainTerminal, ACountdownShowsPlainLinesAndAKeyCancelsIt) {
  // Given a real terminal without control sequences, a low-priority item's countdown should
  // show as plain lines and a key should cancel it, with not one escape byte in the output.
  TempFolder folder;
  WriteFiles(folder);
  PtyTerminal term;
  ASSERT_TRUE(term.Start(OnPlainTerminal(folder, GetParam(), {"/1"}))) << term.Error();
  ASSERT_TRUE(term.WaitFor([&] {
    return term.Output().find("(Press any key within 10 seconds to cancel.)\r\n") !=
           std::string::npos;
  })) << Shown(term.Output());
  // A key that comes in the moment the notice is shown counts as typed ahead: press again.
  for (int i = 0; i < 5; ++i) {
    ASSERT_TRUE(term.SendKeys("x"));
    if (term.WaitFor([&] { return term.Output().find("Canceled") != std::string::npos; }, 1s)) {
      break;
    }
  }
  const ExitResult exit = term.WaitForExit(15s);
  EXPECT_TRUE(exit.ExitedWith(0)) << exit.Describe();
  const std::string& out = term.Output();
  EXPECT_EQ(std::string::npos, out.find('\033')) << Shown(out);
  EXPECT_EQ(0u, out.find("LUMVEX\r\n")) << Shown(out);
  EXPECT_NE(std::string::npos, out.find("\r\nRunning Backup the home folder")) << Shown(out);
  EXPECT_NE(std::string::npos, out.find("\r\nCanceled\r\n")) << Shown(out);
  EXPECT_NE(std::string::npos, out.find("\r\nExiting...\r\n")) << Shown(out);
  EXPECT_FALSE(folder.Exists(kHandOff)) << "the cancelled item was handed off";
  const std::optional<std::string> after = folder.Read(kFile1);
  ASSERT_TRUE(after.has_value());
  EXPECT_NE(std::string::npos, after->find("\"Backup the home folder\",\"L\",\"D\"\r\n"))
      << Shown(after);
  EXPECT_EQ("", e2e::RestoreProblems(term));
}

TEST_P(PlainTerminal, TheListWaitsForAKey) {
  // Given the list on such a terminal, it should show its lines and end on a key, not at once.
  TempFolder folder;
  WriteFiles(folder);
  PtyTerminal term;
  ASSERT_TRUE(term.Start(OnPlainTerminal(folder, GetParam(), {"/L"}))) << term.Error();
  ASSERT_TRUE(term.WaitFor([&] {
    return term.Output().find("tar czf /tmp/home.tgz ~\r\n") != std::string::npos;
  })) << Shown(term.Output());
  term.WaitFor([] { return false; }, 300ms);
  ASSERT_TRUE(term.Running()) << "the list ended without a key";
  ASSERT_TRUE(term.SendKeys("q"));
  const ExitResult exit = term.WaitForExit(15s);
  EXPECT_TRUE(exit.ExitedWith(0)) << exit.Describe();
  EXPECT_EQ(std::string::npos, term.Output().find('\033')) << Shown(term.Output());
  EXPECT_NE(std::string::npos, term.Output().find("Cut Off Time 4  hrs. 0   mins."))
      << Shown(term.Output());
  EXPECT_EQ(FirstFile(), folder.Read(kFile1));
  EXPECT_EQ("", e2e::RestoreProblems(term));
}

TEST_P(PlainTerminal, TheSetupEditorRefusesAndChangesNothing) {
  // Given such a terminal, where the focus highlight cannot be seen, the setup editor should
  // end with a message that says the terminal cannot show the full screen (there is one, so
  // not that there is none), status 1 and both data files as they were.
  TempFolder folder;
  WriteFiles(folder);
  PtyTerminal term;
  ASSERT_TRUE(term.Start(OnPlainTerminal(folder, GetParam(), {"/S"}))) << term.Error();
  const ExitResult exit = term.WaitForExit(15s);
  EXPECT_TRUE(exit.ExitedWith(1)) << exit.Describe();
  EXPECT_NE(std::string::npos, term.Output().find(kCannotShowFullScreen)) << Shown(term.Output());
  EXPECT_EQ(std::string::npos, term.Output().find(kNeedsTerminal)) << Shown(term.Output());
  EXPECT_EQ(std::string::npos, term.Output().find('\033')) << Shown(term.Output());
  EXPECT_EQ(FirstFile(), folder.Read(kFile1));
  EXPECT_EQ((std::vector<std::string>{kFile1, kFile2}), folder.Names());
  EXPECT_EQ("", e2e::RestoreProblems(term));
}

INSTANTIATE_TEST_SUITE_P(Terms, PlainTerminal,
                         ::testing::Values(PlainCase{"Dumb", "dumb"}, PlainCase{"Unset", nullptr}),
                         [](const ::testing::TestParamInfo<PlainCase>& info) {
                           return std::string(info.param.name);
                         });

class SlowLink : public ::testing::TestWithParam<int> {};

TEST_P(SlowLink, ASplitDownArrowMovesTheFocus) {
  // Given a Down arrow whose bytes come some tens of milliseconds apart (a slow remote link),
  // the editor should move the focus from the hours to the minutes, not take the Esc and end.
  TempFolder folder;
  WriteFiles(folder);
  PtyTerminal term;
  ASSERT_TRUE(term.Start(e2e::LumvexIn(folder, {"/S"}))) << term.Error();
  ASSERT_TRUE(term.WaitForText(3, 50, "mins.")) << term.ScreenDump();
  term.WaitFor([] { return false; }, 200ms);
  const int focused = term.Cell(3, 39).bg;
  const int plain = term.Cell(3, 47).bg;
  ASSERT_NE(focused, plain);
  ASSERT_TRUE(term.SendKeys("\033"));
  std::this_thread::sleep_for(std::chrono::milliseconds(GetParam()));
  ASSERT_TRUE(term.SendKeys("[B"));
  EXPECT_TRUE(term.WaitFor(
      [&] { return term.Cell(3, 47).bg == focused && term.Cell(3, 39).bg == plain; }, 5s))
      << term.ScreenDump();
  ASSERT_TRUE(term.Running()) << "the split arrow was taken as Esc";
  EXPECT_EQ(FirstFile(), folder.Read(kFile1)) << "saved on a split arrow";
  ASSERT_TRUE(term.SendKeys("\033"));
  const ExitResult exit = term.WaitForExit(15s);
  EXPECT_TRUE(exit.ExitedWith(0)) << exit.Describe();
}

INSTANTIATE_TEST_SUITE_P(Gaps, SlowLink, ::testing::Values(40, 90),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return std::to_string(info.param) + "ms";
                         });

}  // namespace
}  // namespace lumvex::reliability

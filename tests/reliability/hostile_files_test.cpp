// Hand-made and damaged data files fed to the real binary: the reading rules hold, nothing crashes,
// memory stays bounded and the screen shows nothing outside its layout.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <regex>

#include "reliability/reliability_support.h"
#include "support/cut_off_save.h"

namespace lumvex::reliability {
namespace {

using namespace std::chrono_literals;
using testing::EmptySlotLines;
using testing::FirstDataFileOfLines;
using testing::SecondDataFileOfLines;

// Fields as long as a data file within its 64 KiB bound can hold.
constexpr size_t kLongField = 60 * 1024;
const std::string kRecord = "\"06-14-2024\",11854,36000,14400\r\n";
const std::string kTwoCommands = SecondDataFileOfLines({"\"echo one\"\r\n", "\"echo two\"\r\n"});

std::string TenCommands() {
  std::string out;
  for (int i = 1; i <= 10; ++i) out += "\"echo " + std::to_string(i) + "\"\r\n";
  return out;
}

// The editor's highlight as the terminal shows it: colour 5 through its bright white palette entry.
constexpr int kHighlight = 15;

// Box characters as the terminal shows them.
const char* const kSide = "║";

// What is wrong with the fixed layout of the list screen: the bars, the heading row, the box
// and the columns outside it. Whatever the data, nothing may stand outside its place.
std::string LayoutProblems(const PtyTerminal& term) {
  std::string problems;
  auto expect = [&](int row, int col, const std::string& text) {
    if (term.Text(row, col, 1) != text) {
      problems += "at " + std::to_string(row) + "," + std::to_string(col) + " \"" +
                  term.Text(row, col, 1) + "\" instead of \"" + text + "\"; ";
    }
  };
  const std::string title = std::string(36, ' ') + "LUMVEX" + std::string(38, ' ');
  if (term.RowText(1) != title) problems += "row 1 is not the bare title bar; ";
  if (term.RowText(25) != std::string(80, ' ')) problems += "row 25 is not the empty bar; ";
  for (int col = 1; col <= 80; ++col) {
    if (term.Cell(1, col).bg != 4 || term.Cell(25, col).bg != 4) {
      problems += "bar colours broken at column " + std::to_string(col) + "; ";
      break;
    }
    if (term.Cell(2, col).bg != 6) {
      problems += "last-run line colours broken at column " + std::to_string(col) + "; ";
      break;
    }
  }
  if (term.Text(3, 3, 4) != "NAME" || term.Text(3, 63, 16) != "PRIORITY  STATUS") {
    problems += "heading row broken; ";
  }
  expect(4, 2, "╔");
  expect(4, 79, "╗");
  expect(24, 2, "╚");
  expect(24, 79, "╝");
  for (int row = 5; row <= 23; ++row) {
    expect(row, 2, row % 2 == 1 ? kSide : "╠");
    expect(row, 79, row % 2 == 1 ? kSide : "╣");
  }
  for (int row = 3; row <= 24; ++row) {
    expect(row, 1, " ");
    expect(row, 80, " ");
  }
  return problems;
}

struct HostileCase {
  const char* name;
  std::string first;
  std::string second;
  // 0: the list shows; otherwise the fatal error number.
  int error;
  // Texts the list must show: (row, column, text).
  std::vector<std::tuple<int, int, std::string>> shows;
  friend void PrintTo(const HostileCase& c, std::ostream* os) { *os << c.name; }
};

std::string NameLine(const std::string& name) {
  return "\"" + name + "\",\"L\",\"N\"\r\n";
}

std::vector<HostileCase> HostileCases() {
  const std::string megaName(kLongField, 'A');
  const std::string name300 = std::string(100, 'x') + std::string(100, 'y') + std::string(100, 'z');
  return {
      {"SixtyKiBQuotedName",
       FirstDataFileOfLines(kRecord, {NameLine(megaName)}),
       SecondDataFileOfLines({"\"echo one\"\r\n"}),
       0,
       {{5, 4, std::string(60, 'A')}, {5, 64, "  L"}}},
      {"SixtyKiBUnquotedName",
       FirstDataFileOfLines(kRecord, {megaName + ",L,N\r\n"}),
       SecondDataFileOfLines({"\"echo one\"\r\n"}),
       0,
       {{5, 4, std::string(60, 'A')}, {5, 66, "L"}, {5, 75, "N"}}},
      {"SixtyKiBCommand",
       FirstDataFileOfLines(kRecord, {NameLine("One")}),
       SecondDataFileOfLines({"\"" + std::string(kLongField, 'c') + "\"\r\n"}),
       0,
       {{6, 3, std::string(76, 'c')}}},
      {"SixtyKiBNumber",
       FirstDataFileOfLines("\"06-14-2024\",11854," + std::string(kLongField, '9') + ",14400\r\n",
                            {NameLine("One")}),
       SecondDataFileOfLines({"\"echo one\"\r\n"}),
       0,
       {{5, 4, "One"}}},
      {"SixtyKiBLineOfBlanksBeforeAField",
       FirstDataFileOfLines(kRecord, {std::string(kLongField, ' ') + NameLine("One")}),
       SecondDataFileOfLines({"\"echo one\"\r\n"}),
       0,
       {{5, 4, "One"}}},
      {"NameOf300Characters",
       FirstDataFileOfLines(kRecord, {NameLine(name300)}),
       SecondDataFileOfLines({"\"echo one\"\r\n"}),
       0,
       {{5, 4, std::string(60, 'x')}, {5, 66, "L"}}},
      {"NulBytesInFields",
       FirstDataFileOfLines(kRecord,
                            {NameLine(std::string("Ab\0cd", 5)), NameLine(std::string("\0\0", 2))}),
       SecondDataFileOfLines({std::string("\"echo \0one\"\r\n", 13), "\"echo two\"\r\n"}),
       0,
       {{5, 4, "Ab cd"}, {7, 75, "N"}}},
      {"BytesAbove127",
       FirstDataFileOfLines(kRecord, {NameLine("Caf\x82 \xe9\xfe\xff!")}),
       SecondDataFileOfLines({"\"echo one\"\r\n"}),
       0,
       {{5, 4, "Café Θ■\u00a0!"}}},
      {"LinesEndedByCrAlone",
       "\"06-14-2024\",11854,36000,14400\r\"One\",\"L\",\"N\"\r\"Two\",\"M\",\"D\"\r\"\",\"\","
       "\"\"\r",
       "\"echo one\"\r\"echo two\"\r\"\"\r",
       0,
       {{5, 4, "One"}, {7, 4, "Two"}, {7, 75, "D"}}},
      {"CrInsideAQuotedName",
       FirstDataFileOfLines(kRecord, {NameLine("Ab\rcd"), NameLine("Two")}),
       kTwoCommands,
       0,
       {{5, 4, "Ab♪cd"}, {7, 4, "Two"}}},
      {"UnquotedFieldsEndAtABareCr",
       FirstDataFileOfLines(kRecord, {"One\rL\rN\r"}),
       SecondDataFileOfLines({"\"echo one\"\r\n"}),
       0,
       {{5, 4, "One"}, {5, 66, "L"}, {5, 75, "N"}}},
      {"EndOfFileMarkInsideQuotes",
       FirstDataFileOfLines(kRecord, {NameLine("Ab\x1a"
                                               "cd")}),
       SecondDataFileOfLines({"\"echo one\"\r\n"}),
       0,
       {{5, 4, "Ab→cd"}}},
      {"EndOfFileMarkAfterTheLastLine",
       FirstDataFileOfLines(kRecord, {NameLine("One")}) + "\x1a",
       SecondDataFileOfLines({"\"echo one\"\r\n"}) + "\x1a",
       0,
       {{5, 4, "One"}}},
      {"EndOfFileMarkInAnUnquotedName",
       kRecord +
           "Ab\x1a"
           "cd,L,N\r\n" +
           EmptySlotLines(9),
       SecondDataFileOfLines({"\"echo one\"\r\n"}),
       62,
       {}},
      {"EndOfFileMarkWhereTheRecordGoesOn",
       "\"06-14-2024\",11854,\x1a"
       "36000,14400\r\n" +
           EmptySlotLines(10),
       SecondDataFileOfLines({}),
       62,
       {}},
      {"EmptyFirstFile", "", SecondDataFileOfLines({}), 62, {}},
      {"FirstFileOfNulBytesOnly", std::string(4096, '\0'), SecondDataFileOfLines({}), 62, {}},
      {"UnclosedQuoteAtTheEndOfTheLastField",
       kRecord + NameLine("1") + NameLine("2") + NameLine("3") + NameLine("4") + NameLine("5") +
           NameLine("6") + NameLine("7") + NameLine("8") + NameLine("9") + "\"10\",\"M\",\"D",
       SecondDataFileOfLines({"\"c1\"\r\n", "\"c2\"\r\n", "\"c3\"\r\n", "\"c4\"\r\n", "\"c5\"\r\n",
                              "\"c6\"\r\n", "\"c7\"\r\n", "\"c8\"\r\n", "\"c9\"\r\n", "\"c10"}),
       0,
       {{23, 4, "10"}, {23, 66, "M"}, {23, 75, "D"}, {24, 39, "c10"}}},
  };
}

class HostileFile : public ::testing::TestWithParam<HostileCase> {};

TEST_P(HostileFile, ListModeReadsByTheRulesAndKeepsItsLayout) {
  // Given a damaged or hand-made pair, the list mode should either show what the reading rules
  // make of it, with every bar, border and margin in its place, or end in the fatal report;
  // never crash, change a file, or use more memory than a few times the file's size.
  const HostileCase& c = GetParam();
  TempFolder folder;
  ASSERT_TRUE(folder.Write(kFile1, c.first));
  ASSERT_TRUE(folder.Write(kFile2, c.second));
  PtyTerminal term;
  ASSERT_TRUE(term.Start(e2e::LumvexIn(folder, {"/L"}))) << term.Error();
  std::optional<long> peakKb;

  if (c.error == 0) {
    ASSERT_TRUE(term.WaitForText(3, 50, " mins.", 20s)) << term.ScreenDump();
    term.WaitFor([] { return false; }, 100ms);
    for (const auto& [row, col, text] : c.shows) {
      EXPECT_EQ("", term.CheckSpan(row, col, text, e2e::kAnyColour, e2e::kAnyColour));
    }
    EXPECT_EQ("", LayoutProblems(term)) << term.ScreenDump();
    // Everything is loaded and drawn by now; the list only waits for its key.
    peakKb = PeakResidentKb(term.Pid());
    term.SendKeys("q");
  }
  const ExitResult exit = term.WaitForExit(20s);
  ASSERT_TRUE(exit.Exited()) << exit.Describe() << term.ScreenDump();
  if (c.error == 0) {
    EXPECT_EQ(0, exit.code) << term.ScreenDump();
  } else {
    EXPECT_NE(0, exit.code);
    const std::regex report("Error " + std::to_string(c.error) + "  at pgm-ctr: [0-9]+ +");
    bool found = false;
    for (int row = 1; row <= term.Rows(); ++row) {
      found = found || std::regex_match(term.RowText(row), report);
    }
    EXPECT_TRUE(found) << term.ScreenDump();
  }
  EXPECT_EQ("", e2e::RestoreProblems(term));
  EXPECT_TRUE(c.first == folder.Read(kFile1) && c.second == folder.Read(kFile2))
      << "the list mode changed a data file";

  if (c.error != 0) return;  // gone at once: nothing to measure
  ASSERT_TRUE(peakKb.has_value());
#if defined(__SANITIZE_ADDRESS__)
  // The sanitizer's shadow memory makes the resident size meaningless; the rest still counts.
  RecordProperty("peakResidentKb", "not measured under the address sanitizer");
#else
  const long limitKb = static_cast<long>(4 * (c.first.size() + c.second.size()) / 1024) + 8 * 1024;
  EXPECT_LT(*peakKb, limitKb) << "peak resident size " << *peakKb << " KiB";
#endif
}

INSTANTIATE_TEST_SUITE_P(Files, HostileFile, ::testing::ValuesIn(HostileCases()),
                         [](const ::testing::TestParamInfo<HostileCase>& info) {
                           return std::string(info.param.name);
                         });

struct LongFieldCase {
  const char* name;
  std::string first;
  std::string second;
  // The editor's field that holds the long text, and where its highlight begins.
  int field;
  int row;
  int col;
  friend void PrintTo(const LongFieldCase& c, std::ostream* os) { *os << c.name; }
};

class LongField : public ::testing::TestWithParam<LongFieldCase> {};

TEST_P(LongField, StaysInsideItsRowOfTheList) {
  // Given a field far longer than its place (possible only in a hand-edited file), the list
  // should still show its bars, box and margins intact: the field may be cut, but it must not
  // run into the box, the rows below or the bottom bar, nor scroll the screen.
  TempFolder folder;
  ASSERT_TRUE(folder.Write(kFile1, GetParam().first));
  ASSERT_TRUE(folder.Write(kFile2, GetParam().second));
  PtyTerminal term;
  ASSERT_TRUE(term.Start(e2e::LumvexIn(folder, {"/L"}))) << term.Error();
  // A field that scrolled the screen moves the heading away: then give the drawing a moment.
  if (!term.WaitForText(3, 26, "Cut Off Time ", 3s)) term.WaitFor([] { return false; }, 1s);
  term.WaitFor([] { return false; }, 100ms);
  EXPECT_EQ("", LayoutProblems(term)) << term.ScreenDump();
  term.SendKeys("q");
  const ExitResult exit = term.WaitForExit(20s);
  EXPECT_TRUE(exit.ExitedWith(0)) << exit.Describe();
  EXPECT_EQ("", e2e::RestoreProblems(term));
}

TEST_P(LongField, StaysInsideItsRowOfTheEditorWithTheFocusOnIt) {
  // Given the same field in the setup editor, with the focus moved onto it so that it is drawn
  // highlighted, the bars, box and margins should stay intact as well.
  TempFolder folder;
  ASSERT_TRUE(folder.Write(kFile1, GetParam().first));
  ASSERT_TRUE(folder.Write(kFile2, GetParam().second));
  PtyTerminal term;
  ASSERT_TRUE(term.Start(e2e::LumvexIn(folder, {"/S"}))) << term.Error();
  if (!term.WaitForText(3, 50, "mins.", 3s)) term.WaitFor([] { return false; }, 1s);
  if (GetParam().field > 1) {
    ASSERT_TRUE(term.SendKeys(std::string(static_cast<size_t>(GetParam().field - 1), '\t')));
  }
  const LongFieldCase& c = GetParam();
  EXPECT_TRUE(term.WaitFor([&] { return term.Cell(c.row, c.col).bg == kHighlight; }, 3s))
      << "the focus never reached the field" << term.ScreenDump();
  EXPECT_EQ("", LayoutProblems(term)) << term.ScreenDump();
  term.SendKeys("\033");
  const ExitResult exit = term.WaitForExit(20s);
  EXPECT_TRUE(exit.ExitedWith(0)) << exit.Describe();
  EXPECT_EQ("", e2e::RestoreProblems(term));
}

INSTANTIATE_TEST_SUITE_P(
    Fields, LongField,
    ::testing::Values(
        LongFieldCase{
            "Priority300",
            FirstDataFileOfLines(kRecord, {"\"One\",\"" + std::string(300, 'P') + "\",\"N\"\r\n",
                                           NameLine("Two")}),
            kTwoCommands, 4, 5, 66},
        LongFieldCase{
            "StatusOfTheLastSlot",
            FirstDataFileOfLines(kRecord, {NameLine("1"), NameLine("2"), NameLine("3"),
                                           NameLine("4"), NameLine("5"), NameLine("6"),
                                           NameLine("7"), NameLine("8"), NameLine("9"),
                                           "\"10\",\"L\",\"" + std::string(300, 'S') + "\"\r\n"}),
            TenCommands(), 41, 23, 75},
        LongFieldCase{
            "SixtyKiBRunDate",
            FirstDataFileOfLines("\"" + std::string(kLongField, '1') + "\",11854,36000,14400\r\n",
                                 {NameLine("One"), NameLine("Two")}),
            kTwoCommands, 1, 3, 39}),
    [](const ::testing::TestParamInfo<LongFieldCase>& info) {
      return std::string(info.param.name);
    });

TEST(HostileFileSave, KeepsEveryByteOfAFieldItDoesNotChange) {
  // Given a name with NUL, CR, an end-of-file mark, bytes above 127 and 300 characters, a
  // cancel that saves data file 1 should write that name back byte for byte: only the status
  // and the stamp change.
  TempFolder folder;
  const std::string name = std::string(
                               "N\0ul\rCR\x1a"
                               "EOF\x82\xff",
                               13) +
                           std::string(287, 'n');
  ASSERT_EQ(300u, name.size());
  const std::string record = "\"06-14-2024\",11854,36000,14400\r\n";
  ASSERT_TRUE(folder.Write(kFile1, FirstDataFileOfLines(record, {NameLine(name)})));
  ASSERT_TRUE(folder.Write(kFile2, SecondDataFileOfLines({"\"echo one\"\r\n"})));
  LaunchOptions options = e2e::LumvexIn(folder, {"/1"});
  if (!UseFakeStart(options, "@2024-06-15 09:00:00")) GTEST_SKIP() << "libfaketime not installed";

  PtyTerminal term;
  ASSERT_TRUE(term.Start(options)) << term.Error();
  ASSERT_TRUE(term.WaitForTextAnywhere("(Press any key within 10 seconds to cancel.)"))
      << term.ScreenDump();
  // The running line shows "Running " and the first 52 characters, and stays inside the box.
  EXPECT_EQ(
      "", term.CheckSpan(5, 4, "Running N ul♪CR→EOFé\u00a0nnn", e2e::kAnyColour, e2e::kAnyColour));
  EXPECT_EQ(kSide, term.Text(5, 79, 1)) << term.ScreenDump();
  for (int i = 0; i < 5 && term.SendKeys("x"); ++i) {
    if (term.WaitFor([&] { return term.Exit().has_value(); }, 1500ms)) break;
  }
  const ExitResult exit = term.WaitForExit(15s);
  ASSERT_TRUE(exit.ExitedWith(0)) << exit.Describe() << term.ScreenDump();
  EXPECT_EQ(Shown(FirstDataFileOfLines("\"06-15-2024\",11855,32400,14400\r\n",
                                       {"\"" + name + "\",\"L\",\"D\"\r\n"})),
            Shown(folder.Read(kFile1)));
}

}  // namespace
}  // namespace lumvex::reliability

namespace lumvex::reliability {
namespace {

// A data file far beyond the bound: a hand edit gone wrong, or junk appended to a good file.
struct OversizeCase {
  const char* name;
  const char* file;  // the file made too large
  std::uintmax_t size;
  int location;  // where the fatal report places the refusal
  friend void PrintTo(const OversizeCase& c, std::ostream* os) { *os << c.name; }
};

class OversizeDataFile : public ::testing::TestWithParam<OversizeCase> {};

TEST_P(OversizeDataFile, IsRefusedAtOnceWithoutBeingRead) {
  // Given a data file larger than the 64 KiB bound (a sparse one of 200 MB, or junk after a good
  // file), we should see the quiet check answer 4 with one line that names the file and says
  // it is too large, and a start end in the fatal report with the same reason; neither may read
  // the file at all (a shim fails any read of it and logs the try).
  const OversizeCase& c = GetParam();
  TempFolder folder;
  TempFolder logs;
  ASSERT_TRUE(folder.Write(
      kFile1, FirstFileText("06-14-2024", 11854, 36000, 14400, {{"Backup", "M", "N"}})));
  ASSERT_TRUE(folder.Write(kFile2, SecondDataFile({"echo backup"})));
  std::filesystem::resize_file(folder.Path() / c.file, c.size);
  const std::string log = (logs.Path() / "reads").string();
  auto shim = [&](LaunchOptions& options) {
    AddPreload(options, "fail_file_step",
               {{"LUMVEX_FAIL_OP", "read"},
                {"LUMVEX_FAIL_NAME", c.file},
                {"LUMVEX_FAIL_ERRNO", "EIO"},
                {"LUMVEX_FAIL_LOG", log}});
  };
  const std::string reason = std::string(c.file) +
                             " is damaged: it is larger than 64 KiB, far more than any data file "
                             "needs, so it was not read";

  LaunchOptions due = e2e::LumvexIn(folder, {"--due"});
  shim(due);
  const PlainRun check = RunWithoutTerminal(due, OutputTo::kFile, 10s);
  ASSERT_TRUE(check.started && !check.timedOut);
  EXPECT_EQ(4, check.exitCode);
  EXPECT_EQ("lumvex: " + reason + "; nothing was checked.\n", check.err);

  PtyTerminal term;
  LaunchOptions list = e2e::LumvexIn(folder, {"/L"});
  shim(list);
  ASSERT_TRUE(term.Start(list)) << term.Error();
  const ExitResult exit = term.WaitForExit(10s);
  ASSERT_TRUE(exit.Exited()) << exit.Describe() << term.ScreenDump();
  EXPECT_EQ(1, exit.code);
  const std::string report = "Error 75  at pgm-ctr: " + std::to_string(c.location);
  bool found = false;
  for (int row = 1; row <= term.Rows(); ++row) {
    found = found || term.RowText(row).starts_with(report);
  }
  EXPECT_TRUE(found) << term.ScreenDump();
  EXPECT_NE(term.Output().find(reason), std::string::npos) << term.ScreenDump();
  EXPECT_FALSE(std::filesystem::exists(log)) << "the oversize file was read";
  EXPECT_EQ(c.size, std::filesystem::file_size(folder.Path() / c.file));
}

INSTANTIATE_TEST_SUITE_P(
    Files, OversizeDataFile,
    ::testing::Values(OversizeCase{"SparseSecondFileOf200MB", kFile2, 200u << 20, 210},
                      OversizeCase{"SparseFirstFileOf200MB", kFile1, 200u << 20, 110},
                      OversizeCase{"JunkAfterAGoodFirstFile", kFile1, 1u << 20, 110},
                      OversizeCase{"OneByteOverTheBound", kFile2, 64u * 1024 + 1, 210}),
    [](const ::testing::TestParamInfo<OversizeCase>& info) {
      return std::string(info.param.name);
    });

}  // namespace
}  // namespace lumvex::reliability

namespace lumvex::reliability {
namespace {

// Runs `sh -c script` as the unprivileged user nobody, with `args` as $1, $2, ... and `folder`
// open as descriptor 3 (reached as /proc/self/fd/3, so that the folders above it need not be
// open to nobody); its exit status, or -1 when it could not be run.
int RunAsNobody(const std::string& script, const std::vector<std::string>& args,
                const std::filesystem::path& folder) {
  const pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (dir < 0 || dup2(dir, 3) < 0) _exit(126);
    std::vector<std::string> words{
        "setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "/bin/sh", "-c", script,
        "sh"};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    execvp("setpriv", argv.data());
    _exit(127);
  }
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A team folder of its owner that another user may add files to but not replace the owner's
// (sticky): that user's note and new copy of data file 2, in the earlier shape of the note and
// in the present one with the right versions.
struct PlantedNoteCase {
  const char* name;
  bool presentShape;
  friend void PrintTo(const PlantedNoteCase& c, std::ostream* os) { *os << c.name; }
};

class PlantedCutOffSave : public ::testing::TestWithParam<PlantedNoteCase> {};

TEST_P(PlantedCutOffSave, AnotherUsersCopyInAStickyTeamFolderIsNeverPutInPlace) {
  // Given a sticky group-writable folder of ours in which another user (nobody) has put a note
  // of a cut-off save and a new copy of data file 2 that runs a command of theirs, a start of
  // ours should never put that copy in place: both data files stay ours, byte for byte.
  if (geteuid() != 0) GTEST_SKIP() << "playing another user needs root";
  const PlantedNoteCase& c = GetParam();
  TempFolder folder;
  const std::string first =
      FirstFileText("06-14-2024", 11854, 36000, 14400, {{"Backup", "M", "D"}});
  const std::string second = SecondDataFile({"echo backup"});
  const std::string planted = SecondDataFile({"id > pwned.txt"});
  ASSERT_TRUE(folder.Write(kFile1, first));
  ASSERT_TRUE(folder.Write(kFile2, second));
  ASSERT_EQ(0, chown(folder.Path().c_str(), 0, 65534));
  ASSERT_EQ(0, chmod(folder.Path().c_str(), 01770));
  std::string note = "lumvex pending renames\n" + (folder.Path() / kFile1).string() + "\n" +
                     (folder.Path() / kFile2).string() + "\nend\n";
  if (c.presentShape) {
    note = testing::PendingSaveText({{kFile1, first, first}, {kFile2, second, planted}});
  }
  ASSERT_EQ(0, RunAsNobody("printf %s \"$1\" > /proc/self/fd/3/.lumvex.d2.lumvex-new && "
                           "printf %s \"$2\" > /proc/self/fd/3/.lumvex-pending-save",
                           {planted, note}, folder.Path()));

  PtyTerminal term;
  ASSERT_TRUE(term.Start(e2e::LumvexIn(folder, {"/L"}))) << term.Error();
  term.WaitFor([&] { return term.Exit().has_value() || term.Text(3, 50, 6) == " mins."; }, 10s);
  term.SendKeys("q");
  const ExitResult exit = term.WaitForExit(10s);
  EXPECT_TRUE(exit.Exited()) << exit.Describe() << term.ScreenDump();
  EXPECT_EQ(Shown(second), Shown(folder.Read(kFile2)));
  EXPECT_EQ(Shown(first), Shown(folder.Read(kFile1)));
  EXPECT_FALSE(folder.Exists("pwned.txt"));
}

INSTANTIATE_TEST_SUITE_P(Notes, PlantedCutOffSave,
                         ::testing::Values(PlantedNoteCase{"EarlierShape", false},
                                           PlantedNoteCase{"PresentShape", true}),
                         [](const ::testing::TestParamInfo<PlantedNoteCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace lumvex::reliability

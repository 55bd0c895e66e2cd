// Start-up: the command tail, the fixed order of its tests, help, bad item numbers, the
// out-of-step message, the common ending and the fatal report.
#include "app/start_up.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "store/data_files.h"
#include "support/data_file_bytes.h"
#include "support/fake_platform.h"

namespace lumvex {
namespace {

using testing::FakePlatform;

TEST(CommandTail, ArgumentsJoinedByBlanksLeadingBlanksRemoved) {
  const char* a[] = {"lumvex", "  /S", "x\t", " "};
  EXPECT_EQ(CommandTailOf(4, a), "/S x\t  ");
  const char* b[] = {"lumvex"};
  EXPECT_EQ(CommandTailOf(1, b), "");
  const char* c[] = {"lumvex", "", "/3"};
  EXPECT_EQ(CommandTailOf(3, c), "/3");
}

TEST(ChooseMode, FixedOrderOfTests) {
  struct Case {
    std::string tail;
    Mode mode;
  } cases[] = {
      {"", Mode::kDailyStart},     {"+++3", Mode::kReentry},      {"e+++10", Mode::kReentry},
      {"+++h2", Mode::kReentry},   {"+++", Mode::kDailyStart},    {"?", Mode::kHelp},
      {"/h", Mode::kHelp},         {"/?", Mode::kHelp},           {"/Sh", Mode::kHelp},
      {"help", Mode::kHelp},       {"/S", Mode::kSetup},          {"/s", Mode::kSetup},
      {"/L", Mode::kList},         {"/l", Mode::kList},           {"/F", Mode::kForcedRun},
      {"/f", Mode::kForcedRun},    {"/3", Mode::kSingleItem},     {"//3", Mode::kSingleItem},
      {"/3x", Mode::kSingleItem},  {"/3.9", Mode::kSingleItem},   {"/ 3", Mode::kSingleItem},
      {"/1E1", Mode::kSingleItem}, {"/0", Mode::kSingleItem},     {"/11", Mode::kSingleItem},
      {"/-2", Mode::kSingleItem},  {"/0.5", Mode::kSingleItem},   {"/F1", Mode::kSingleItem},
      {"/S1", Mode::kSingleItem},  {"/X", Mode::kDailyStart},     {"S", Mode::kDailyStart},
      {"5", Mode::kDailyStart},    {"/S ", Mode::kDailyStart},    {"/Setup", Mode::kDailyStart},
      {"3/", Mode::kSingleItem},   {"--due", Mode::kDueCheck},    {"--version", Mode::kVersion},
      {"-l", Mode::kUsageError},   {"-x", Mode::kUsageError},     {"--due x", Mode::kUsageError},
      {"-/3", Mode::kUsageError},  {"--", Mode::kUsageError},     {"-", Mode::kUsageError},
      {"--help", Mode::kHelp},     {"-h", Mode::kHelp},           {"--due?", Mode::kHelp},
      {"-+++3", Mode::kReentry},   {"x--due", Mode::kDailyStart},
  };
  for (const auto& c : cases) EXPECT_EQ(ChooseMode(c.tail), c.mode) << '"' << c.tail << '"';
}

TEST(HelpText, SixLinesThenTheOptionsWithoutDataFiles) {
  // Given no data file at all, we should still print the help, its six lines as they are and
  // then the options that start no run, and end with status 0.
  for (const char* tail : {"/?", "h", "xH", "--help"}) {
    FakePlatform fake;
    EXPECT_EQ(RunProgram(fake, fake.runFolder, tail), 0);
    EXPECT_EQ(fake.output,
              "Lumvex\nAccepted Parameters:\n     /S    Setup/Edit\n     /L    List\n"
              "     /F    Force All\n     /#    Run Specified Item #\n"
              "     --due      Quiet Check: Exit Status 0 New Run Day, 1 Items Open,\n"
              "                3 Nothing To Do, 4 Data Files Missing Or Bad\n"
              "     --version  Show Version\n"
              "     --help     Show This Text\n");
    EXPECT_TRUE(fake.fatalReport.empty());
    EXPECT_TRUE(fake.waits.empty());  // no "Exiting..." ending
    EXPECT_EQ(fake.presents, 0);      // the screen is never set up
  }
}

TEST(FatalReport, MissingDataFileReportsError53ThenHowToMakeARunFolder) {
  // Given a folder without its data files, we should give the report in its exact form and
  // then one line on how to start from the starter files, warning where the copy would replace
  // the file that is there.
  const std::string copy =
      std::string("cp ") + LUMVEX_STARTER_DIR + "/lumvex.d? " + LUMVEX_STARTER_DIR + "/lx.bat .";
  struct Case {
    bool file1;
    bool file2;
    std::string report;
  } cases[] = {
      {false, false,
       "\nError 53  at pgm-ctr: 110 \nlumvex: lumvex.d1 is missing in <folder>; to make a run "
       "folder, "
       "copy the starter files: " +
           copy + "\n"},
      {false, true,
       "\nError 53  at pgm-ctr: 110 \nlumvex: lumvex.d1 is missing in <folder> (lumvex.d2 is "
       "there); to "
       "start this folder afresh from the starter files, replacing lumvex.d2: " +
           copy + "\n"},
      {true, false,
       "\nError 53  at pgm-ctr: 210 \nlumvex: lumvex.d2 is missing in <folder> (lumvex.d1 is "
       "there); to "
       "start this folder afresh from the starter files, replacing lumvex.d1: " +
           copy + "\n"},
  };
  for (const Case& c : cases) {
    FakePlatform fake;
    ItemTable table;
    if (c.file1) fake.PutFile(kDataFile1, DataFile1Text(RunRecord{}, table));
    if (c.file2) fake.PutFile(kDataFile2, DataFile2Text(table));
    EXPECT_EQ(RunProgram(fake, fake.runFolder, ""), 1);
    EXPECT_EQ(fake.fatalReport, fake.NamingFolder(c.report));
  }
}

TEST(FatalReport, OtherFailuresGiveTheReportThenTheSystemsReason) {
  // A data file that cannot be read for another reason is no first run: the report, then what
  // failed on which file and why.
  FakePlatform fake;
  fake.PutFolder(kDataFile1);
  EXPECT_EQ(RunProgram(fake, fake.runFolder, ""), 1);
  EXPECT_EQ(fake.fatalReport,
            "\nError 75  at pgm-ctr: 110 \nlumvex: cannot read lumvex.d1: Is a directory\n");
}

TEST(FatalReport, DataFile1EndingAfterRunRecordReportsError62) {
  FakePlatform fake;
  fake.PutFile(kDataFile1, "\"01-15-1995\",1111,32700,14400\r\n");
  fake.PutFile(kDataFile2, "\"\"\r\n");
  EXPECT_NE(RunProgram(fake, fake.runFolder, "/L"), 0);
  EXPECT_EQ(fake.fatalReport.rfind("\nError 62  at pgm-ctr: ", 0), 0u) << fake.fatalReport;
}

class StartWithFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string d1 =
        testing::FirstDataFile("\"01-15-1995\",1111,32700,14400", {{"A", "L", "D"}});
    const std::string d2 = testing::SecondDataFile({"cmd"});
    fake.PutFile(kDataFile1, d1);
    fake.PutFile(kDataFile2, d2);
    original1 = d1;
  }
  FakePlatform fake;
  std::string original1;
};

TEST_F(StartWithFiles, BadItemNumberShowsLineAndExits) {
  // Given /12, we should show "Bad Parameter: /12" on row 24 after the scroll, then the ending,
  // write the line once more where it stays after the full screen, and end with status 2.
  for (const std::string tail : {"/12", "/0", "/-2", "/0.5", "/F1"}) {
    FakePlatform& f = fake;
    f.waits.clear();
    f.waitScreens.clear();
    f.fatalReport.clear();
    EXPECT_EQ(RunProgram(f, f.runFolder, tail), 2);
    EXPECT_EQ(f.fatalReport, "Bad Parameter: " + tail + "\n");
    EXPECT_EQ(f.waits, std::vector<double>{1}) << tail;
    ASSERT_EQ(f.waitScreens.size(), 1u) << tail;
    const std::string line = "Bad Parameter: " + tail;
    EXPECT_EQ(TextAt(f.waitScreens[0], 24, 1, static_cast<int>(line.size()) + 1), line + " ")
        << tail;
    EXPECT_EQ(f.FileBytes(kDataFile1), original1) << tail;
  }
}

TEST_F(StartWithFiles, BadParameterLineStandsOnRow24DuringTheEnding) {
  RunProgram(fake, fake.runFolder, "/12");
  ASSERT_EQ(fake.waitScreens.size(), 1u);
  const TextScreen& seen = fake.waitScreens[0];
  EXPECT_EQ(TextAt(seen, 24, 1, 19), "Bad Parameter: /12 ");
  EXPECT_EQ(CellAt(seen, 24, 1), (Cell{'B', 0, 7}));
  EXPECT_EQ(TextAt(seen, 1, 26, 9), "Last Run:");  // the whole screen moved up one row
  EXPECT_EQ(CellAt(seen, 25, 1), (Cell{' ', 0, 7}));
}

TEST_F(StartWithFiles, SetupWithoutKeyboardEndsWithMessageAndWritesNothing) {
  // Given no terminal, we should not wait for ever for a key that cannot come.
  fake.SetKeyboardAvailable(false);
  const std::string original2 = fake.FileBytes(kDataFile2);
  EXPECT_NE(RunProgram(fake, fake.runFolder, "/S"), 0);
  EXPECT_NE(fake.fatalReport.find("needs a terminal"), std::string::npos);
  EXPECT_EQ(fake.FileBytes(kDataFile1), original1);
  EXPECT_EQ(fake.FileBytes(kDataFile2), original2);
}

TEST_F(StartWithFiles, SetupRefusalSaysWhyForEachKindOfTerminal) {
  // Given no terminal at all, or one that shows plain lines only, we should say which it is.
  struct Case {
    bool keyboard;
    bool colours;
    std::string says;
  } cases[] = {
      {false, false, "lumvex: the setup editor needs a terminal; nothing was changed.\n"},
      {false, true, "lumvex: the setup editor needs a terminal; nothing was changed.\n"},
      {true, false,
       "lumvex: this terminal cannot show the full screen (TERM is unset or \"dumb\"), and the "
       "setup editor needs it; nothing was changed.\n"},
  };
  for (const Case& c : cases) {
    fake.fatalReport.clear();
    fake.SetKeyboardAvailable(c.keyboard);
    fake.showsColours = c.colours;
    EXPECT_EQ(RunProgram(fake, fake.runFolder, "/S"), 1);
    EXPECT_EQ(fake.fatalReport, c.says);
    EXPECT_EQ(fake.FileBytes(kDataFile1), original1);
  }
}

TEST(ClosingLines, OutOfStepNoticeStandsAfterTheScreenOnEveryWayOut) {
  // Given data files out of step, we should write the notice once more after the screen is
  // gone: after the setup editor saves (followed by what its Esc removed: item 2 has no command),
  // and before the refusal when it cannot open.
  const std::string notice = "Data files out of sync or corrupt. Running setup...\n";
  for (const bool keyboard : {true, false}) {
    FakePlatform fake;
    fake.PutFile(kDataFile1, testing::FirstDataFile("\"01-15-1995\",1111,32700,14400",
                                                    {{"A", "L", "D"}, {"B", "L", "N"}}));
    fake.PutFile(kDataFile2, testing::SecondDataFile({"cmd"}));
    fake.SetKeyboardAvailable(keyboard);
    fake.AddKey('\x1b', 5);
    const int status = RunProgram(fake, fake.runFolder, "");
    if (keyboard) {
      EXPECT_EQ(status, 0);
      EXPECT_EQ(fake.fatalReport, notice + "lumvex: removed item 2 \"B\" (empty: command).\n");
    } else {
      EXPECT_EQ(status, 1);
      EXPECT_EQ(fake.fatalReport,
                notice + "lumvex: the setup editor needs a terminal; nothing was changed.\n");
    }
  }
}

TEST(Options, VersionAndUnknownOptionsStartNothing) {
  // Given --version, we should print the version alone; given any other tail that begins with
  // "-", a usage line on stderr and status 2; neither reads the clock, a file or the lock.
  struct Case {
    const char* tail;
    int status;
    std::string out;
    std::string err;
  } cases[] = {
      {"--version", 0, "lumvex (Lumvex) " LUMVEX_VERSION "\n", ""},
      {"-l", 2, "",
       "lumvex: unknown option \"-l\"\nUsage: lumvex [/S | /L | /F | /# | --due | --version | "
       "--help]\n"},
      {"-x /3", 2, "",
       "lumvex: unknown option \"-x\"\nUsage: lumvex [/S | /L | /F | /# | --due | --version | "
       "--help]\n"},
      {"--versions", 2, "",
       "lumvex: unknown option \"--versions\"\nUsage: lumvex [/S | /L | /F | /# | --due | "
       "--version | --help]\n"},
      // A known option with an operand: the option is named as known, its operand as extra.
      {"--version x", 2, "",
       "lumvex: extra operand \"x\" after --version\nUsage: lumvex [/S | /L | /F | /# | --due | "
       "--version | --help]\n"},
      {"--due /3 x", 2, "",
       "lumvex: extra operand \"/3 x\" after --due\nUsage: lumvex [/S | /L | /F | /# | --due | "
       "--version | --help]\n"},
  };
  for (const Case& c : cases) {
    FakePlatform fake;
    fake.PutFile(kDataFile1,
                 testing::FirstDataFile("\"01-15-1995\",1111,32700,14400", {{"A", "L", "N"}}));
    fake.PutFile(kDataFile2, testing::SecondDataFile({"cmd"}));
    const std::string before = fake.FileBytes(kDataFile1);
    EXPECT_EQ(RunProgram(fake, fake.runFolder, c.tail), c.status) << c.tail;
    EXPECT_EQ(fake.output, c.out) << c.tail;
    EXPECT_EQ(fake.fatalReport, c.err) << c.tail;
    EXPECT_EQ(fake.FileBytes(kDataFile1), before) << c.tail;
    EXPECT_FALSE(fake.HasFile("lxshell.bat")) << c.tail;
    EXPECT_EQ(fake.lock.takes, 0) << c.tail;
    EXPECT_EQ(fake.presents, 0) << c.tail;
    EXPECT_TRUE(fake.history.empty()) << c.tail;
  }
}

TEST(ExitSequence, NoticeForOneSecondThenClearInLightGreyOnBlack) {
  FakePlatform fake;
  ProgramState state(fake, fake.runFolder);
  ExitSequence(state);
  ASSERT_EQ(fake.waits, std::vector<double>{1});
  const TextScreen& seen = fake.waitScreens[0];
  EXPECT_EQ(TextAt(seen, 25, 71, 10), "Exiting...");
  EXPECT_EQ(CellAt(seen, 25, 71), (Cell{'E', 14, 4}));
  EXPECT_EQ(CellAt(seen, 25, 80), (Cell{'.', 14, 4}));
  EXPECT_EQ(TextAt(seen, 1, 1, 5), "     ");  // nothing scrolled
  EXPECT_EQ(CellAt(fake.screen, 25, 71), (Cell{' ', 7, 0}));
  EXPECT_EQ(fake.screen.fg, 7);
  EXPECT_EQ(fake.screen.bg, 0);
}

TEST(FatalReport, ErrorNumberAndStepBetweenBlanks) {
  EXPECT_EQ(FatalReportLine({kSlotOutOfRange, kStepSlotOutOfRange}), "Error 9  at pgm-ctr: 910 ");
  EXPECT_EQ(FatalReportLine({FileError::kPathFileAccessError, kStepCheckDataFile2}),
            "Error 75  at pgm-ctr: 325 ");
}

TEST(DataFilesCheck, OutOfStepCountsShowMessageAndWait) {
  FakePlatform fake;
  ProgramState state(fake, fake.runFolder);
  state.nameCount = 2;
  state.commandCount = 1;
  SetColours(fake.screen, 0, 7);
  MoveTo(fake.screen, 25, 1);
  EXPECT_FALSE(CheckDataFilesInSync(state));
  EXPECT_EQ(TextAt(fake.screen, 24, 1, 51), "Data files out of sync or corrupt. Running setup...");
  EXPECT_EQ(fake.waits, std::vector<double>{3});
}

}  // namespace
}  // namespace lumvex

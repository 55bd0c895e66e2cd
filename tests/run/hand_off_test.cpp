// Tests of the hand-off: the six-line batch file byte for byte, "R" saved before it, the screen
// left cleared, and a failed write of the batch file.
#include "run/hand_off.h"

#include <gtest/gtest.h>

#include <cerrno>
#if !defined(_WIN32)
#include <unistd.h>
#endif

#include <csignal>
#include <cstring>
#include <filesystem>
#include <string>

#include "app/start_up.h"
#include "store/calendar.h"
#include "store/data_files.h"
#include "store/fatal_error.h"
#include "support/fake_platform.h"

namespace lumvex {
namespace {

using testing::FakePlatform;

// A start of 15 June 2024 at 9:00 with ten named items, all due, loaded from disk.
class HandOff : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int i = 1; i <= kSlotCount; ++i) {
      table.items[i - 1] = Item{"item " + std::to_string(i), "H", "N", "run " + std::to_string(i)};
    }
    fake.PutFile(kDataFile1, DataFile1Text(record, table));
    fake.PutFile(kDataFile2, DataFile2Text(table));
    LoadDataFiles(state);
    TakeDateAndTime(state);
  }

  std::string StampedFile1() const {
    RunRecord stamped = record;
    stamped.lastRunDate = "06-15-2024";
    stamped.lastRunDay = DayNumber(6, 15, 2024);
    stamped.lastRunTime = 9 * 3600;
    return DataFile1Text(stamped, table);
  }

  FakePlatform fake;
  ProgramState state{fake, fake.runFolder};
  RunRecord record{"06-14-2024", 11853, 30000, 14400};
  ItemTable table;
};

TEST(HandOffFileText, SixLinesEndedByCrLf) {
  EXPECT_EQ(HandOffFileText("copy a.txt b.txt", 7),
            "@echo off\r\n"
            "copy a.txt b.txt\r\n"
            "if errorlevel=1 goto bad\r\n"
            "lx.bat +++7\r\n"
            ":bad\r\n"
            "lx.bat e+++7\r\n");
  EXPECT_EQ(HandOffFileText("", 10),
            "@echo off\r\n\r\nif errorlevel=1 goto bad\r\nlx.bat +++10\r\n:bad\r\n"
            "lx.bat e+++10\r\n");
  // The command goes in as held: blanks, commas and code page 437 bytes unchanged.
  EXPECT_EQ(HandOffFileText(" dir /w, \x81\xE1 ", 1).substr(11, 14), " dir /w, \x81\xE1 \r\n");
}

TEST_F(HandOff, SavesRunningThenWritesFileThenClearsScreen) {
  SetColours(fake.screen, 0, 7);
  WriteAt(fake.screen, 5, 4, "Running item 7");

  EXPECT_EQ(HandOffItem(state, 7), HandOffResult::kHandedOff);

  table.items[6].status = "R";
  EXPECT_EQ(fake.FileBytes(kDataFile1), StampedFile1());
  EXPECT_EQ(fake.FileBytes(kHandOffFile),
            "@echo off\r\nrun 7\r\nif errorlevel=1 goto bad\r\nlx.bat +++7\r\n:bad\r\n"
            "lx.bat e+++7\r\n");
  EXPECT_EQ(fake.FileBytes(kDataFile2), DataFile2Text(table));  // commands untouched
  EXPECT_EQ(fake.screen.fg, 7);
  EXPECT_EQ(fake.screen.bg, 0);
  for (int r = 1; r <= kScreenRows; ++r) EXPECT_EQ(RowText(fake.screen, r), std::string(80, ' '));
  EXPECT_EQ(CellAt(fake.screen, 5, 4), (Cell{' ', 7, 0}));
}

TEST_F(HandOff, StopDuringTheRunningSaveEndsWithoutTheBatchFile) {
  // Given a stop signal that arrives while "R" is being saved, the save should finish and the
  // start should end stopped before the batch file exists: the launcher then runs nothing.
  fake.StopDuringSave(kDataFile1, SIGTERM);
  try {
    HandOffItem(state, 7);
    ADD_FAILURE() << "the start went on after the stop";
  } catch (const StopRequest& stop) {
    EXPECT_EQ(stop.signal, SIGTERM);
  }
  table.items[6].status = "R";
  EXPECT_EQ(fake.FileBytes(kDataFile1), StampedFile1());
  EXPECT_FALSE(fake.HasFile(kHandOffFile)) << "the launcher would run a stopped item";
}

TEST(HandOffStop, AStopOnceTheBatchFileIsWrittenEndsAsAHandOffEnds) {
  // Given Ctrl+C (or another stop) arriving while the batch file is written or right after it,
  // the start should end as a hand-off ends (status 0), so that the launcher's run of the item
  // agrees with its "R" and with the history's "handed off"; a stop the step before that still
  // ends the start stopped, with no batch file.
  struct Case {
    const char* file;
    int nth;
    bool handedOff;
  } cases[] = {
      {kHandOffFile, 1, true},
      {kDataFile1, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    FakePlatform fake;
    ItemTable table;
    table.items[0] = Item{"only", "H", "N", "cmd"};
    fake.PutFile(kDataFile1, DataFile1Text(RunRecord{"06-15-2024", 0, 0, 0}, table));
    fake.PutFile(kDataFile2, DataFile2Text(table));
    fake.StopDuringSave(c.file, SIGINT, c.nth);
    int status = -1;
    try {
      status = RunProgram(fake, fake.runFolder, "/1");
    } catch (const StopRequest& stop) {
      status = 128 + stop.signal;
    }
    EXPECT_EQ(status, c.handedOff ? 0 : 128 + SIGINT);
    EXPECT_EQ(fake.HasFile(kHandOffFile), c.handedOff);
    const bool logged = !fake.history.empty() && fake.history.back().ends_with(": handed off");
    EXPECT_EQ(logged, c.handedOff);
  }
}

TEST_F(HandOff, ACommandWithALineBreakIsRefusedAndStaysRunning) {
  // Given a hand-edited command of two lines, we should write no batch file (its lines would
  // run as batch lines), leave the item "R" and say why in one line after the screen is gone.
  Slot(state, 4).command = "sleep 15 &\necho done";
  EXPECT_EQ(HandOffItem(state, 4), HandOffResult::kRefused);
  EXPECT_FALSE(fake.HasFile(kHandOffFile));
  ProgramState after(fake, fake.runFolder);
  LoadDataFiles(after);
  EXPECT_EQ(after.table.items[3].status, "R");
  EXPECT_EQ(state.closingLines,
            "lumvex: the command of item 4 holds a line break, so it was not run; put it on one "
            "line with lumvex /S.\n");
  for (const std::string& line : fake.history)
    EXPECT_EQ(line.find("handed off"), std::string::npos);
}

TEST_F(HandOff, ShorterFileReplacesLongerOneWhole) {
  fake.PutFile(kHandOffFile, std::string(4000, 'x') + "\r\n\x1A");
  Slot(state, 10).command = "a";

  HandOffItem(state, 10);

  const std::string bytes = fake.FileBytes(kHandOffFile);
  EXPECT_EQ(bytes,
            "@echo off\r\na\r\nif errorlevel=1 goto bad\r\nlx.bat +++10\r\n:bad\r\n"
            "lx.bat e+++10\r\n");
}

TEST_F(HandOff, EmptyCommandGivesEmptySecondLine) {
  Slot(state, 3).command = "";
  HandOffItem(state, 3);
  EXPECT_EQ(fake.FileBytes(kHandOffFile).substr(0, 13), "@echo off\r\n\r\n");
}

TEST_F(HandOff, StatusSettersSaveWithTheStartStamp) {
  SetStatusRunning(state, 2);
  table.items[1].status = "R";
  EXPECT_EQ(fake.FileBytes(kDataFile1), StampedFile1());

  SetStatusDone(state, 2);
  table.items[1].status = "D";
  EXPECT_EQ(fake.FileBytes(kDataFile1), StampedFile1());
  EXPECT_FALSE(fake.HasFile(kHandOffFile));
}

TEST_F(HandOff, ItemNumberOutsideTheTableSavesNothing) {
  const std::string before = fake.FileBytes(kDataFile1);
  for (const float n : {0.0f, 11.0f, -1.0f}) {
    EXPECT_THROW(SetStatusDone(state, n), FatalError) << n;
    EXPECT_THROW(HandOffItem(state, n), FatalError) << n;
  }
  EXPECT_EQ(fake.FileBytes(kDataFile1), before);
  EXPECT_FALSE(fake.HasFile(kHandOffFile));
}

// A disk that takes the data files but has no room for the batch file.
class NoRoomForBatchFile : public FakePlatform {
 public:
  NoRoomForBatchFile() {
    fileFault = [](testing::Step step, const std::string& path) {
      return step == testing::Step::kWrite && path.find(kHandOffFile) != std::string::npos ? ENOSPC
                                                                                           : 0;
    };
  }
};

TEST(HandOffFailure, BatchFileWriteFailsAfterRunningWasSaved) {
  // Given the batch file cannot be written, we should report the failure and leave the item
  // "R" in data file 1, so it stays due.
  NoRoomForBatchFile fake;
  ItemTable table;
  table.items[0] = Item{"only", "H", "N", "cmd"};
  fake.PutFile(kDataFile1, DataFile1Text(RunRecord{"06-15-2024", 0, 0, 0}, table));
  fake.PutFile(kDataFile2, DataFile2Text(table));

  EXPECT_NE(RunProgram(fake, fake.runFolder, "/1"), 0);

  EXPECT_EQ(fake.fatalReport,
            "\nError 61  at pgm-ctr: " + std::to_string(kStepWriteHandOffFile) +
                " \nlumvex: cannot replace lxshell.bat: " + std::strerror(ENOSPC) + "\n");
  EXPECT_FALSE(fake.HasFile(kHandOffFile));
  ProgramState after(fake, fake.runFolder);
  LoadDataFiles(after);
  EXPECT_EQ(after.table.items[0].status, "R");
}

TEST(HandOffFailure, DirectCallThrowsWithTheWriteStep) {
  NoRoomForBatchFile fake;
  ProgramState state(fake, fake.runFolder);
  state.table.items[4] = Item{"five", "L", "N", "cmd"};
  try {
    HandOffItem(state, 5);
    FAIL() << "no error";
  } catch (const FatalError& e) {
    EXPECT_EQ(e.code, FileError::kDiskFull);
    EXPECT_EQ(e.location, kStepWriteHandOffFile);
  }
}

// Symbolic links and FIFOs in the run folder: a POSIX folder's.
#if !defined(_WIN32)
TEST(HandOffFile, ALinkInItsPlaceIsReplacedNotFollowed) {
  // Given lxshell.bat as a link, and data file 1 as one too, a hand-off should put a plain
  // batch file in the link's place and leave the link's target alone, while data file 1's
  // save goes to the file its link points to.
  FakePlatform fake{testing::OnDisk{}};
  ItemTable table;
  table.items[0] = Item{"only", "H", "N", "echo only"};
  fake.PutFile("items", DataFile1Text(RunRecord{"06-15-2024", 0, 0, 0}, table));
  fake.PutFile(kDataFile2, DataFile2Text(table));
  fake.PutFile("target.bat", "keep me");
  ASSERT_EQ(::symlink("target.bat", (fake.folder() + "/" + kHandOffFile).c_str()), 0);
  ASSERT_EQ(::symlink("items", (fake.folder() + "/" + kDataFile1).c_str()), 0);

  EXPECT_EQ(RunProgram(fake, fake.runFolder, "/1"), 0);

  EXPECT_FALSE(std::filesystem::is_symlink(fake.folder() + "/" + kHandOffFile));
  EXPECT_EQ(fake.FileBytes("target.bat"), "keep me");
  EXPECT_EQ(fake.FileBytes(kHandOffFile), HandOffFileText("echo only", 1));
  EXPECT_TRUE(std::filesystem::is_symlink(fake.folder() + "/" + kDataFile1));
  ProgramState after(fake, fake.runFolder);
  LoadDataFiles(after);
  EXPECT_EQ(after.table.items[0].status, "R");
}
#endif

}  // namespace
}  // namespace lumvex

// Loading and saving the two data files: exact bytes, load counts, and the fatal errors.
#include "store/data_files.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/fatal_error.h"
#include "support/fake_platform.h"

namespace lumvex {
namespace {

using testing::FakePlatform;

const std::string kEmptySlot = "\"\",\"\",\"\"\r\n";

std::string EmptySlots(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += kEmptySlot;
  return s;
}

std::string EmptyCommands(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += "\"\"\r\n";
  return s;
}

int FatalCodeOfLoad(FakePlatform& fake) {
  ProgramState state(fake);
  try {
    LoadDataFiles(state);
  } catch (const FatalError& e) {
    return e.code;
  }
  return 0;
}

TEST(DataFiles, RunRecordLineMatchesExampleBytes) {
  RunRecord rec{"01-15-1995", 1111, 32700, 14400};
  const std::string text = DataFile1Text(rec, ItemTable{});
  EXPECT_EQ(text.substr(0, 31), "\"01-15-1995\",1111,32700,14400\r\n");
  EXPECT_EQ(text.size(), 31u + 10u * 10u);
  EXPECT_EQ(text.substr(31, 10), kEmptySlot);
  EXPECT_EQ(DataFile2Text(ItemTable{}), EmptyCommands(10));
}

TEST(DataFiles, SavedFilesLoadBackUnchanged) {
  FakePlatform fake;
  ProgramState saved(fake);
  saved.record = {"02-29-2024", 11749, 0, 86399};
  saved.table.items[0] = {"Backup, nightly", "L", "N", "rsync -a src/ 'dst dir'"};
  saved.table.items[1] = {"Mail", "M", "R", "fetchmail"};
  saved.table.items[2] = {"Clean", "H", "D", "rm -f *.tmp"};
  SaveDataFiles(saved);
  EXPECT_EQ(fake.FileBytes(kDataFile1), DataFile1Text(saved.record, saved.table));
  EXPECT_EQ(fake.FileBytes(kDataFile1).substr(0, 27), "\"02-29-2024\",11749,0,86399\r");

  ProgramState loaded(fake);
  LoadDataFiles(loaded);
  EXPECT_EQ(loaded.record, saved.record);
  EXPECT_EQ(loaded.table, saved.table);
  EXPECT_EQ(loaded.nameCount, 3);
  EXPECT_EQ(loaded.commandCount, 3);
}

TEST(DataFiles, AllTenSlotsReadWithoutLookingForAnEleventh) {
  FakePlatform fake;
  std::string d1 = "\"\",0,0,0\r\n", d2;
  for (int i = 1; i <= 10; ++i) {
    d1 += "\"n" + std::to_string(i) + "\",\"L\",\"N\"\r\n";
    d2 += "\"c" + std::to_string(i) + "\"\r\n";
  }
  fake.PutFile(kDataFile1, d1);
  fake.PutFile(kDataFile2, d2);
  ProgramState state(fake);
  LoadDataFiles(state);
  EXPECT_EQ(state.nameCount, 10);
  EXPECT_EQ(state.commandCount, 10);
  EXPECT_EQ(state.table.items[9].command, "c10");
}

TEST(DataFiles, SmallestPairLoadsAsEmptyTableInStep) {
  FakePlatform fake;
  fake.PutFile(kDataFile1, "\"\",0,0,0\r\n" + kEmptySlot);
  fake.PutFile(kDataFile2, "\"\"\r\n");
  ProgramState state(fake);
  LoadDataFiles(state);
  EXPECT_EQ(state.nameCount, 0);
  EXPECT_EQ(state.commandCount, 0);
  EXPECT_EQ(state.table, ItemTable{});
  EXPECT_TRUE(CheckDataFilesInSync(state));
  EXPECT_TRUE(fake.waits.empty());
}

TEST(DataFiles, LoopsStopAtFirstEmptyAndCountIndependently) {
  // Given a gap in the names and a command for every slot, we should count up to the gap only,
  // keep the stopping slot's priority and status, and read no slot behind it.
  FakePlatform fake;
  fake.PutFile(kDataFile1,
               "\"d\",5,6,7\r\n\"A\",\"L\",\"N\"\r\n\"\",\"M\",\"R\"\r\n"
               "\"C\",\"H\",\"N\"\r\n" +
                   EmptySlots(7));
  fake.PutFile(kDataFile2, "\"a\"\r\n\"b\"\r\n\"c\"\r\n\"\"\r\n\"never\"\r\n");
  ProgramState state(fake);
  LoadDataFiles(state);
  EXPECT_EQ(state.nameCount, 1);
  EXPECT_EQ(state.commandCount, 3);
  EXPECT_EQ(state.table.items[1], (Item{"", "M", "R", "b"}));
  EXPECT_EQ(state.table.items[2], (Item{"", "", "", "c"}));
  EXPECT_EQ(state.table.items[4].command, "");
}

TEST(DataFiles, FatalErrorsOnLoad) {
  struct Case {
    const char* name;
    const char* file1;  // nullptr: missing
    const char* file2;
    int code;
  } cases[] = {
      {"no data file 1", nullptr, "\"\"\r\n", kFileNotFound},
      {"no data file 2", "\"\",0,0,0\r\n\"\",\"\",\"\"\r\n", nullptr, kFileNotFound},
      {"ends after run record", "\"01-15-1995\",1111,32700,14400\r\n", "\"\"\r\n", kInputPastEnd},
      {"short run record", "\"x\",1,2\r\n", "\"\"\r\n", kInputPastEnd},
      {"slot lines run out", "\"\",0,0,0\r\n\"A\",\"L\",\"N\"\r\n", "\"a\"\r\n\"\"\r\n",
       kInputPastEnd},
      {"end-of-file mark where a field begins", "\"\",0,0,0\r\n\x1a", "\"\"\r\n", kInputPastEnd},
      {"commands run out", "\"\",0,0,0\r\n\"\",\"\",\"\"\r\n", "\"a\"\r\n", kInputPastEnd},
      {"empty data file 2", "\"\",0,0,0\r\n\"\",\"\",\"\"\r\n", "", kInputPastEnd},
  };
  for (const auto& c : cases) {
    FakePlatform fake;
    if (c.file1) fake.PutFile(kDataFile1, c.file1);
    if (c.file2) fake.PutFile(kDataFile2, c.file2);
    EXPECT_EQ(FatalCodeOfLoad(fake), c.code) << c.name;
  }
}

TEST(DataFiles, StampUsesStartOfProcessAndLeavesDataFile2Alone) {
  FakePlatform fake;
  fake.PutFile(kDataFile2, "untouched");
  ProgramState state(fake);
  state.todayDate = "06-15-2024";
  state.today = 11855;
  state.now = 33000;
  state.record.cutOffTime = 14400;
  state.table.items[0] = {"A", "L", "R", "cmd"};
  StampAndSaveDataFile1(state);
  const std::string first = fake.FileBytes(kDataFile1);
  StampAndSaveDataFile1(state);
  EXPECT_EQ(fake.FileBytes(kDataFile1), first);
  EXPECT_EQ(first.substr(0, 33), "\"06-15-2024\",11855,33000,14400\r\n\"");
  EXPECT_EQ(fake.FileBytes(kDataFile2), "untouched");
}

TEST(DataFiles, SaveReplacesSymlinkInsteadOfWritingThroughIt) {
  FakePlatform fake;
  fake.PutFile("elsewhere", "keep me");
  ASSERT_EQ(::symlink("elsewhere", (fake.folder() + "/" + kDataFile1).c_str()), 0);
  ProgramState state(fake);
  StampAndSaveDataFile1(state);
  EXPECT_EQ(fake.FileBytes("elsewhere"), "keep me");
  EXPECT_EQ(fake.FileBytes(kDataFile1), DataFile1Text(state.record, state.table));
}

TEST(DataFiles, SaveLeavesTemporaryFilesOfOtherSavesAlone) {
  // Given a temporary file of the same name pattern, we should not remove it in a save: it may
  // be the file another save is writing at this moment. Only the run lock's holder clears them.
  FakePlatform fake;
  fake.PutFile(".lumvex.d1.Ab12Cd", "half a save");
  ProgramState state(fake);
  StampAndSaveDataFile1(state);
  EXPECT_EQ(fake.FileBytes(".lumvex.d1.Ab12Cd"), "half a save");
  EXPECT_EQ(fake.FileBytes(kDataFile1), DataFile1Text(state.record, state.table));
}

TEST(DataFiles, OutOfStepCountsShowMessageAndWait) {
  FakePlatform fake;
  ProgramState state(fake);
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

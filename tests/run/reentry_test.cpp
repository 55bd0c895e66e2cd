// Tests of the start that follows a handed-off item: how it is recognised, the item number from
// the last two characters, success and error outcomes, and numbers that name no item.
#include "run/reentry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/start_up.h"
#include "run/hand_off.h"
#include "store/data_files.h"
#include "support/fake_platform.h"
#include "support/item_statuses.h"

namespace lumvex {
namespace {

using testing::FakePlatform;
using testing::Statuses;

TEST(IsReentry, NeedsThreePlusesAndADigitAnywhere) {
  struct Case {
    const char* tail;
    bool reentry;
  } cases[] = {
      {"+++1", true},     {"e+++10", true}, {"+++h2", true}, {"7+++", true},
      {"x+++ y 0", true}, {"+++", false},   {"e+++", false}, {"++3", false},
      {"+ ++3", false},   {"", false},      {"/3", false},   {"+++h", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsReentry(c.tail), c.reentry) << c.tail;
}

TEST(ReentryItemNumber, ReadFromTheLastTwoCharacters) {
  struct Case {
    const char* tail;
    int n;
  } cases[] = {
      {"+++7", 7},  {"e+++7", 7}, {"+++10", 10}, {"e+++10", 10}, {"+++h2", 0}, {"+++ 5", 5},
      {"+++.5", 0}, {"+++-3", 0}, {"+++99", 0},  {"+++1x", 1},   {"+++0", 0},  {"+++x", 0},
      {"4+++", 0},  {"+++5 ", 5}, {"+++1.5", 0}, {"+++11", 0},   {"+++1e", 1}, {"++++4", 4},
  };
  for (const auto& c : cases) EXPECT_EQ(ReentryItemNumber(c.tail), c.n) << c.tail;
}

// The files as the hand-off of item `handedOff` left them, earlier on the same day.
class Reentry : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int i = 1; i <= kSlotCount; ++i) {
      table.items[i - 1] = Item{"item " + std::to_string(i), "H", "D", "c" + std::to_string(i)};
    }
    fake.SetClock(2024, 6, 15, 9 * 3600 + 120);
  }
  void Put() {
    fake.PutFile(kDataFile1, DataFile1Text(record, table));
    fake.PutFile(kDataFile2, DataFile2Text(table));
  }
  ItemTable Stored() {
    ProgramState s(fake, fake.runFolder);
    LoadDataFiles(s);
    return s.table;
  }
  RunRecord StoredRecord() {
    ProgramState s(fake, fake.runFolder);
    LoadDataFiles(s);
    return s.record;
  }

  FakePlatform fake;
  ItemTable table;
  // Stamped by the hand-off at 9:00, in the run day of this start.
  RunRecord record{"06-15-2024", 11855, 32400, 14400};
};

TEST_F(Reentry, SuccessMarksDoneAndGoesOnAfterTheItem) {
  // Given "+++2", we should mark item 2 done and offer item 3 next, leaving item 1 (skipped
  // earlier in the pass) as it is, without the daily gate's reset.
  table.items[0].status = "N";
  table.items[1].status = "R";
  table.items[2].status = "N";
  Put();

  EXPECT_EQ(RunProgram(fake, fake.runFolder, "+++2"), 0);

  EXPECT_EQ(Statuses(Stored()), "NDRDDDDDDD");
  EXPECT_EQ(fake.FileBytes(kHandOffFile), HandOffFileText("c3", 3));
  EXPECT_EQ(StoredRecord().lastRunTime, 9 * 3600 + 120);
  EXPECT_TRUE(fake.beeps.empty());
}

TEST_F(Reentry, AfterItemTenTheListIsDrawnAndThePassEnds) {
  table.items[9].status = "R";
  table.items[0].status = "N";  // before item 10: not offered again
  Put();

  EXPECT_EQ(RunProgram(fake, fake.runFolder, "+++10"), 0);

  EXPECT_EQ(Statuses(Stored()), "NDDDDDDDDD");
  ASSERT_EQ(fake.waits, std::vector<double>{1});
  const TextScreen& s = fake.waitScreens[0];
  EXPECT_EQ(TextAt(s, 25, 71, 10), "Exiting...");
  EXPECT_EQ(CellAt(s, 4, 2).ch, 0xC9);  // the item list
  EXPECT_EQ(TextAt(s, 23, 75, 1), "D");
  // The header shows the run record as this start stamped it.
  EXPECT_NE(RowText(s, 2).find("Last Run: 06-15-2024 at 9:02"), std::string::npos);
  EXPECT_FALSE(fake.HasFile(kHandOffFile));
}

TEST_F(Reentry, ErrorBeepsFourTimesKeepsRunningAndSavesNothing) {
  // Given "e+++3", we should beep four separate times, leave item 3 "R" and write nothing, then
  // go on with item 4 (here an empty slot, so the pass ends).
  table.items[2].status = "R";
  for (int i = 3; i < kSlotCount; ++i) table.items[i] = Item{};
  Put();
  const std::string before = fake.FileBytes(kDataFile1);

  EXPECT_EQ(RunProgram(fake, fake.runFolder, "e+++3"), 0);

  ASSERT_EQ(fake.beeps.size(), 4u);
  for (size_t i = 1; i < 4; ++i) EXPECT_NEAR(fake.beeps[i] - fake.beeps[i - 1], 0.44, 1e-9);
  EXPECT_EQ(fake.FileBytes(kDataFile1), before);
  EXPECT_EQ(fake.waits, std::vector<double>{1});
  EXPECT_FALSE(fake.HasFile(kHandOffFile));
}

TEST_F(Reentry, ErrorThenContinuationSavesWithItsOwnChange) {
  table.items[2].status = "R";
  table.items[3] = Item{"four", "L", "N", "c4"};
  Put();
  fake.AddKey('k', 4);  // after the beeps, within item 4's countdown

  RunProgram(fake, fake.runFolder, "e+++3");

  EXPECT_EQ(Statuses(Stored()), "DDRDDDDDDD");
  EXPECT_EQ(StoredRecord().lastRunTime, 9 * 3600 + 120);
}

TEST_F(Reentry, OnlyLowerCaseEJoinedToThePlusesReportsAnError) {
  struct Case {
    const char* tail;
    const char* statuses;
    size_t beeps;
  } cases[] = {
      {"E+++3", "DDD.......", 0},
      {"e +++3", "DDD.......", 0},
      {"xe+++3", "DDR.......", 4},
  };
  for (const auto& c : cases) {
    table.items[2].status = "R";
    for (int i = 3; i < kSlotCount; ++i) table.items[i] = Item{};
    Put();
    fake.beeps.clear();

    RunProgram(fake, fake.runFolder, c.tail);

    EXPECT_EQ(Statuses(Stored()), c.statuses) << c.tail;
    EXPECT_EQ(fake.beeps.size(), c.beeps) << c.tail;
  }
}

TEST_F(Reentry, MismatchedDataFilesRunOnWithoutAMessage) {
  table.items[0].status = "R";
  table.items[1].status = "N";
  table.items[2].command = "";  // command count 2, name count 10
  Put();

  EXPECT_EQ(RunProgram(fake, fake.runFolder, "+++1"), 0);

  EXPECT_EQ(Statuses(Stored()), "DRDDDDDDDD");
  EXPECT_EQ(fake.FileBytes(kHandOffFile), HandOffFileText("c2", 2));
  EXPECT_EQ(fake.waits, std::vector<double>{3});  // the high-priority notice only
  EXPECT_EQ(RowText(fake.waitScreens[0], 24).find("out of sync"), std::string::npos);
  EXPECT_TRUE(fake.output.empty());
}

TEST_F(Reentry, NumberNamingNoItemShowsBadParameterAndSavesNothing) {
  // Given a tail whose last two characters are not a whole number 1 to 10, we should record
  // nothing, beep for nothing, and show the tail on the "Bad Parameter: " line.
  table.items[0].status = "R";
  Put();
  const std::string before = fake.FileBytes(kDataFile1);
  for (const std::string tail : {"+++h2", "+++0", "+++11", "e+++99", "+++.5", "e+++1.5", "+++-1"}) {
    fake.waits.clear();
    fake.waitScreens.clear();

    fake.fatalReport.clear();
    EXPECT_EQ(RunProgram(fake, fake.runFolder, tail), 2) << tail;

    EXPECT_EQ(fake.fatalReport, "Bad Parameter: " + tail + "\n") << "kept for after the screen";
    EXPECT_EQ(fake.FileBytes(kDataFile1), before) << tail;
    EXPECT_TRUE(fake.beeps.empty()) << tail;
    EXPECT_FALSE(fake.HasFile(kHandOffFile)) << tail;
    EXPECT_TRUE(fake.output.empty()) << tail;  // "+++h2" is no help request
    ASSERT_EQ(fake.waits, std::vector<double>{1}) << tail;
    const TextScreen& s = fake.waitScreens[0];
    const std::string line = "Bad Parameter: " + tail;
    EXPECT_EQ(TextAt(s, 24, 1, static_cast<int>(line.size()) + 1), line + " ") << tail;
    EXPECT_EQ(CellAt(s, 24, 1), (Cell{'B', 0, 7})) << tail;
    EXPECT_EQ(TextAt(s, 25, 71, 10), "Exiting...") << tail;
  }
}

TEST(ReentryMissingFiles, LoadFailureIsFatal) {
  FakePlatform fake;
  EXPECT_NE(RunProgram(fake, fake.runFolder, "+++1"), 0);
  EXPECT_EQ(fake.fatalReport.rfind("\nError 53 ", 0), 0u) << fake.fatalReport;
}

}  // namespace
}  // namespace lumvex

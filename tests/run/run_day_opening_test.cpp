// Starts that pass by the daily gate (an item chosen by number, the re-entry after a hand-off)
// and fall in a new run day: they open it first, so the first daily start of that run day
// still offers every named item not done in it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/start_up.h"
#include "run/hand_off.h"
#include "store/calendar.h"
#include "store/data_files.h"
#include "support/fake_platform.h"
#include "support/item_statuses.h"

namespace lumvex {
namespace {

using testing::FakePlatform;

constexpr double kHour = 3600;
constexpr float kCutOff = 4 * 3600;

class RunDayOpening : public ::testing::Test {
 protected:
  void Put(const RunRecord& record, const std::string& statuses) {
    for (size_t i = 0; i < statuses.size(); ++i) {
      table.items[i] = Item{"item " + std::to_string(i + 1), priorities.substr(i, 1),
                            statuses.substr(i, 1), "c" + std::to_string(i + 1)};
    }
    fake.PutFile(kDataFile1, DataFile1Text(record, table));
    fake.PutFile(kDataFile2, DataFile2Text(table));
  }
  // One start on 1 March 2024 at `seconds`, with a key `keyAfter` seconds into it.
  void Start(double seconds, const std::string& tail, double keyAfter = -1) {
    fake.SetClock(2024, 3, 1, seconds);
    if (keyAfter >= 0) fake.AddKey('k', fake.Elapsed() + keyAfter);
    ASSERT_EQ(RunProgram(fake, fake.runFolder, tail), 0) << tail;
    ASSERT_EQ(fake.PendingKeys(), 0u) << tail;
  }
  ProgramState Stored() {
    ProgramState s(fake, fake.runFolder);
    LoadDataFiles(s);
    return s;
  }
  std::string Statuses() { return testing::Statuses(Stored().table); }
  // The launcher's part: the hand-off file of item n is there, and it goes.
  void RunHandOffFile(int n) {
    ASSERT_EQ(fake.FileBytes(kHandOffFile), HandOffFileText("c" + std::to_string(n), n));
    fake.RemoveFile(kHandOffFile);
  }

  FakePlatform fake;
  ItemTable table;
  std::string priorities = "HLH";
};

TEST_F(RunDayOpening, SingleItemStartOnANewDayLeavesTheOtherItemsDueForTheDailyStart) {
  // Given items done on 1 February and "/2" on 1 March at 9:00 (item 2 cancelled), the daily
  // start at 10:00 should offer items 1 and 3, not take the run day as done.
  Put(RunRecord{"02-01-2024", DayNumber(2, 1, 2024), 10 * 3600, kCutOff}, "DDD");
  Start(9 * kHour, "/2", 1);
  EXPECT_EQ(Statuses(), "NDN.......");
  const RunRecord stamped = Stored().record;
  EXPECT_EQ(stamped, (RunRecord{"03-01-2024", DayNumber(3, 1, 2024), 9 * 3600, kCutOff}));

  Start(10 * kHour, "");
  EXPECT_EQ(Statuses(), "RDN.......");  // item 1 handed off; item 3 comes after it
  RunHandOffFile(1);
  Start(10 * kHour + 60, "+++1");
  EXPECT_EQ(Statuses(), "DDR.......");
  RunHandOffFile(3);
}

TEST_F(RunDayOpening, SingleItemStartInTheSameRunDayResetsNothing) {
  // Given "/2" later in the run day of the last stamp, the other statuses stay as they were.
  Put(RunRecord{"03-01-2024", DayNumber(3, 1, 2024), 8 * 3600, kCutOff}, "DDD");
  Start(9 * kHour, "/2", 1);
  EXPECT_EQ(Statuses(), "DDD.......");
}

TEST_F(RunDayOpening, PassRunningPastTheCutOffGoesOnInTheNewRunDay) {
  // Given a pass begun at 3:50 whose item 2 is reported done at 4:10, past the 4:00 cut-off:
  // item 1, done before the cut-off, should be due again in the new run day and offered by its
  // first daily start, at 8:00.
  Put(RunRecord{"03-01-2024", DayNumber(3, 1, 2024), 3 * 3600 + 50 * 60, kCutOff}, "DRN");
  Start(4 * kHour + 10 * 60, "+++2");
  EXPECT_EQ(Statuses(), "NDR.......");  // item 3 handed off in the continuation
  EXPECT_EQ(Stored().record.lastRunTime, 4 * 3600 + 10 * 60);
  RunHandOffFile(3);
  Start(4 * kHour + 20 * 60, "+++3");
  EXPECT_EQ(Statuses(), "NDD.......");

  Start(8 * kHour, "");
  EXPECT_EQ(Statuses(), "RDD.......");
  RunHandOffFile(1);
}

TEST_F(RunDayOpening, FailedItemPastTheCutOffKeepsItsHandedOffStatus) {
  // Given "e+++2" after the cut-off, item 2 stays "R" as after any error level, and the items
  // before it are due again.
  Put(RunRecord{"03-01-2024", DayNumber(3, 1, 2024), 3 * 3600 + 50 * 60, kCutOff}, "DRN");
  Start(4 * kHour + 10 * 60, "e+++2");
  EXPECT_EQ(fake.beeps.size(), 4u);
  EXPECT_EQ(Statuses(), "NRR.......");  // saved with item 3's hand-off
}

}  // namespace
}  // namespace lumvex

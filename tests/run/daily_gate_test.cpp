// Tests of the daily gate: the same-run-day rule with its strict comparisons, "Nothing more to
// do today!", and the opening of a new run day by a daily start or the forced run.
#include "run/daily_gate.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/start_up.h"
#include "run/hand_off.h"
#include "store/calendar.h"
#include "store/data_files.h"
#include "support/fake_platform.h"
#include "support/item_statuses.h"

namespace lumvex {
namespace {

using testing::FakePlatform;
using testing::Statuses;

constexpr float kHour = 3600;

TEST(IsSameRunDay, RunDaysBeginAtTheCutOffAndAClockSetBackStaysInTheLastOne) {
  // Day 100 stands for 1 March; the cut-off is 4:00 unless a case says otherwise. A run day
  // begins at the cut-off second; a start dated before the last run belongs to its run day.
  struct Case {
    const char* what;
    float lastDay, lastTime, cutOff, today, now;
    bool same;
  } cases[] = {
      // The worked example: last run 1 March 8:00.
      {"1 Mar 20:00, case 2", 100, 8 * kHour, 4 * kHour, 100, 20 * kHour, true},
      {"2 Mar 3:00, case 3", 100, 8 * kHour, 4 * kHour, 101, 3 * kHour, true},
      {"2 Mar 5:00", 100, 8 * kHour, 4 * kHour, 101, 5 * kHour, false},
      {"3 Mar 3:00, two days", 100, 8 * kHour, 4 * kHour, 102, 3 * kHour, false},
      // Last run 2 March 3:00, before the cut-off.
      {"2 Mar 3:30, case 1", 101, 3 * kHour, 4 * kHour, 101, 3.5f * kHour, true},
      {"2 Mar 4:30", 101, 3 * kHour, 4 * kHour, 101, 4.5f * kHour, false},
      // Now at the cut-off second, whatever the last run.
      {"now = cut-off, last after", 100, 8 * kHour, 4 * kHour, 100, 4 * kHour, true},
      {"now = cut-off, last before", 100, 3 * kHour, 4 * kHour, 100, 4 * kHour, false},
      {"now = cut-off, next day", 100, 8 * kHour, 4 * kHour, 101, 4 * kHour, false},
      {"one second before", 100, 3 * kHour, 4 * kHour, 100, 4 * kHour - 1, true},
      {"one second after", 100, 8 * kHour, 4 * kHour, 100, 4 * kHour + 1, true},
      // Last run at the cut-off second.
      {"last = cut-off, later", 100, 4 * kHour, 4 * kHour, 100, 9 * kHour, true},
      {"last = cut-off, earlier", 100, 4 * kHour, 4 * kHour, 100, 3 * kHour, true},
      {"last = cut-off, next day", 100, 4 * kHour, 4 * kHour, 101, 3 * kHour, true},
      {"last = cut-off, next day at it", 100, 4 * kHour, 4 * kHour, 101, 4 * kHour, false},
      {"last = cut-off, same second", 100, 4 * kHour, 4 * kHour, 100, 4 * kHour, true},
      // Cut-off at midnight: the run day is the calendar day.
      {"midnight, same day", 100, 1 * kHour, 0, 100, 23 * kHour, true},
      {"midnight, next day early", 100, 23 * kHour, 0, 101, 0, false},
      {"midnight, next day 0:00:01", 100, 23 * kHour, 0, 101, 1, false},
      {"midnight, last at 0:00:00", 100, 0, 0, 100, 5 * kHour, true},
      {"midnight, last at 0:00:01", 100, 1, 0, 100, 5 * kHour, true},
      // A clock set back, and a record never stamped.
      {"earlier date, after cut-off", 100, 8 * kHour, 4 * kHour, 99, 9 * kHour, true},
      {"earlier date, before cut-off", 100, 3 * kHour, 4 * kHour, 99, 3 * kHour, true},
      {"earlier second, same date", 100, 9 * kHour, 4 * kHour, 100, 9 * kHour - 1, true},
      // Summer time ends: 2:45 summer time, then 2:15 winter time, with cut-off 2:30.
      {"summer time ends", 100, 2.75f * kHour, 2.5f * kHour, 100, 2.25f * kHour, true},
      {"summer time ends, 3:00", 100, 2.75f * kHour, 2.5f * kHour, 100, 3 * kHour, true},
      // Up to one day before the record the start is in its run day; further back, the
      // record was stamped by a wrong clock and the start opens a run day of its own.
      {"23 hours before", 100, 9 * kHour, 4 * kHour, 99, 10 * kHour, true},
      {"one day before", 100, 9 * kHour, 4 * kHour, 99, 9 * kHour, true},
      {"one day and a second before", 100, 9 * kHour, 4 * kHour, 99, 9 * kHour - 1, false},
      {"two days before", 100, 9 * kHour, 4 * kHour, 98, 20 * kHour, false},
      // A last run stamped in 2031 (1 March) under a clock of 15 June 2027.
      {"record of 2031", DayNumber(3, 1, 2031), 9 * kHour, 4 * kHour, DayNumber(6, 15, 2027),
       9 * kHour, false},
      // A boot clock of 1 January 2000 under a last run of 15 June 2024, a year on.
      {"boot clock of 2000", 11855, 9 * kHour, 4 * kHour, 2923, 10, false},
      {"a year on", 11855, 9 * kHour, 4 * kHour, 12220, 9 * kHour, false},
      {"never stamped", 0, 0, 4 * kHour, 11854, 3 * kHour, false},
      {"never stamped, day 1", 0, 0, 4 * kHour, 1, 3 * kHour, false},
      {"never stamped, day 0", 0, 0, 4 * kHour, 0, 5 * kHour, false},
      {"never stamped, 1985", 0, 0, 4 * kHour, DayNumber(6, 15, 1985), 9 * kHour, false},
      {"never stamped, 1985 at 0:00", 0, 0, 0, DayNumber(1, 1, 1985), 0, false},
  };
  for (const auto& c : cases) {
    const RunRecord record{"", c.lastDay, c.lastTime, c.cutOff};
    EXPECT_EQ(IsSameRunDay(record, c.today, c.now), c.same) << c.what;
  }
}

TEST(IsSameRunDay, OnlyTheNeverRunRecordIsNoRecord) {
  // Given a record stamped on 31 December 1991 at midnight (day 0, second 0), we should keep
  // a start an hour before it in its run day: only the record with no date text was never
  // run.
  const RunRecord stamped{"12-31-1991", 0, 0, 4 * kHour};
  EXPECT_TRUE(IsSameRunDay(stamped, -1, 23 * kHour));
  EXPECT_FALSE(IsNeverStamped(stamped));
  const RunRecord neverRun{"", 0, 0, 4 * kHour};
  EXPECT_TRUE(IsNeverStamped(neverRun));
  EXPECT_FALSE(IsSameRunDay(neverRun, -1, 23 * kHour));
  EXPECT_FALSE(IsNeverStamped(RunRecord{"", 0, 1, 4 * kHour}));
  EXPECT_FALSE(IsNeverStamped(RunRecord{"", 1, 0, 4 * kHour}));
}

TEST(HasOpenItem, NamedAndNotDone) {
  ItemTable table;
  EXPECT_FALSE(HasOpenItem(table));
  table.items[9] = Item{"", "L", "N", "x"};  // no name: not an item
  EXPECT_FALSE(HasOpenItem(table));
  table.items[0] = Item{"a", "L", "D", "x"};
  EXPECT_FALSE(HasOpenItem(table));
  for (const char* status : {"N", "R", "", "x", "d"}) {
    table.items[4] = Item{"e", "L", status, "y"};
    EXPECT_TRUE(HasOpenItem(table)) << status;
  }
}

// Whole daily starts on 15 June 2024 with files on disk.
class DailyStart : public ::testing::Test {
 protected:
  void SetUp() override { fake.SetClock(2024, 6, 15, 9 * kHour); }
  void Put() {
    fake.PutFile(kDataFile1, DataFile1Text(record, table));
    fake.PutFile(kDataFile2, DataFile2Text(table));
  }
  ProgramState Stored() {
    ProgramState s(fake, fake.runFolder);
    LoadDataFiles(s);
    return s;
  }
  void ExpectNothingMoreToDo() {
    ASSERT_EQ(fake.waits, std::vector<double>{1});
    const TextScreen& s = fake.waitScreens[0];
    const std::string text = "Nothing more to do today!";
    EXPECT_EQ(TextAt(s, 12, 27, static_cast<int>(text.size())), text);
    for (int i = 0; i < static_cast<int>(text.size()); ++i) {
      EXPECT_EQ(CellAt(s, 12, 27 + i).fg, 0);
      EXPECT_EQ(CellAt(s, 12, 27 + i).bg, 7);
    }
    EXPECT_EQ(TextAt(s, 25, 71, 10), "Exiting...");
  }

  FakePlatform fake;
  ItemTable table;
  const float today = DayNumber(6, 15, 2024);
  // Last run this morning at 8:00, after the 4:00 cut-off: the same run day.
  RunRecord record{"06-15-2024", today, 8 * kHour, 4 * kHour};
};

TEST_F(DailyStart, SameRunDayAllDoneHasNothingMoreToDo) {
  table.items[0] = Item{"a", "L", "D", "x"};
  table.items[1] = Item{"b", "M", "D", "y"};
  Put();
  const std::string before = fake.FileBytes(kDataFile1);

  EXPECT_EQ(RunProgram(fake, fake.runFolder, ""), 0);

  ExpectNothingMoreToDo();
  EXPECT_EQ(fake.FileBytes(kDataFile1), before);
}

TEST_F(DailyStart, SameRunDayWithoutAnyItemHasNothingMoreToDo) {
  Put();
  RunProgram(fake, fake.runFolder, "");
  ExpectNothingMoreToDo();
}

TEST_F(DailyStart, SameRunDayOffersOpenItemsOnly) {
  // Given item 1 done and item 2 with an empty status, we should pass over item 1, offer
  // item 2, and keep the statuses of the run day.
  table.items[0] = Item{"a", "H", "D", "x"};
  table.items[1] = Item{"b", "H", "", "y"};
  table.items[2] = Item{"c", "H", "R", "z"};
  Put();

  RunProgram(fake, fake.runFolder, "");

  EXPECT_EQ(fake.FileBytes(kHandOffFile), HandOffFileText("y", 2));
  EXPECT_EQ(Statuses(Stored().table), "DRR.......");
}

TEST_F(DailyStart, NewRunDayResetsStatusesAndStampsOnFirstSave) {
  // Given a last run yesterday before the cut-off, we should open a new run day: every named
  // item due, empty slots blanked, and the new stamp in the file with the first hand-off.
  record.lastRunDay = today - 1;
  record.lastRunTime = 3 * kHour;
  table.items[0] = Item{"a", "H", "D", "x"};
  table.items[1] = Item{"b", "L", "R", "y"};
  table.items[2] = Item{"", "M", "D", ""};  // where loading stops, read as stored
  Put();

  RunProgram(fake, fake.runFolder, "");

  EXPECT_EQ(fake.FileBytes(kHandOffFile), HandOffFileText("x", 1));
  const ProgramState s = Stored();
  EXPECT_EQ(Statuses(s.table), "RN........");
  EXPECT_EQ(s.table.items[2].priority, "");
  EXPECT_EQ(s.record, (RunRecord{"06-15-2024", today, 9 * kHour, 4 * kHour}));
}

TEST_F(DailyStart, NewRunDayWithFirstSlotEmptySavesNothing) {
  record.lastRunDay = 0;
  Put();
  const std::string before = fake.FileBytes(kDataFile1);

  RunProgram(fake, fake.runFolder, "");

  EXPECT_EQ(fake.FileBytes(kDataFile1), before);
  EXPECT_EQ(fake.waits, std::vector<double>{1});
  EXPECT_EQ(RowText(fake.waitScreens[0], 12).find("Nothing"), std::string::npos);
}

TEST_F(DailyStart, ARecordYearsAheadOpensARunDayStampedWithThePresent) {
  // Given a last run stamped 1 March 2031 with every item done and a clock of 15 June 2027,
  // we should open a new run day and stamp 15 June 2027 with the first hand-off: the record
  // came from a wrong clock.
  fake.SetClock(2027, 6, 15, 9 * kHour);
  record = RunRecord{"03-01-2031", DayNumber(3, 1, 2031), 9 * kHour, 4 * kHour};
  table.items[0] = Item{"a", "H", "D", "x"};
  table.items[1] = Item{"b", "H", "D", "y"};
  Put();

  RunProgram(fake, fake.runFolder, "");

  EXPECT_EQ(fake.FileBytes(kHandOffFile), HandOffFileText("x", 1));
  const ProgramState s = Stored();
  EXPECT_EQ(Statuses(s.table), "RN........");
  EXPECT_EQ(s.record, (RunRecord{"06-15-2027", DayNumber(6, 15, 2027), 9 * kHour, 4 * kHour}));
}

TEST_F(DailyStart, ANeverRunPairUnderAClockOf1985OpensARunDay) {
  // Given the never-run record and a clock of 15 June 1985 (before the day numbers begin), we
  // should open a new run day, items due whatever their letters, and stamp 1985.
  fake.SetClock(1985, 6, 15, 9 * kHour);
  record = RunRecord{"", 0, 0, 4 * kHour};
  table.items[0] = Item{"a", "H", "D", "x"};
  table.items[1] = Item{"b", "H", "D", "y"};
  Put();

  RunProgram(fake, fake.runFolder, "");

  EXPECT_EQ(fake.FileBytes(kHandOffFile), HandOffFileText("x", 1));
  const ProgramState s = Stored();
  EXPECT_EQ(Statuses(s.table), "RN........");
  EXPECT_EQ(s.record, (RunRecord{"06-15-1985", DayNumber(6, 15, 1985), 9 * kHour, 4 * kHour}));
}

TEST_F(DailyStart, StartAtTheCutOffSecondOpensANewRunDay) {
  fake.SetClock(2024, 6, 15, 4 * kHour);
  record.lastRunTime = 3 * kHour;  // same date, before the cut-off
  table.items[0] = Item{"a", "H", "D", "x"};
  Put();

  RunProgram(fake, fake.runFolder, "");

  EXPECT_EQ(fake.FileBytes(kHandOffFile), HandOffFileText("x", 1));
}

TEST_F(DailyStart, ForcedRunOffersEveryItemWhateverTheRecord) {
  table.items[0] = Item{"a", "H", "D", "x"};
  table.items[1] = Item{"b", "H", "D", "y"};
  Put();

  RunProgram(fake, fake.runFolder, "/F");

  EXPECT_EQ(fake.FileBytes(kHandOffFile), HandOffFileText("x", 1));
  EXPECT_EQ(Statuses(Stored().table), "RN........");
}

TEST(StartNewRunDay, SetsRecordAndStatusesInMemoryOnly) {
  FakePlatform fake;
  ProgramState state(fake, fake.runFolder);
  state.startClock = ClockReading{2024, 6, 15, 100};
  state.today = 11854;
  state.now = 100;
  state.table.items[0] = Item{"", "L", "D", "kept"};  // slot 1 empty: the pass ends at once
  state.table.items[1] = Item{"b", "M", "R", "y"};

  EXPECT_EQ(StartNewRunDay(state), Ending::kExitSequence);

  EXPECT_EQ(state.record.lastRunDate, "06-15-2024");
  EXPECT_EQ(state.record.lastRunDay, 11854);
  EXPECT_EQ(state.record.lastRunTime, 100);
  EXPECT_EQ(state.table.items[0], (Item{"", "", "", "kept"}));
  EXPECT_EQ(state.table.items[1], (Item{"b", "M", "N", "y"}));
  EXPECT_FALSE(fake.HasFile(kDataFile1));
}

}  // namespace
}  // namespace lumvex

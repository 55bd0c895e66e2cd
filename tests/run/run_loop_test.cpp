// Tests of the run pass: the countdowns and their outcomes on screen and in data file 1, the
// high-priority start, the deadline rules and the ends of a pass, on the virtual clock.
#include "run/run_loop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <limits>
#include <string>
#include <vector>

#include "app/start_up.h"
#include "run/hand_off.h"
#include "store/calendar.h"
#include "store/data_files.h"
#include "support/fake_platform.h"
#include "support/item_statuses.h"
#include "support/screen_checks.h"
#include "ui/list_screens.h"

namespace lumvex {
namespace {

using testing::ExpectCells;
using testing::FakePlatform;
using testing::Statuses;

constexpr double kNine = 9 * 3600;
const std::string kFrameLine(45, '\xCD');
const char* const kCancelNotice = " (Press any key within 10 seconds to cancel.)";
const char* const kSkipNotice = " (Press any key within 10 seconds to skip.)";
const char* const kHighNotice = " (High Priority! Item will run in 3 seconds.)";

// The fake, plus a record of the screen at every countdown poll that found it changed, an
// optional one-off jump of the wall clock, and an optional key that turns up at the first poll
// whose instant shows a given second of the day.
class WatchingPlatform : public FakePlatform {
 public:
  std::vector<TextScreen> pollScreens;
  double jumpAt = -1;
  double jumpBy = 0;
  float keyAtSecond = -1;

  void Idle(double maxSeconds) override {
    if (pollScreens.empty() || pollScreens.back().cells != screen.cells) {
      pollScreens.push_back(screen);
    }
    FakePlatform::Idle(maxSeconds);
  }
  ClockReading ReadClock() override {
    if (jumpAt >= 0 && Elapsed() >= jumpAt) {
      JumpWallClock(jumpBy);
      jumpAt = -1;
    }
    return FakePlatform::ReadClock();
  }
  Key ReadKey() override {
    if (keyAtSecond >= 0 && SecondsOfDayOf(Peek()) == keyAtSecond) {
      keyAtSecond = -1;
      return 'k';
    }
    return FakePlatform::ReadKey();
  }
};

// A 58-character name, the longest the editor takes, so the 52-character cut shows.
std::string LongName(int n) {
  std::string name = "Item " + std::to_string(n) + " ";
  while (name.size() < 58) name.push_back(static_cast<char>('a' + name.size() % 26));
  return name;
}

// Ten named items, all done, each with its own command; tests open the ones they offer.
ItemTable AllDone() {
  ItemTable table;
  for (int i = 1; i <= kSlotCount; ++i) {
    table.items[i - 1] = Item{LongName(i), "H", "D", "cmd" + std::to_string(i)};
  }
  return table;
}

// Stamped at 8:20 the same run day, so a start by item number finds its run day open already.
const RunRecord kRecord{"06-15-2024", 11855, 30000, 14400};

void PutDataFiles(FakePlatform& fake, const ItemTable& table, const RunRecord& record = kRecord) {
  fake.PutFile(kDataFile1, DataFile1Text(record, table));
  fake.PutFile(kDataFile2, DataFile2Text(table));
}

struct Stored {
  RunRecord record;
  ItemTable table;
};

Stored Load(FakePlatform& fake) {
  ProgramState s(fake, fake.runFolder);
  LoadDataFiles(s);
  return {s.record, s.table};
}

// Data file 1 as a save by a start at `seconds` on 15 June 2024 writes it.
std::string SavedFile1(ItemTable table, float seconds = static_cast<float>(kNine)) {
  RunRecord record = kRecord;
  record.lastRunDate = "06-15-2024";
  record.lastRunDay = DayNumber(6, 15, 2024);
  record.lastRunTime = seconds;
  return DataFile1Text(record, table);
}

void ExpectClearedLightGreyOnBlack(const TextScreen& s) {
  EXPECT_EQ(s.fg, 7);
  EXPECT_EQ(s.bg, 0);
  for (int r = 1; r <= kScreenRows; ++r) {
    for (int c = 1; c <= kScreenCols; ++c) {
      if (!(CellAt(s, r, c) == Cell{' ', 7, 0})) {
        ADD_FAILURE() << "row " << r << " column " << c << " not cleared";
        return;
      }
    }
  }
}

void ExpectHandedOff(FakePlatform& fake, int n) {
  ASSERT_TRUE(fake.HasFile(kHandOffFile));
  EXPECT_EQ(fake.FileBytes(kHandOffFile), HandOffFileText("cmd" + std::to_string(n), n));
  Stored stored = Load(fake);
  EXPECT_EQ(Slot(stored.table, n).status, "R");
}

// --- a key during the countdown ---

struct StopCase {
  int n;
  const char* priority;
  const char* notice;
  const char* word;
  const char* status;
};

class CountdownStopped : public ::testing::TestWithParam<StopCase> {};

TEST_P(CountdownStopped, WordFrameRepairAndStatusSavedAtOnce) {
  // Given a key 2 s into item n's countdown, we should show the outcome word, repair the frame,
  // blank the running line, save the status and end the pass with the common ending.
  const StopCase c = GetParam();
  WatchingPlatform fake;
  ItemTable table = AllDone();
  Slot(table, c.n).priority = c.priority;
  PutDataFiles(fake, table);
  fake.AddKey(Key::Extended(ScanCode::Up), 2.0);  // an extended key counts like any other

  EXPECT_EQ(RunProgram(fake, fake.runFolder, "/" + std::to_string(c.n)), 0);

  const int row = 2 * c.n + 3;
  const std::string name = LongName(c.n);
  ASSERT_FALSE(fake.pollScreens.empty());
  const TextScreen& during = fake.pollScreens.front();
  ExpectCells(during, row, 4, "Running " + name.substr(0, 52), 1, 7);
  EXPECT_NE(CellAt(during, row, 64).fg, 1);
  ExpectCells(during, row + 1, 6, c.notice, 4, 7);
  EXPECT_EQ(CellAt(during, row + 1, 6 + static_cast<int>(std::string(c.notice).size())).ch, 0xCD);

  ASSERT_EQ(fake.waits, std::vector<double>{1});  // only the "Exiting..." wait
  const TextScreen& after = fake.waitScreens[0];
  ExpectCells(after, row + 1, 55, c.word, 14, 7);
  ExpectCells(after, row + 1, 6, kFrameLine, 5, 7);
  ExpectCells(after, row, 4, name, 0, 7);
  ExpectCells(after, row, 4 + 58, "  ", 1, 7);  // the end of the 60 blanks
  EXPECT_EQ(TextAt(after, row, 75, 1), c.status);
  EXPECT_EQ(TextAt(after, 1, 1, 80).find("LUMVEX") != std::string::npos, true);  // no scroll
  EXPECT_EQ(TextAt(after, 25, 71, 10), "Exiting...");

  Slot(table, c.n).status = c.status;
  EXPECT_EQ(fake.FileBytes(kDataFile1), SavedFile1(table));
  EXPECT_FALSE(fake.HasFile(kHandOffFile));
}

INSTANTIATE_TEST_SUITE_P(CancelAndSkip, CountdownStopped,
                         ::testing::Values(StopCase{1, "L", kCancelNotice, "Canceled", "D"},
                                           StopCase{3, "M", kSkipNotice, "Skipped", "N"},
                                           StopCase{10, "L", kCancelNotice, "Canceled", "D"},
                                           StopCase{10, "M", kSkipNotice, "Skipped", "N"}));

TEST(RunLoop, CancelAndSkipGoOnWithTheNextItem) {
  // Given item 1 canceled and item 2 skipped, we should hand off item 3 with both saved.
  WatchingPlatform fake;
  ItemTable table = AllDone();
  table.items[0].priority = "L";
  table.items[1].priority = "M";
  for (int i = 0; i < 3; ++i) table.items[i].status = "N";
  PutDataFiles(fake, table);
  fake.AddKey('a', 1.0);  // in item 1's countdown
  fake.AddKey('b', 5.0);  // in item 2's, which starts about 1 s in

  EXPECT_EQ(RunProgram(fake, fake.runFolder, "/F"), 0);

  EXPECT_EQ(fake.PendingKeys(), 0u);
  ExpectHandedOff(fake, 3);
  EXPECT_EQ(Statuses(Load(fake).table), "DNRNNNNNNN");  // the forced run made all due
  EXPECT_TRUE(fake.waits == std::vector<double>{3});
  // Both words stay on the frame until the screen is cleared.
  const TextScreen& high = fake.waitScreens[0];
  ExpectCells(high, 6, 55, "Canceled", 14, 7);
  ExpectCells(high, 8, 55, "Skipped", 14, 7);
  ExpectCells(high, 10, 6, kHighNotice, 4, 7);
}

// --- the countdown runs out ---

class CountdownRunsOut : public ::testing::TestWithParam<const char*> {};

TEST_P(CountdownRunsOut, HandsOffAfterMoreThanNineAtMostTenSeconds) {
  for (const double fraction : {0.0, 0.5, 0.99}) {
    WatchingPlatform fake;
    fake.SetClock(2024, 6, 15, kNine + fraction);
    ItemTable table = AllDone();
    table.items[4].priority = GetParam();
    PutDataFiles(fake, table);

    EXPECT_EQ(RunProgram(fake, fake.runFolder, "/5"), 0);

    // Only clock reads (1 ms each) come before and after the countdown.
    EXPECT_GT(fake.Elapsed(), 9.0) << fraction;
    EXPECT_LE(fake.Elapsed(), 10.01) << fraction;
    EXPECT_NEAR(fake.Elapsed(), 10 - fraction, 0.01) << fraction;
    ExpectHandedOff(fake, 5);
    Slot(table, 5).status = "R";
    EXPECT_EQ(fake.FileBytes(kDataFile1), SavedFile1(table));
    EXPECT_TRUE(fake.waits.empty());
    ExpectClearedLightGreyOnBlack(fake.screen);
  }
}

INSTANTIATE_TEST_SUITE_P(LowAndMedium, CountdownRunsOut, ::testing::Values("L", "M"));

TEST(RunLoop, KeyTypedAheadIsDiscarded) {
  // Given a key already waiting when the notice appears, we should not cancel.
  WatchingPlatform fake;
  ItemTable table = AllDone();
  table.items[1].priority = "L";
  PutDataFiles(fake, table);
  fake.AddKeys({'x', 'y', 'z'}, 0);

  RunProgram(fake, fake.runFolder, "/2");

  EXPECT_EQ(fake.PendingKeys(), 0u);
  ExpectHandedOff(fake, 2);
}

TEST(RunLoop, KeyInTheDeadlinePollCounts) {
  // Given a key that turns up at the very instant the clock first shows the deadline, we
  // should take it as a cancel rather than hand the item off.
  WatchingPlatform fake;
  fake.clockStep = 0;  // the key and the clock of one poll see the same instant
  fake.SetClock(2024, 6, 15, kNine + 0.5);
  fake.keyAtSecond = static_cast<float>(kNine + 10);
  ItemTable table = AllDone();
  table.items[0].priority = "L";
  PutDataFiles(fake, table);

  RunProgram(fake, fake.runFolder, "/1");

  EXPECT_LT(fake.keyAtSecond, 0) << "the key was never read";
  EXPECT_FALSE(fake.HasFile(kHandOffFile));
  EXPECT_EQ(Statuses(Load(fake).table), "DDDDDDDDDD");
  EXPECT_NEAR(fake.Elapsed(), 9.5 + 1, 0.01);  // the countdown, then the common ending
}

TEST(RunLoop, KeyJustAfterTheDeadlineIsLeftUnread) {
  WatchingPlatform fake;
  fake.SetClock(2024, 6, 15, kNine + 0.5);
  ItemTable table = AllDone();
  table.items[0].priority = "M";
  PutDataFiles(fake, table);
  fake.AddKey('k', 9.6);

  RunProgram(fake, fake.runFolder, "/1");

  EXPECT_EQ(fake.PendingKeys(), 1u);
  ExpectHandedOff(fake, 1);
}

TEST(RunLoop, NoKeyboardLetsTheCountdownRunOut) {
  WatchingPlatform fake;
  fake.SetKeyboardAvailable(false);
  ItemTable table = AllDone();
  table.items[0].priority = "L";
  PutDataFiles(fake, table);
  fake.AddKey('k', 2);

  RunProgram(fake, fake.runFolder, "/1");

  ExpectHandedOff(fake, 1);
  EXPECT_NEAR(fake.Elapsed(), 10, 0.01);
}

TEST(RunLoop, PollSleepsToEachWholeSecondInsteadOfSpinning) {
  // Given a 10-second countdown, we should wake about once a clock second: never spin, and
  // never sleep past a whole second that could be the deadline.
  struct CountingPlatform : WatchingPlatform {
    int idles = 0;
    double longest = 0;
    void Idle(double s) override {
      ++idles;
      longest = std::max(longest, s);
      WatchingPlatform::Idle(s);
    }
  } fake;
  fake.clockStep = 0;  // only the idles move time on
  fake.SetClock(2024, 6, 15, 9 * 3600 + 0.25);
  ItemTable table = AllDone();
  table.items[0].priority = "L";
  PutDataFiles(fake, table);

  RunProgram(fake, fake.runFolder, "/1");

  ExpectHandedOff(fake, 1);
  EXPECT_GT(fake.longest, 0.0);
  EXPECT_LE(fake.longest, 1.0);
  EXPECT_GE(fake.idles, 9);
  EXPECT_LE(fake.idles, 20);
}

// --- deadlines across midnight and clock jumps ---

struct WrapCase {
  double start;
  int endSecond;  // the second of the day shown when the item is handed off
};

TEST(RunLoop, DeadlineWrapsPastMidnight) {
  // Given a start at 86390.5 or 86395.5, we should end 9.5 s later, after midnight, when the
  // clock shows the wrapped deadline (0 or 5), not on the 10-second safety bound.
  for (const WrapCase c : {WrapCase{86390.5, 0}, WrapCase{86395.5, 5}}) {
    WatchingPlatform fake;
    fake.SetClock(2024, 6, 15, c.start);
    ItemTable table = AllDone();
    table.items[0].priority = "L";
    PutDataFiles(fake, table);

    RunProgram(fake, fake.runFolder, "/1");

    ExpectHandedOff(fake, 1);
    EXPECT_NEAR(fake.Elapsed(), 9.5, 0.01) << c.start;
    const ClockReading end = fake.Peek();
    EXPECT_EQ(end.day, 16) << c.start;
    EXPECT_EQ(static_cast<int>(end.secondsOfDay), c.endSecond) << c.start;
  }
}

TEST(RunLoop, ClockJumpDuringCountdownStillEndsWithinTenSeconds) {
  // Given the time of day moved an hour forward or back 3 s into the countdown, the deadline
  // second never comes in time; we should still end after 10 s of monotonic time.
  for (const double jump : {3600.0, -3600.0}) {
    WatchingPlatform fake;
    fake.SetClock(2024, 6, 15, kNine + 0.5);
    fake.jumpAt = 3;
    fake.jumpBy = jump;
    ItemTable table = AllDone();
    table.items[0].priority = "L";
    PutDataFiles(fake, table);

    RunProgram(fake, fake.runFolder, "/1");

    EXPECT_LT(fake.jumpAt, 0) << "the jump never happened";
    ExpectHandedOff(fake, 1);
    EXPECT_NEAR(fake.Elapsed(), 10, 0.01) << jump;
  }
}

TEST(RunLoop, KeyAfterClockJumpStillCancels) {
  WatchingPlatform fake;
  fake.jumpAt = 1;
  fake.jumpBy = -3600;
  ItemTable table = AllDone();
  table.items[0].priority = "L";
  PutDataFiles(fake, table);
  fake.AddKey('k', 6);

  RunProgram(fake, fake.runFolder, "/1");

  EXPECT_FALSE(fake.HasFile(kHandOffFile));
  EXPECT_EQ(Statuses(Load(fake).table), "DDDDDDDDDD");
}

// --- high priority ---

class HighPriority : public ::testing::TestWithParam<const char*> {};

TEST_P(HighPriority, NoticeThreeSecondWaitThenHandOff) {
  // Given any priority but "L" and "M", we should show the notice, wait 3 s without reading
  // the keyboard and hand the item off.
  WatchingPlatform fake;
  ItemTable table = AllDone();
  table.items[3].priority = GetParam();
  PutDataFiles(fake, table);
  fake.AddKey('k', 1.0);  // pressed during the wait

  EXPECT_EQ(RunProgram(fake, fake.runFolder, "/4"), 0);

  ASSERT_EQ(fake.waits, std::vector<double>{3});
  const TextScreen& during = fake.waitScreens[0];
  ExpectCells(during, 11, 4, "Running " + LongName(4).substr(0, 52), 1, 7);
  ExpectCells(during, 12, 6, kHighNotice, 4, 7);
  EXPECT_EQ(fake.PendingKeys(), 1u);
  EXPECT_TRUE(fake.pollScreens.empty());
  ExpectHandedOff(fake, 4);
  ExpectClearedLightGreyOnBlack(fake.screen);
}

INSTANTIATE_TEST_SUITE_P(AnyOtherValue, HighPriority, ::testing::Values("H", "", "l", "m", "X"));

// --- a terminal too small for the screen ---

struct SmallCase {
  const char* name;
  const char* priority;
  friend void PrintTo(const SmallCase& c, std::ostream* os) { *os << c.name; }
};

class SmallTerminal : public ::testing::TestWithParam<SmallCase> {};

TEST_P(SmallTerminal, NoCountdownRunsUntilTheScreenCanBeSeen) {
  // Given a terminal that shows only the size notice for the first 30 s, the countdown or the
  // notice should begin only once it has grown, so the item is handed off after its full time.
  const SmallCase& c = GetParam();
  WatchingPlatform fake;
  fake.smallUntil = 30;
  ItemTable table = AllDone();
  table.items[1].priority = c.priority;
  PutDataFiles(fake, table);

  EXPECT_EQ(RunProgram(fake, fake.runFolder, "/2"), 0);

  ExpectHandedOff(fake, 2);
  const bool high = std::string(c.priority) == "H";
  EXPECT_GT(fake.Elapsed(), high ? 33.0 : 39.0);
  EXPECT_LT(fake.Elapsed(), high ? 33.1 : 40.1);
  EXPECT_EQ(fake.waits, high ? std::vector<double>{3} : std::vector<double>{});
}

TEST_P(SmallTerminal, AKeyThereEndsTheRunAndChangesNothing) {
  // Given the size notice standing, a key should end the run there: no hand-off, no status
  // changed, nothing saved, and a line that says why once the screen is gone.
  const SmallCase& c = GetParam();
  WatchingPlatform fake;
  fake.smallUntil = std::numeric_limits<double>::infinity();
  ItemTable table = AllDone();
  table.items[1].priority = c.priority;
  table.items[1].status = "N";
  PutDataFiles(fake, table);
  const std::string before = fake.FileBytes(kDataFile1);
  fake.AddKey('k', 20);

  EXPECT_EQ(RunProgram(fake, fake.runFolder, ""), 0);

  EXPECT_FALSE(fake.HasFile(kHandOffFile));
  EXPECT_EQ(fake.FileBytes(kDataFile1), before);
  EXPECT_TRUE(fake.history.empty());
  EXPECT_NEAR(fake.Elapsed(), 20, 1.1);
  EXPECT_NE(fake.fatalReport.find("the terminal is smaller than 80x25"), std::string::npos)
      << fake.fatalReport;
  EXPECT_TRUE(fake.waits.empty());
}

TEST_P(SmallTerminal, AStopThereStillStops) {
  // Given the size notice standing, Ctrl+C should stop the program as on any screen.
  const SmallCase& c = GetParam();
  // Ctrl+C comes 20 s in, at an idle.
  class StopLater : public WatchingPlatform {
   public:
    void Idle(double maxSeconds) override {
      if (Elapsed() >= 20) RaiseStop(SIGINT);
      WatchingPlatform::Idle(maxSeconds);
    }
  } fake;
  fake.smallUntil = std::numeric_limits<double>::infinity();
  ItemTable table = AllDone();
  table.items[1].priority = c.priority;
  PutDataFiles(fake, table);
  const std::string before = fake.FileBytes(kDataFile1);

  EXPECT_THROW(RunProgram(fake, fake.runFolder, "/2"), StopRequest);

  EXPECT_FALSE(fake.HasFile(kHandOffFile));
  EXPECT_EQ(fake.FileBytes(kDataFile1), before);
}

INSTANTIATE_TEST_SUITE_P(Priorities, SmallTerminal,
                         ::testing::Values(SmallCase{"Low", "L"}, SmallCase{"Medium", "M"},
                                           SmallCase{"High", "H"}),
                         [](const ::testing::TestParamInfo<SmallCase>& info) {
                           return std::string(info.param.name);
                         });

// --- an item that cannot be handed off ---

TEST(RunLoop, ARefusedItemIsLoggedAndTheRunGoesOnWithTheNext) {
  // Given item 1's command holding a line break and item 2 a good one, item 1 should stay "R"
  // with "refused" and its reason in the history, and item 2 be handed off in the same start.
  WatchingPlatform fake;
  ItemTable table = AllDone();
  table.items[0].command = "echo one\necho two";
  table.items[0].status = "N";
  table.items[1].status = "N";
  PutDataFiles(fake, table);

  EXPECT_EQ(RunProgram(fake, fake.runFolder, ""), 0);

  ExpectHandedOff(fake, 2);
  EXPECT_EQ(Statuses(Load(fake).table), "RRDDDDDDDD");
  ASSERT_EQ(fake.history.size(), 2u);
  EXPECT_TRUE(fake.history[0].ends_with("\": refused: its command holds a line break"))
      << fake.history[0];
  EXPECT_TRUE(fake.history[0].find(" item 1 ") != std::string::npos) << fake.history[0];
  EXPECT_TRUE(fake.history[1].ends_with("\": handed off")) << fake.history[1];
  EXPECT_NE(fake.fatalReport.find("the command of item 1 holds a line break"), std::string::npos)
      << fake.fatalReport;
  // Both high-priority notices had their wait; item 1's lines were covered before item 2's.
  ASSERT_EQ(fake.waits, (std::vector<double>{3, 3}));
  ExpectCells(fake.waitScreens[1], 6, 6, kFrameLine, 5, 7);
  ExpectCells(fake.waitScreens[1], 8, 6, kHighNotice, 4, 7);
}

// --- ends of a pass and single-item starts ---

TEST(RunLoop, EmptyNameStopsThePassEvenWithNamedSlotsBehind) {
  FakePlatform fake;
  ProgramState state(fake, fake.runFolder);
  TakeDateAndTime(state);
  state.table.items[0] = Item{"one", "H", "D", "c1"};
  state.table.items[2] = Item{"three", "H", "N", "c3"};

  EXPECT_EQ(RunLoop(state, 1, 10), Ending::kExitSequence);

  EXPECT_TRUE(fake.waits.empty());
  EXPECT_FALSE(fake.HasFile(kHandOffFile));
  EXPECT_FALSE(fake.HasFile(kDataFile1));
}

TEST(RunLoop, AllDoneRangeDrawsTheListAndNothingPerItem) {
  FakePlatform fake;
  ProgramState state(fake, fake.runFolder);
  TakeDateAndTime(state);
  state.table = AllDone();
  FakePlatform reference;
  ProgramState expected(reference, reference.runFolder);
  expected.table = state.table;
  DrawListFrame(expected);

  EXPECT_EQ(RunLoop(state, 1, 10), Ending::kExitSequence);

  EXPECT_TRUE(fake.screen.cells == reference.screen.cells);
  EXPECT_TRUE(fake.waits.empty());
  EXPECT_FALSE(fake.HasFile(kDataFile1));
}

TEST(RunLoop, EmptyRangeAfterItemTenAddressesNoSlot) {
  FakePlatform fake;
  ProgramState state(fake, fake.runFolder);
  state.table = AllDone();
  state.table.items[9].status = "N";
  EXPECT_EQ(RunLoop(state, 11, 10), Ending::kExitSequence);
  EXPECT_EQ(CellAt(fake.screen, 4, 2).ch, 0xC9);  // the list was drawn
  EXPECT_FALSE(fake.HasFile(kHandOffFile));
}

TEST(SingleItemStart, DoneItemIsOfferedAgain) {
  // Given /7 with item 7 done, we should offer and hand off item 7 and touch no other slot.
  WatchingPlatform fake;
  ItemTable table = AllDone();
  table.items[1].status = "N";
  PutDataFiles(fake, table);

  RunProgram(fake, fake.runFolder, "/7");

  ExpectHandedOff(fake, 7);
  EXPECT_EQ(Statuses(Load(fake).table), "DNDDDDRDDD");
  EXPECT_EQ(fake.FileBytes(kHandOffFile),
            "@echo off\r\ncmd7\r\nif errorlevel=1 goto bad\r\nlx.bat +++7\r\n:bad\r\n"
            "lx.bat e+++7\r\n");
}

TEST(SingleItemStart, EmptySlotSavesNothing) {
  WatchingPlatform fake;
  ItemTable table = AllDone();
  for (int i = 3; i < kSlotCount; ++i) table.items[i] = Item{};
  PutDataFiles(fake, table);
  const std::string before = fake.FileBytes(kDataFile1);

  EXPECT_EQ(RunProgram(fake, fake.runFolder, "/4"), 0);

  EXPECT_EQ(fake.FileBytes(kDataFile1), before);
  EXPECT_EQ(fake.waits, std::vector<double>{1});
  EXPECT_FALSE(fake.HasFile(kHandOffFile));
}

TEST(SingleItemStart, CanceledItemEndsWithTheCommonEnding) {
  WatchingPlatform fake;
  ItemTable table = AllDone();
  table.items[5].priority = "L";
  table.items[6].status = "N";  // after the single item: not offered in this pass
  PutDataFiles(fake, table);
  fake.AddKey('k', 3);

  RunProgram(fake, fake.runFolder, "/6");

  EXPECT_EQ(Statuses(Load(fake).table), "DDDDDDNDDD");
  EXPECT_EQ(fake.waits, std::vector<double>{1});
  EXPECT_FALSE(fake.HasFile(kHandOffFile));
}

}  // namespace
}  // namespace lumvex

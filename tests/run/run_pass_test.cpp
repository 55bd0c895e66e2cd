// A run pass played through several starts on one simulated machine: each start is a fresh
// process state, the data files and the hand-off file carry everything from one to the next.
#include <gtest/gtest.h>

#include <filesystem>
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

class RunPass : public ::testing::Test {
 protected:
  void SetUp() override {
    fake.SetClock(2024, 6, 15, 9 * 3600);
    ItemTable table;
    table.items[0] = Item{"backup", "L", "D", "c1"};
    table.items[1] = Item{"scan", "H", "N", "c2"};
    table.items[2] = Item{"mail", "M", "R", "c3"};
    table.items[3] = Item{"sync", "L", "", "c4"};
    table.items[4] = Item{"news", "M", "N", "c5"};
    fake.PutFile(kDataFile1, DataFile1Text(RunRecord{"06-14-2024", 11853, 50000, 14400}, table));
    fake.PutFile(kDataFile2, DataFile2Text(table));
  }

  // One start of the program with a key `keyAfter` seconds into it (none when negative).
  void Start(const std::string& tail, double keyAfter = -1) {
    if (keyAfter >= 0) fake.AddKey('k', fake.Elapsed() + keyAfter);
    fake.waits.clear();
    fake.waitScreens.clear();
    fake.beeps.clear();
    ASSERT_EQ(RunProgram(fake, fake.runFolder, tail), 0) << tail;
    ASSERT_EQ(fake.PendingKeys(), 0u) << tail;
  }

  // What the launcher does after a start: runs the hand-off file, if this start wrote one,
  // and gives the tail of the next start, from line 4 on success or line 6 on an error level.
  std::string RunHandOffFile(int expectedItem, bool succeeds) {
    const std::string n = std::to_string(expectedItem);
    const std::string bytes = fake.FileBytes(kHandOffFile);
    EXPECT_EQ(bytes, HandOffFileText("c" + n, expectedItem));
    fake.RemoveFile(kHandOffFile);
    return succeeds ? "+++" + n : "e+++" + n;
  }

  std::string Statuses() {
    ProgramState s(fake, fake.runFolder);
    LoadDataFiles(s);
    return testing::Statuses(s.table);
  }

  bool EndedWithExiting() const {
    return !fake.waits.empty() && fake.waits.back() == 1 &&
           TextAt(fake.waitScreens.back(), 25, 71, 10) == "Exiting...";
  }

  FakePlatform fake;
};

TEST_F(RunPass, DailyPassAcrossStartsThenNothingMoreThenNextDay) {
  // A new run day: item 1's countdown runs out and it is handed off.
  Start("");
  EXPECT_EQ(Statuses(), "RNNNN.....");
  std::string next = RunHandOffFile(1, true);

  // Item 1 done; item 2 is high priority and handed off at once.
  Start(next);
  EXPECT_EQ(Statuses(), "DRNNN.....");
  EXPECT_EQ(fake.waits, std::vector<double>{3});
  next = RunHandOffFile(2, false);

  // Item 2 failed: four beeps, it stays "R"; item 3 is skipped by a key, item 4 handed off.
  Start(next, 4);
  EXPECT_EQ(fake.beeps.size(), 4u);
  EXPECT_EQ(Statuses(), "DRNRN.....");
  next = RunHandOffFile(4, true);

  // Item 4 done; item 5 skipped; slot 6 is empty, so the pass ends.
  Start(next, 3);
  EXPECT_EQ(Statuses(), "DRNDN.....");
  EXPECT_TRUE(EndedWithExiting());
  EXPECT_FALSE(fake.HasFile(kHandOffFile));

  // A later start in the same run day offers what is still open: 2, then 3 and 5.
  Start("");
  EXPECT_EQ(Statuses(), "DRNDN.....");  // item 2 was "R" already
  next = RunHandOffFile(2, true);
  Start(next);
  EXPECT_EQ(Statuses(), "DDRDN.....");
  next = RunHandOffFile(3, true);
  Start(next);
  EXPECT_EQ(Statuses(), "DDDDR.....");
  next = RunHandOffFile(5, true);
  Start(next);
  EXPECT_EQ(Statuses(), "DDDDD.....");
  EXPECT_TRUE(EndedWithExiting());

  Start("");
  EXPECT_TRUE(EndedWithExiting());
  EXPECT_EQ(TextAt(fake.waitScreens.back(), 12, 27, 25), "Nothing more to do today!");
  EXPECT_FALSE(fake.HasFile(kHandOffFile));

  // The next morning after the cut-off opens a new run day.
  fake.SetClock(2024, 6, 16, 5 * 3600);
  Start("");
  EXPECT_EQ(Statuses(), "RNNNN.....");
  RunHandOffFile(1, true);
}

TEST_F(RunPass, SingleItemStartContinuesWithTheItemsAfterIt) {
  // Given /2 on a new run day, handed off and reported done: the start opens the run day first,
  // so every other item is due again, and the continuation goes on with 3 to 10, passing over
  // item 1 though it is due.
  {
    ProgramState s(fake, fake.runFolder);
    LoadDataFiles(s);
    s.table.items[0].status = "N";
    fake.PutFile(kDataFile1, DataFile1Text(s.record, s.table));
  }
  Start("/2");
  EXPECT_EQ(Statuses(), "NRNNN.....");
  const std::string next = RunHandOffFile(2, true);

  // Item 3 is due: its countdown runs out and it is handed off.
  Start(next);
  EXPECT_EQ(Statuses(), "NDRNN.....");
  RunHandOffFile(3, true);
}

}  // namespace
}  // namespace lumvex

// The run history: one line for each outcome of a run, with the local date and time, appended
// when the outcome is on the disk; nothing of the screens or the data files changes for it.
#include "store/run_history.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/start_up.h"
#include "run/hand_off.h"
#include "store/calendar.h"
#include "store/data_files.h"
#include "support/fake_platform.h"

namespace lumvex {
namespace {

using testing::FakePlatform;

TEST(HistoryLine, LocalDateAndTimeThenTheEvent) {
  EXPECT_EQ(HistoryLine(ClockReading{2024, 3, 1, 9 * 3600 + 5 * 60 + 7.9}, "new run day opened"),
            "2024-03-01 09:05:07 new run day opened");
  EXPECT_EQ(HistoryLine(ClockReading{1999, 12, 31, 86399.99}, "x"), "1999-12-31 23:59:59 x");
  EXPECT_EQ(HistoryLine(ClockReading{2025, 1, 2, 0}, "x"), "2025-01-02 00:00:00 x");
}

TEST(ItemEvent, NumberNameAsStoredAndOutcome) {
  EXPECT_EQ(ItemEvent(1, "Backup", ItemOutcome::kCancelled), "item 1 \"Backup\": canceled");
  EXPECT_EQ(ItemEvent(10, "a, b", ItemOutcome::kSkipped), "item 10 \"a, b\": skipped");
  EXPECT_EQ(ItemEvent(3, "x", ItemOutcome::kHandedOff), "item 3 \"x\": handed off");
  EXPECT_EQ(ItemEvent(3, "x", ItemOutcome::kDone), "item 3 \"x\": done");
  EXPECT_EQ(ItemEvent(3, "ab\"c", ItemOutcome::kFailed), "item 3 \"ab\"c\": failed");
  // What a hand-edited name holds goes to the history's writer, which escapes it.
  EXPECT_EQ(ItemEvent(2, "two\r\nlines", ItemOutcome::kDone), "item 2 \"two\r\nlines\": done");
}

class History : public ::testing::Test {
 protected:
  void SetUp() override {
    table.items[0] = Item{"backup", "L", "N", "c1"};
    table.items[1] = Item{"mail", "M", "N", "c2"};
    table.items[2] = Item{"news", "H", "N", "c3"};
    fake.SetClock(2024, 6, 15, 9 * 3600);
  }
  void Put(const RunRecord& record) {
    fake.PutFile(kDataFile1, DataFile1Text(record, table));
    fake.PutFile(kDataFile2, DataFile2Text(table));
  }
  // The events of the lines appended, without their time; every line has its stamp in front.
  std::vector<std::string> Events() {
    std::vector<std::string> events;
    for (const std::string& line : fake.history) {
      EXPECT_EQ(line.substr(0, 11), "2024-06-15 ") << line;
      EXPECT_EQ(line[19], ' ') << line;
      events.push_back(line.substr(20));
    }
    return events;
  }

  FakePlatform fake;
  ItemTable table;
  const RunRecord sameRunDay{"06-15-2024", DayNumber(6, 15, 2024), 8 * 3600, 4 * 3600};
  const RunRecord lastWeek{"06-08-2024", DayNumber(6, 8, 2024), 8 * 3600, 4 * 3600};
};

TEST_F(History, NewRunDayThenCancelSkipAndHandOff) {
  Put(lastWeek);
  fake.AddKey('k', 1);  // cancels item 1
  fake.AddKey('k', 5);  // skips item 2
  ASSERT_EQ(RunProgram(fake, fake.runFolder, ""), 0);
  EXPECT_EQ(Events(), (std::vector<std::string>{
                          "new run day opened",
                          "item 1 \"backup\": canceled",
                          "item 2 \"mail\": skipped",
                          "item 3 \"news\": handed off",
                      }));
  // Each line has the time of its outcome: the keys at 1 s and 5 s, the hand-off after the
  // 3-second notice; the opening goes in with the first save, the cancel's.
  EXPECT_EQ(fake.history[0].substr(0, 19), "2024-06-15 09:00:01");
  EXPECT_EQ(fake.history[1].substr(11, 8), "09:00:01");
  EXPECT_EQ(fake.history[2].substr(11, 8), "09:00:05");
  EXPECT_EQ(fake.history[3].substr(11, 8), "09:00:08");
}

TEST_F(History, ReentryRecordsDoneOrFailed) {
  table.items[0].status = "R";
  table.items[1].status = "D";
  table.items[2].status = "D";
  Put(sameRunDay);
  ASSERT_EQ(RunProgram(fake, fake.runFolder, "+++1"), 0);
  EXPECT_EQ(Events(), std::vector<std::string>{"item 1 \"backup\": done"});

  fake.history.clear();
  Put(sameRunDay);
  ASSERT_EQ(RunProgram(fake, fake.runFolder, "e+++1"), 0);
  EXPECT_EQ(Events(), std::vector<std::string>{"item 1 \"backup\": failed"});
}

TEST_F(History, NothingHappenedNothingRecorded) {
  // Nothing due, the list, a bad item number, and a run day opened that no save stored (slot 1
  // empty): the next start opens it again, so it is not in the history yet.
  for (Item& item : table.items) item.status = "D";
  Put(sameRunDay);
  fake.AddKey('k', 1);
  const std::pair<const char*, int> starts[] = {{"", 0}, {"/L", 0}, {"/12", 2}, {"+++h2", 2}};
  for (const auto& [tail, status] : starts) {
    ASSERT_EQ(RunProgram(fake, fake.runFolder, tail), status) << tail;
    EXPECT_TRUE(fake.history.empty()) << tail;
  }
  table = ItemTable{};
  Put(lastWeek);
  ASSERT_EQ(RunProgram(fake, fake.runFolder, ""), 0);
  EXPECT_TRUE(fake.history.empty());
}

TEST_F(History, ForcedRunOpensARunDay) {
  Put(sameRunDay);
  fake.AddKey('k', 1);
  fake.AddKey('k', 5);
  ASSERT_EQ(RunProgram(fake, fake.runFolder, "/F"), 0);
  ASSERT_FALSE(fake.history.empty());
  EXPECT_EQ(Events()[0], "new run day opened");
}

TEST_F(History, FailedHandOffIsNotRecorded) {
  // The hand-off file cannot be written (a folder in its place): the start ends in the fatal
  // report, and the history has the opening that the "R" save stored, but no hand-off.
  table.items[0].priority = "H";
  Put(lastWeek);
  fake.PutFolder(kHandOffFile);
  EXPECT_EQ(RunProgram(fake, fake.runFolder, ""), 1);
  EXPECT_EQ(Events(), std::vector<std::string>{"new run day opened"});
}

}  // namespace
}  // namespace lumvex

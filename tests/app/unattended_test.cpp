// Starts with nobody at a terminal: the waits that exist only for a person to read a notice or
// press a key are skipped, and a countdown ends as if no key came. With a terminal, every
// wait stays.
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

class Unattended : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    fake.SetAttended(GetParam());
    fake.SetKeyboardAvailable(GetParam());
  }
  void Put(const std::vector<Item>& items) {
    ItemTable table;
    for (size_t i = 0; i < items.size(); ++i) table.items[i] = items[i];
    fake.PutFile(kDataFile1, DataFile1Text(record, table));
    fake.PutFile(kDataFile2, DataFile2Text(table));
  }
  std::string Statuses() {
    ProgramState s(fake, fake.runFolder);
    LoadDataFiles(s);
    return testing::Statuses(s.table);
  }
  bool attended() const { return GetParam(); }

  FakePlatform fake;
  RunRecord record{"06-15-2024", DayNumber(6, 15, 2024), 8 * 3600, 4 * 3600};
};

TEST_P(Unattended, NothingDueEndsWithoutTheOneSecondOfExiting) {
  Put({{"a", "L", "D", "c1"}});
  ASSERT_EQ(RunProgram(fake, fake.runFolder, ""), 0);
  EXPECT_EQ(fake.waits, attended() ? std::vector<double>{1} : std::vector<double>{});
  EXPECT_LT(fake.Elapsed(), attended() ? 1.1 : 0.1);
  EXPECT_EQ(TextAt(fake.screen, 25, 71, 10), std::string(10, ' '));  // cleared all the same
}

TEST_P(Unattended, HighPriorityIsHandedOffWithoutItsNotice) {
  Put({{"a", "H", "N", "c1"}});
  ASSERT_EQ(RunProgram(fake, fake.runFolder, ""), 0);
  EXPECT_EQ(fake.waits, attended() ? std::vector<double>{3} : std::vector<double>{});
  EXPECT_EQ(Statuses(), "R.........");
  EXPECT_EQ(fake.FileBytes(kHandOffFile), HandOffFileText("c1", 1));
}

TEST_P(Unattended, CountdownsEndAsIfNoKeyCame) {
  // Unattended, a key the double would deliver is never waited for: the item is handed off at
  // once, as at the end of a countdown nobody stopped.
  for (const char* priority : {"L", "M"}) {
    FakePlatform f;
    f.SetAttended(attended());
    f.PutFile(kDataFile1, DataFile1Text(record, ItemTable{{Item{"a", priority, "N", "c1"}}}));
    f.PutFile(kDataFile2, DataFile2Text(ItemTable{{Item{"a", priority, "N", "c1"}}}));
    f.AddKey('k', 5);
    ASSERT_EQ(RunProgram(f, f.runFolder, ""), 0);
    if (attended()) {
      EXPECT_FALSE(f.HasFile(kHandOffFile)) << priority << ": the key stops it";
    } else {
      EXPECT_EQ(f.FileBytes(kHandOffFile), HandOffFileText("c1", 1)) << priority;
      EXPECT_LT(f.Elapsed(), 0.5) << priority;
    }
  }
}

TEST_P(Unattended, OutOfStepFilesGoToTheEditorWithoutTheThreeSecondMessage) {
  Put({{"a", "L", "N", ""}, {"b", "L", "N", ""}});
  ProgramState s(fake, fake.runFolder);
  LoadDataFiles(s);
  ASSERT_NE(s.nameCount, s.commandCount);
  if (attended()) fake.AddKey('\x1b', 5);  // Esc ends the editor
  RunProgram(fake, fake.runFolder, "/L");
  ASSERT_FALSE(fake.waits.empty() && attended());
  if (attended()) {
    EXPECT_EQ(fake.waits.front(), 3);
  } else {
    EXPECT_TRUE(fake.waits.empty());
    EXPECT_NE(fake.fatalReport.find("needs a terminal"), std::string::npos);
  }
}

INSTANTIATE_TEST_SUITE_P(Terminal, Unattended, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? std::string("Attended") : std::string("NoTerminal");
                         });

}  // namespace
}  // namespace lumvex

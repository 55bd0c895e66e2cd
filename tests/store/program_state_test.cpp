// Addressing slots by item number, and the fatal error for a number that names no slot.
#include "store/program_state.h"

#include <gtest/gtest.h>

#include <climits>

#include "store/fatal_error.h"

namespace lumvex {
namespace {

TEST(Slot, ItemNumberNamesItsSlot) {
  ItemTable table;
  for (int n = 1; n <= kSlotCount; ++n) {
    EXPECT_EQ(&Slot(table, n), &table.items[static_cast<size_t>(n - 1)]) << n;
  }
}

TEST(Slot, NumberThatNamesNoSlotIsFatal) {
  for (const int n : {0, -1, 11, INT_MIN, INT_MAX}) {
    ItemTable table;
    try {
      Slot(table, n);
      ADD_FAILURE() << "no error for " << n;
    } catch (const FatalError& e) {
      EXPECT_EQ(e.code, kSlotOutOfRange) << n;
      EXPECT_EQ(static_cast<int>(e.code), 9) << n;
      EXPECT_EQ(e.location, kStepSlotOutOfRange) << n;
    }
  }
}

TEST(ItemLetters, TextOfTheFileReadsAsItsMeaning) {
  // Given the letters a data file may hold, hand-edited ones included, we should read only "N",
  // "R" and "D" as themselves (any other status is not done, so it is offered) and only "L" and
  // "M" as countdowns (any other priority runs after the notice, as "H" does).
  const struct {
    const char* text;
    ItemStatus status;
    ItemPriority priority;
  } cases[] = {
      {"N", ItemStatus::kDue, ItemPriority::kHigh},
      {"R", ItemStatus::kHandedOff, ItemPriority::kHigh},
      {"D", ItemStatus::kDone, ItemPriority::kHigh},
      {"L", ItemStatus::kOther, ItemPriority::kLow},
      {"M", ItemStatus::kOther, ItemPriority::kMedium},
      {"H", ItemStatus::kOther, ItemPriority::kHigh},
      {"d", ItemStatus::kOther, ItemPriority::kHigh},
      {"l", ItemStatus::kOther, ItemPriority::kHigh},
      {"DD", ItemStatus::kOther, ItemPriority::kHigh},
      {"", ItemStatus::kOther, ItemPriority::kHigh},
  };
  for (const auto& c : cases) {
    Item item;
    item.status = c.text;
    item.priority = c.text;
    EXPECT_EQ(StatusOf(item), c.status) << c.text;
    EXPECT_EQ(PriorityOf(item), c.priority) << c.text;
  }
}

TEST(ItemLetters, SetStatusWritesTheFilesLetter) {
  // Given each status the run sets, we should leave the letter the data file holds for it.
  const struct {
    ItemStatus status;
    const char* text;
  } cases[] = {{ItemStatus::kDue, "N"}, {ItemStatus::kHandedOff, "R"}, {ItemStatus::kDone, "D"}};
  for (const auto& c : cases) {
    Item item;
    item.status = "x";
    SetStatus(item, c.status);
    EXPECT_EQ(item.status, c.text);
    EXPECT_EQ(StatusOf(item), c.status);
  }
}

}  // namespace
}  // namespace lumvex

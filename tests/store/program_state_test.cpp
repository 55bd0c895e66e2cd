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
      EXPECT_EQ(e.code, FileError::kSlotOutOfRange) << n;
      EXPECT_EQ(static_cast<int>(e.code), 9) << n;
      EXPECT_EQ(e.location, kStepSlotOutOfRange) << n;
    }
  }
}

}  // namespace
}  // namespace lumvex

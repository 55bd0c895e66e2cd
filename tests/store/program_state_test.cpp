// Addressing slots by item number: rounding to the nearest (ties to even), and the fatal error
// for a number that names no slot.
#include "store/program_state.h"

#include <gtest/gtest.h>

#include <cmath>

#include "store/fatal_error.h"

namespace lumvex {
namespace {

TEST(Slot, RoundsToNearestTiesToEven) {
  struct Case {
    float n;
    size_t index;
  } cases[] = {{1, 0}, {1.4f, 0}, {1.5f, 1}, {2.5f, 1}, {3.5f, 3}, {0.6f, 0}, {10.5f, 9}};
  for (const Case& c : cases) {
    ItemTable table;
    EXPECT_EQ(&Slot(table, c.n), &table.items[c.index]) << c.n;
  }
}

TEST(Slot, NumberThatNamesNoSlotIsFatal) {
  for (const float n : {0.5f, 0.0f, -1.0f, 10.6f, 11.0f, NAN, INFINITY}) {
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

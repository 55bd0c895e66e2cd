// Tests of the single-item start's number: the floor of what follows the slashes, 0 where that
// names no slot.
#include "run/single_item.h"

#include <gtest/gtest.h>

#include <string>

namespace lumvex {
namespace {

TEST(SingleItemNumber, FloorOfNumberAfterSlashes) {
  struct Case {
    std::string tail;
    int n;
  } cases[] = {
      {"/3", 3},     {"//3", 3},    {"/3x", 3},          {"/3.9", 3},   {"/ 3", 3},
      {"/\t\n3", 3}, {"/1E1", 10},  {"/1d1", 10},        {"/0", 0},     {"/11", 0},
      {"/-2", 0},    {"/0.5", 0},   {"/0.999999", 0},    {"/F1", 0},    {"/S1", 0},
      {"/+7", 7},    {"/-0.5", 0},  {"/10", 10},         {"/10.9", 10}, {"/1.0", 1},
      {"/1E30", 0},  {"/-1E30", 0}, {"/99999999999", 0}, {"/1E-30", 0}, {"/", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(SingleItemNumber(c.tail), c.n) << c.tail;
}

}  // namespace
}  // namespace lumvex

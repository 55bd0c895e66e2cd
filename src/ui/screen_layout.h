// Where things stand on the 80 by 25 screen of the list, the setup editor and the run pass:
// rows and columns count from 1, as the screen model addresses them.
#pragma once

namespace lumvex {

// Row of item slot i on every list drawing, and the columns of its fields.
constexpr int ItemRow(int slot) {
  return 3 + 2 * slot;
}
constexpr int kNameColumn = 4;
constexpr int kNameWidth = 60;
constexpr int kPriorityColumn = 66;
constexpr int kStatusColumn = 75;
// The double line of the box (code page 437).
constexpr char kFrameLine = '\xCD';

}  // namespace lumvex

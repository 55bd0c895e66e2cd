// Where things stand on the 80 by 25 screen of the list, the setup editor and the run pass:
// rows and columns count from 1, as the screen model addresses them.
#pragma once

#include <string_view>

#include "platform/text_screen.h"

namespace lumvex {

// The header: the title bar on row 1, the last-run line on row 2, and a bar over the whole of
// the bottom row.
constexpr int kTitleRow = 1;
constexpr int kLastRunRow = 2;
constexpr int kLastRunColumn = 26;
constexpr int kBottomBarRow = kScreenRows;

// The headings of the list stand on row 3, above the box.
constexpr int kHeadingRow = 3;
constexpr int kNameHeadingColumn = 3;
constexpr int kPriorityHeadingColumn = 63;

// The cut-off line shares the heading row, between the two headings: its label, the hours,
// their label, the minutes, theirs. The list mode and the setup editor both show it.
constexpr int kCutOffRow = kHeadingRow;
constexpr int kCutOffLabelColumn = 26;
constexpr std::string_view kCutOffLabel = "Cut Off Time ";
// A time number has the cells up to its label, the blank in front of the label included.
constexpr int kTimeRoom = 3;
constexpr int kHoursColumn = 39;
constexpr int kHoursLabelColumn = kHoursColumn + kTimeRoom;
constexpr std::string_view kHoursLabel = "hrs.";
constexpr int kMinutesColumn = 47;
constexpr int kMinutesLabelColumn = kMinutesColumn + kTimeRoom;
constexpr std::string_view kMinutesLabel = "mins.";

// The box round the item list: its top border, its left side, and the cells between its two
// sides. Its separator lines are the divider rows below; the last closes the box.
constexpr int kBoxTopRow = 4;
constexpr int kBoxLeft = 2;
constexpr int kBoxInnerWidth = 76;

// Row of item slot i on every list drawing, and the columns of its fields.
constexpr int ItemRow(int slot) {
  return 3 + 2 * slot;
}
constexpr int kNameColumn = 4;
constexpr int kNameWidth = 60;
constexpr int kPriorityColumn = 66;
constexpr int kStatusColumn = 75;
// The row below an item's row: the box's separator line, where the list centres the item's
// command and the run pass shows its notices.
constexpr int DividerRow(int slot) {
  return ItemRow(slot) + 1;
}
// The double line of the box (code page 437).
constexpr char kFrameLine = '\xCD';
// An item's command stands on its divider row, in the whole inner width of the box.
constexpr int kCommandColumn = kBoxLeft + 1;
constexpr int kCommandWidth = kBoxInnerWidth;

// The run pass's running line stands over the item's name, as wide as the list shows a name; the
// name after the label is cut where the line ends.
constexpr int kRunningColumn = kNameColumn;
constexpr int kRunningWidth = kNameWidth;
constexpr std::string_view kRunningLabel = "Running ";
constexpr int kRunningNameCut = kRunningWidth - static_cast<int>(kRunningLabel.size());
// A countdown's notice on the divider row, and the stretch of frame line, as long as the longest
// notice, that covers it once the countdown is stopped; the outcome stands to the right of both.
constexpr int kNoticeColumn = 6;
constexpr int kNoticeCoverWidth = 45;
constexpr int kOutcomeColumn = 55;

// A daily start with nothing left to run says so in the middle of the screen; every ending
// that shows "Exiting..." shows it at the right end of the bottom bar.
constexpr int kNothingDueRow = 12;
constexpr int kNothingDueColumn = 27;
constexpr int kExitingRow = kBottomBarRow;
constexpr int kExitingColumn = 71;

}  // namespace lumvex

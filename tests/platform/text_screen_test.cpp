// The screen model's write, wrap, line-end and scroll rules.
#include "platform/text_screen.h"

#include <gtest/gtest.h>

namespace lumvex {
namespace {

TEST(TextScreen, WriteAdvancesAndWrapsToNextRow) {
  // Given a write that runs past column 80, we should go on at column 1 of the next row.
  TextScreen s;
  WriteAt(s, 3, 78, "abcde");
  EXPECT_EQ(TextAt(s, 3, 78, 3), "abc");
  EXPECT_EQ(TextAt(s, 4, 1, 2), "de");
  EXPECT_EQ(s.row, 4);
  EXPECT_EQ(s.col, 3);
}

TEST(TextScreen, FillingRow24MovesCursorToRow25WithoutScrolling) {
  TextScreen s;
  WriteAt(s, 1, 1, "top");
  WriteAt(s, 24, 1, std::string(80, 'x'));
  EXPECT_EQ(s.row, 25);
  EXPECT_EQ(s.col, 1);
  EXPECT_EQ(TextAt(s, 1, 1, 3), "top");
}

TEST(TextScreen, FillingRow25LeavesCursorThereUntilNextUnpositionedWrite) {
  // Given row 25 filled to column 80, we should not scroll until a further unpositioned write.
  TextScreen s;
  WriteAt(s, 1, 1, "top");
  SetColours(s, 14, 1);
  WriteAt(s, 25, 1, std::string(80, ' '));
  EXPECT_EQ(s.row, 25);
  EXPECT_EQ(s.col, 80);
  EXPECT_EQ(TextAt(s, 1, 1, 3), "top");

  // A positioned write does not scroll.
  WriteAt(s, 2, 1, "two");
  EXPECT_EQ(TextAt(s, 1, 1, 3), "top");

  WriteAt(s, 25, 80, "!");
  SetColours(s, 0, 7);
  Write(s, "z");  // scrolls first
  EXPECT_EQ(TextAt(s, 1, 1, 3), "two");
  EXPECT_EQ(CellAt(s, 24, 80).ch, '!');
  EXPECT_EQ(CellAt(s, 25, 1), (Cell{'z', 0, 7}));
  EXPECT_EQ(CellAt(s, 25, 2), (Cell{' ', 0, 7}));  // the new row takes the current colours
}

TEST(TextScreen, LineEndOnRow25ScrollsAndFillsNewRowInCurrentColours) {
  TextScreen s;
  WriteAt(s, 1, 1, "first");
  WriteAt(s, 2, 1, "second");
  SetColours(s, 0, 7);
  WriteAt(s, 25, 1, "message");
  LineEnd(s);
  EXPECT_EQ(TextAt(s, 1, 1, 6), "second");
  EXPECT_EQ(TextAt(s, 24, 1, 7), "message");
  EXPECT_EQ(CellAt(s, 25, 40), (Cell{' ', 0, 7}));
  EXPECT_EQ(s.row, 25);
  EXPECT_EQ(s.col, 1);
}

TEST(TextScreen, ClearFillsInCurrentColoursAndHomesCursor) {
  TextScreen s;
  WriteAt(s, 10, 10, "x");
  SetColours(s, 0, 7);
  ClearScreen(s);
  for (int r = 1; r <= kScreenRows; ++r) {
    for (int c = 1; c <= kScreenCols; ++c) ASSERT_EQ(CellAt(s, r, c), (Cell{' ', 0, 7}));
  }
  EXPECT_EQ(s.row, 1);
  EXPECT_EQ(s.col, 1);
}

TEST(TextScreen, BytesAboveAsciiAreStoredUnchanged) {
  TextScreen s;
  WriteAt(s, 4, 2, "\xC9\xCD\xBB");
  EXPECT_EQ(CellAt(s, 4, 2).ch, 201);
  EXPECT_EQ(CellAt(s, 4, 3).ch, 205);
  EXPECT_EQ(CellAt(s, 4, 4).ch, 187);
}

}  // namespace
}  // namespace lumvex

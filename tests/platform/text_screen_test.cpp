// The screen model's write, wrap, line-end and scroll rules.
#include "platform/text_screen.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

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

// The write rules one byte at a time, as plainly as they can be put: the yardstick for the
// model's own writes, which take whole runs of a row at once.
void WriteByteByByte(TextScreen& s, std::string_view text) {
  for (const char c : text) {
    if (s.wrapPending) {
      for (int r = 1; r < kScreenRows; ++r) {
        for (int col = 1; col <= kScreenCols; ++col) {
          s.cells[static_cast<size_t>((r - 1) * kScreenCols + col - 1)] = CellAt(s, r + 1, col);
        }
      }
      for (int col = 1; col <= kScreenCols; ++col) {
        s.cells[static_cast<size_t>((kScreenRows - 1) * kScreenCols + col - 1)] =
            Cell{' ', s.fg, s.bg};
      }
      s.row = kScreenRows;
      s.col = 1;
      s.wrapPending = false;
    }
    s.cells[static_cast<size_t>((s.row - 1) * kScreenCols + s.col - 1)] =
        Cell{static_cast<uint8_t>(c), s.fg, s.bg};
    if (s.col < kScreenCols) {
      ++s.col;
    } else if (s.row < kScreenRows) {
      ++s.row;
      s.col = 1;
    } else {
      s.wrapPending = true;
    }
  }
}

// A screen whose every row can be told from the others, so that a scroll too many or too few
// shows.
TextScreen MarkedScreen() {
  TextScreen s;
  for (int r = 1; r <= kScreenRows; ++r) {
    SetColours(s, r % 16, r % 8);
    const std::string row(kScreenCols, static_cast<char>('A' + r));
    WriteAt(s, r, 1, row);
  }
  SetColours(s, 14, 1);
  return s;
}

void ExpectSameScreen(const TextScreen& got, const TextScreen& want, const std::string& what) {
  EXPECT_EQ(got.row, want.row) << what;
  EXPECT_EQ(got.col, want.col) << what;
  EXPECT_EQ(got.wrapPending, want.wrapPending) << what;
  for (int r = 1; r <= kScreenRows; ++r) {
    for (int c = 1; c <= kScreenCols; ++c) {
      ASSERT_EQ(CellAt(got, r, c), CellAt(want, r, c)) << what << " at " << r << "," << c;
    }
  }
}

std::string Pattern(size_t n) {
  std::string text;
  for (size_t i = 0; i < n; ++i) text.push_back(static_cast<char>('a' + i % 26));
  return text;
}

TEST(TextScreen, RunWritesMatchTheByteByByteRules) {
  // Given texts that stay within the row, end exactly at column 80, wrap, reach column 80 of
  // row 25 or scroll on past it, and bytes that are control characters elsewhere, we should
  // leave the screen, cursor and pending scroll exactly as writing them one byte at a time does,
  // whether a text is written whole or in two parts.
  struct Case {
    int row, col;
    bool pending;  // the write starts after one that filled row 25
    std::string text;
  } cases[] = {
      {1, 1, false, "abc"},
      {3, 78, false, "abc"},
      {3, 1, false, Pattern(80)},
      {3, 78, false, "abcde"},
      {12, 40, false, Pattern(41)},
      {12, 40, false, Pattern(200)},
      {24, 75, false, Pattern(86)},
      {25, 71, false, Pattern(10)},
      {25, 71, false, Pattern(11)},
      {25, 75, false, Pattern(20)},
      {25, 1, false, Pattern(80)},
      {25, 80, true, ""},
      {25, 80, true, "z"},
      {25, 80, true, Pattern(80)},
      {25, 80, true, Pattern(81)},
      {1, 1, false, Pattern(kScreenRows * kScreenCols)},
      {5, 30, false, Pattern(kScreenRows * kScreenCols + 123)},
      {10, 5, false, std::string("\r\n\t\a\b\x1b\x7f\xff", 8) + std::string(1, '\0') + "end"},
      {25, 76, false, std::string("\r\n\t\x1b\x1a", 5)},
  };
  for (const Case& c : cases) {
    for (size_t split = 0; split <= c.text.size(); split += c.text.size() > 3 ? 37 : 1) {
      const std::string what = "at " + std::to_string(c.row) + "," + std::to_string(c.col) +
                               (c.pending ? " pending" : "") + ", " +
                               std::to_string(c.text.size()) + " bytes, split at " +
                               std::to_string(split);
      TextScreen got = MarkedScreen();
      TextScreen want = got;
      if (c.pending) {
        WriteAt(got, 25, 80, "!");
        WriteAt(want, 25, 80, "!");
        ASSERT_TRUE(got.wrapPending);
      } else {
        MoveTo(got, c.row, c.col);
        MoveTo(want, c.row, c.col);
      }
      const std::string_view text = c.text;
      Write(got, text.substr(0, split));
      Write(got, text.substr(split));
      WriteByteByByte(want, text);
      ExpectSameScreen(got, want, what);
    }
  }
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

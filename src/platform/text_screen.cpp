// The text screen model: writes, wrapping, line ends and scrolling.
#include "platform/text_screen.h"

#include <algorithm>

namespace lumvex {
namespace {

Cell& At(TextScreen& s, int row, int col) {
  return s.cells[static_cast<size_t>((row - 1) * kScreenCols + (col - 1))];
}

void ScrollUp(TextScreen& s) {
  std::copy(s.cells.begin() + kScreenCols, s.cells.end(), s.cells.begin());
  std::fill(s.cells.end() - kScreenCols, s.cells.end(), Cell{' ', s.fg, s.bg});
}

int Clamp(int v, int lo, int hi) {
  return std::min(std::max(v, lo), hi);
}

}  // namespace

void SetColours(TextScreen& s, int fg, int bg) {
  s.fg = static_cast<uint8_t>(fg & 15);
  s.bg = static_cast<uint8_t>(bg & 7);
}

void MoveTo(TextScreen& s, int row, int col) {
  s.row = Clamp(row, 1, kScreenRows);
  s.col = Clamp(col, 1, kScreenCols);
  s.wrapPending = false;
}

void ClearScreen(TextScreen& s) {
  s.cells.fill(Cell{' ', s.fg, s.bg});
  s.row = 1;
  s.col = 1;
  s.wrapPending = false;
}

void Write(TextScreen& s, std::string_view text) {
  // A row's worth at a time: every screen writes whole texts, most of them within one row.
  while (!text.empty()) {
    if (s.wrapPending) {
      ScrollUp(s);
      s.row = kScreenRows;
      s.col = 1;
      s.wrapPending = false;
    }
    const size_t room = static_cast<size_t>(kScreenCols - s.col + 1);
    const size_t n = std::min(room, text.size());
    Cell* out = &At(s, s.row, s.col);
    for (size_t i = 0; i < n; ++i) out[i] = Cell{static_cast<uint8_t>(text[i]), s.fg, s.bg};
    text.remove_prefix(n);
    if (n < room) {
      s.col += static_cast<int>(n);
    } else if (s.row < kScreenRows) {
      // The last column is filled: the cursor goes on at column 1 of the next row.
      ++s.row;
      s.col = 1;
    } else {
      s.col = kScreenCols;
      s.wrapPending = true;
    }
  }
}

void LineEnd(TextScreen& s) {
  if (s.row < kScreenRows) {
    ++s.row;
  } else {
    ScrollUp(s);
  }
  s.col = 1;
  s.wrapPending = false;
}

void WriteLine(TextScreen& s, std::string_view text) {
  Write(s, text);
  LineEnd(s);
}

void WriteAt(TextScreen& s, int row, int col, std::string_view text) {
  MoveTo(s, row, col);
  Write(s, text);
}

void SetPalette5(TextScreen& s, int value) {
  s.palette5 = value;
}

const Cell& CellAt(const TextScreen& s, int row, int col) {
  return s.cells[static_cast<size_t>((Clamp(row, 1, kScreenRows) - 1) * kScreenCols +
                                     (Clamp(col, 1, kScreenCols) - 1))];
}

std::string TextAt(const TextScreen& s, int row, int col, int count) {
  std::string out;
  for (int c = col; c < col + count && c <= kScreenCols; ++c) {
    out.push_back(static_cast<char>(CellAt(s, row, c).ch));
  }
  return out;
}

std::string RowText(const TextScreen& s, int row) {
  return TextAt(s, row, 1, kScreenCols);
}

}  // namespace lumvex

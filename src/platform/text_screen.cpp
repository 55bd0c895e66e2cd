// The text screen model: writes, wrapping, line ends and scrolling.
#include "platform/text_screen.h"

#include <algorithm>
#include <cstring>

namespace lumvex {
namespace {

Cell& At(TextScreen& s, int row, int col) {
  return s.cells[static_cast<size_t>((row - 1) * kScreenCols + (col - 1))];
}

// Fills `count` cells with one value: the first cell is set, then the filled part is copied
// onto the rest in doubling blocks, a dozen block copies for a whole screen where a loop over
// the three-byte cells costs several instructions a cell.
void FillCells(Cell* first, size_t count, Cell value) {
  if (count == 0) return;
  first[0] = value;
  size_t done = 1;
  while (done < count) {
    const size_t n = std::min(done, count - done);
    std::memcpy(first + done, first, n * sizeof(Cell));
    done += n;
  }
}

// The bytes of a text as cells in the current colours; the colours are read once, since a store
// through a byte-sized cell could otherwise alias them.
void PutCells(Cell* out, std::string_view text, uint8_t fg, uint8_t bg) {
  const size_t n = text.size();
  for (size_t i = 0; i < n; ++i) out[i] = Cell{static_cast<uint8_t>(text[i]), fg, bg};
}

void ScrollUp(TextScreen& s) {
  std::memmove(s.cells.data(), s.cells.data() + kScreenCols,
               (s.cells.size() - kScreenCols) * sizeof(Cell));
  FillCells(s.cells.data() + (s.cells.size() - kScreenCols), kScreenCols, Cell{' ', s.fg, s.bg});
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
  FillCells(s.cells.data(), s.cells.size(), Cell{' ', s.fg, s.bg});
  s.row = 1;
  s.col = 1;
  s.wrapPending = false;
}

void Write(TextScreen& s, std::string_view text) {
  // Most texts land within the row they start on: one run of cells, and only the column moves.
  if (!s.wrapPending && text.size() < static_cast<size_t>(kScreenCols - s.col + 1)) {
    PutCells(&At(s, s.row, s.col), text, s.fg, s.bg);
    s.col += static_cast<int>(text.size());
    return;
  }
  // Otherwise a row's worth at a time, wrapping and scrolling between the rows.
  while (!text.empty()) {
    if (s.wrapPending) {
      ScrollUp(s);
      s.row = kScreenRows;
      s.col = 1;
      s.wrapPending = false;
    }
    const size_t room = static_cast<size_t>(kScreenCols - s.col + 1);
    const size_t n = std::min(room, text.size());
    PutCells(&At(s, s.row, s.col), text.substr(0, n), s.fg, s.bg);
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

// The frame builder: compares the screen model with what the terminal shows and appends the
// shortest plain ECMA-48 sequence it can find for the difference.
#include "platform/frame_presenter.h"

#include <algorithm>
#include <cstring>

#include "platform/cp437.h"

namespace lumvex {
namespace {

// DOS colour order (black, blue, green, cyan, red, magenta, brown, grey) to ANSI order (black,
// red, green, yellow, blue, magenta, cyan, white).
constexpr int kAnsiOfDos[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// The palette values a PC display starts with for colours 0-15; a palette value found here shows
// as that colour.
constexpr int kDefaultPalette[16] = {0, 1, 2, 3, 4, 5, 20, 7, 56, 57, 58, 59, 60, 61, 62, 63};

// Cells are compared as bytes, row by row.
static_assert(sizeof(Cell) == 3);

// Longest run of unchanged cells rewritten instead of moving over them.
constexpr int kMaxRewrite = 8;

int ShownColour(int colour, int palette5) {
  if (colour != 5) return colour;
  for (int c = 0; c < 16; ++c) {
    if (kDefaultPalette[c] == palette5) return c;
  }
  return 5;  // a value without a standard colour keeps the display's magenta
}

int Digits(int n) {
  return n >= 100 ? 3 : n >= 10 ? 2 : 1;
}

void AppendNumber(std::string& out, int n) {
  char buf[4];
  int len = 0;
  do {
    buf[len++] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n > 0 && len < 4);
  while (len > 0) out.push_back(buf[--len]);
}

int CupCost(int row, int col) {
  if (row == 1 && col == 1) return 3;
  if (col == 1) return 3 + Digits(row);
  return 4 + Digits(row) + Digits(col);
}

void AppendCup(std::string& out, int row, int col) {
  out += "\x1b[";
  if (row != 1 || col != 1) {
    AppendNumber(out, row);
    if (col != 1) {
      out.push_back(';');
      AppendNumber(out, col);
    }
  }
  out.push_back('H');
}

void AppendGlyph(std::string& out, uint8_t ch, bool utf8) {
  if (utf8) {
    out += Cp437Utf8(ch);
  } else {
    out.push_back(Cp437Ascii(ch));
  }
}

int GlyphCost(uint8_t ch, bool utf8) {
  return utf8 ? static_cast<int>(Cp437Utf8(ch).size()) : 1;
}

void SetSgr(PresenterState& st, std::string& out, int fg, int bg) {
  if (fg == st.sgrFg && bg == st.sgrBg) return;
  out += "\x1b[";
  if (fg != st.sgrFg) {
    AppendNumber(out, fg);
    if (bg != st.sgrBg) out.push_back(';');
  }
  if (bg != st.sgrBg) AppendNumber(out, bg);
  out.push_back('m');
  st.sgrFg = fg;
  st.sgrBg = bg;
}

// Brings the cursor to (row, col) of the row whose shown cells are `rowCells`: over a short run
// of unchanged cells in the current colours by writing them again, otherwise by CUF or CUP,
// whichever is shorter.
void MoveCursor(PresenterState& st, std::string& out, int row, int col, const ShownCell* rowCells) {
  if (st.cursorRow == row && st.cursorCol == col) return;
  const int cup = CupCost(row, col);
  if (st.cursorRow == row && st.cursorCol > 0 && st.cursorCol < col) {
    const int gap = col - st.cursorCol;
    const int cuf = gap == 1 ? 3 : 3 + Digits(gap);
    const int best = std::min(cup, cuf);
    if (gap <= kMaxRewrite) {
      int cost = 0;
      bool sameColours = true;
      for (int c = st.cursorCol; c < col && sameColours; ++c) {
        const ShownCell& cell = rowCells[c - 1];
        sameColours = cell.fgSgr == st.sgrFg && cell.bgSgr == st.sgrBg;
        cost += GlyphCost(cell.ch, st.utf8);
      }
      if (sameColours && cost <= best) {
        for (int c = st.cursorCol; c < col; ++c) AppendGlyph(out, rowCells[c - 1].ch, st.utf8);
        st.cursorCol = col;
        return;
      }
    }
    if (cuf < cup) {
      out += "\x1b[";
      if (gap != 1) AppendNumber(out, gap);
      out.push_back('C');
      st.cursorCol = col;
      return;
    }
  }
  AppendCup(out, row, col);
  st.cursorRow = row;
  st.cursorCol = col;
}

}  // namespace

int ForegroundSgr(int fg, int palette5) {
  const int c = ShownColour(fg & 15, palette5);
  return c < 8 ? 30 + kAnsiOfDos[c] : 90 + kAnsiOfDos[c - 8];
}

int BackgroundSgr(int bg, int palette5) {
  // A background shown through the palette entry can be bright (the editor's highlight is
  // black on bright white), which needs the bright background set.
  const int c = ShownColour(bg & 7, palette5);
  return c < 8 ? 40 + kAnsiOfDos[c] : 100 + kAnsiOfDos[c - 8];
}

void SetTerminalSize(PresenterState& state, int rows, int cols) {
  state.termRows = std::max(rows, 0);
  state.termCols = std::max(cols, 0);
  state.valid = false;
}

void BuildFrame(const TextScreen& screen, PresenterState& st, std::string& out) {
  uint8_t fgSgr[16];
  uint8_t bgSgr[8];
  for (int i = 0; i < 16; ++i) fgSgr[i] = static_cast<uint8_t>(ForegroundSgr(i, screen.palette5));
  for (int i = 0; i < 8; ++i) bgSgr[i] = static_cast<uint8_t>(BackgroundSgr(i, screen.palette5));

  bool fresh = false;
  if (!st.valid) {
    // Clearing in the default colours also blanks whatever lies outside the 80x25 area.
    out += "\x1b[0m\x1b[2J";
    st.shown.fill(ShownCell{});
    st.cursorRow = st.cursorCol = 0;
    st.sgrFg = st.sgrBg = 0;
    st.valid = true;
    fresh = true;
  }
  // With the same palette entry, a row whose model cells are as last time shows as last time.
  const bool samePalette = !fresh && st.lastPalette5 == screen.palette5;
  st.lastPalette5 = screen.palette5;

  const int rows = std::min(st.termRows, kScreenRows);
  const int cols = std::min(st.termCols, kScreenCols);
  for (int r = 0; r < rows; ++r) {
    const size_t first = static_cast<size_t>(r * kScreenCols);
    const Cell* src = &screen.cells[first];
    Cell* last = &st.lastCells[first];
    if (samePalette && std::memcmp(src, last, sizeof(Cell) * kScreenCols) == 0) continue;
    std::copy(src, src + kScreenCols, last);
    ShownCell* dst = &st.shown[first];
    for (int c = 0; c < cols; ++c) {
      const ShownCell want{src[c].ch, fgSgr[src[c].fg & 15], bgSgr[src[c].bg & 7]};
      if (want == dst[c]) continue;
      MoveCursor(st, out, r + 1, c + 1, dst);
      SetSgr(st, out, want.fgSgr, want.bgSgr);
      AppendGlyph(out, want.ch, st.utf8);
      dst[c] = want;
      if (c + 1 < st.termCols) {
        st.cursorCol = c + 2;
      } else {
        // In the last column terminals differ on where the cursor stands: position afresh.
        st.cursorRow = st.cursorCol = 0;
      }
    }
  }
}

}  // namespace lumvex

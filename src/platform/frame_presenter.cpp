// The frame builder: compares the screen model with what the terminal shows and appends plain
// ECMA-48 sequences for the difference, by a few fixed rules:
// - a fresh frame resets the colours, clears in the default ones and draws every row;
// - the cursor goes to a changed cell by nothing when it stands there, CR to the first column
//   of its row, CR LF to the first column of the next row, CUF forward on its row, and CUP
//   anywhere else;
// - SGR sends only the colour numbers that change;
// - where the terminal erases in the background colour in effect, a run of blanks in one colour
//   that reaches the row's end is erased with EL and a long one elsewhere with ECH; shorter runs
//   are written as blanks.
#include "platform/frame_presenter.h"

#include <algorithm>
#include <array>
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

// The shortest runs of blanks erased rather than written: EL (3 bytes) pays from 4 blanks on;
// ECH and the CUF past it (about 9 bytes) from 10.
constexpr int kShortestErasedTail = 4;
constexpr int kShortestErasedRun = 10;

}  // namespace

int ShownColour(int colour, int palette5) {
  if (colour != 5) return colour;
  for (int c = 0; c < 16; ++c) {
    if (kDefaultPalette[c] == palette5) return c;
  }
  return 5;  // a value without a standard colour keeps the display's magenta
}

namespace {

void AppendNumber(std::string& out, int n) {
  char buf[4];
  int len = 0;
  do {
    buf[len++] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n > 0 && len < 4);
  while (len > 0) out.push_back(buf[--len]);
}

// CSI, an optional number (left out where it is the default 1) and the final byte.
void AppendCsi(std::string& out, int n, char final) {
  out += "\x1b[";
  if (n != 1) AppendNumber(out, n);
  out.push_back(final);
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

// Where the cursor stands and the colours in effect, as the frame being built leaves them.
struct Pen {
  int row = 0;  // 0: unknown
  int col = 0;  // 0: unknown; -1: unknown column on a known row
  int fg = 0;   // 0: unknown
  int bg = 0;
};

void SetSgr(Pen& pen, std::string& out, int fg, int bg) {
  if (fg == pen.fg && bg == pen.bg) return;
  out += "\x1b[";
  if (fg != pen.fg) {
    AppendNumber(out, fg);
    if (bg != pen.bg) out.push_back(';');
  }
  if (bg != pen.bg) AppendNumber(out, bg);
  out.push_back('m');
  pen.fg = fg;
  pen.bg = bg;
}

void MoveTo(Pen& pen, std::string& out, int row, int col) {
  if (pen.row == row && pen.col == col) return;
  if (pen.row == row && pen.col != 0 && col == 1) {
    out.push_back('\r');
  } else if (pen.row != 0 && row == pen.row + 1 && col == 1) {
    // Autowrap is off, so the row is known even after a write in the last column; LF is never
    // sent from the last row, which would scroll.
    out += "\r\n";
  } else if (pen.row == row && pen.col > 0 && pen.col < col) {
    AppendCsi(out, col - pen.col, 'C');
  } else {
    AppendCup(out, row, col);
  }
  pen.row = row;
  pen.col = col;
}

// After a write in column `col` (counted from 1).
void Advance(Pen& pen, int col, int termCols) {
  // In the last column terminals differ on where the cursor stands; the row is still known.
  pen.col = col < termCols ? col + 1 : -1;
}

// The glyph of every code in the output's character set, and the code each shows as: ' ' where
// it shows as a blank. Built at compile time into read-only data.
struct Glyphs {
  Cp437Glyph glyph[256];
  uint8_t shownCode[256];
};

constexpr Glyphs BuildGlyphs(bool utf8) {
  Glyphs g{};
  for (int code = 0; code < 256; ++code) {
    const auto c = static_cast<uint8_t>(code);
    if (utf8) {
      g.glyph[code] = Cp437Utf8Glyph(c);
    } else {
      g.glyph[code].bytes[0] = Cp437Ascii(c);
      g.glyph[code].length = 1;
    }
    g.shownCode[code] = g.glyph[code].View() == " " ? static_cast<uint8_t>(' ') : c;
  }
  return g;
}

constexpr Glyphs kGlyphs[2] = {BuildGlyphs(false), BuildGlyphs(true)};

// One row being brought up to date: what it should show.
struct RowJob {
  int row;            // counted from 1
  int width;          // columns drawn: the screen's, or the terminal's where that is narrower
  bool erase;         // the terminal erases in the background colour in effect
  bool elReachesEnd;  // EL stops at the row's last drawn column (the terminal is as wide)
  const Glyphs* glyphs;
  const ShownCell* want;
};

// Brings the cells of `shown` up to what the row wants, cell by cell from the left.
void EncodeRow(Pen& pen, std::string& out, const RowJob& job, ShownCell* shown, int termCols) {
  const ShownCell* want = job.want;
  int c = 0;
  while (c < job.width) {
    const ShownCell& t = want[c];
    if (shown[c] == t) {
      ++c;
      continue;
    }
    MoveTo(pen, out, job.row, c + 1);
    SetSgr(pen, out, t.fgSgr, t.bgSgr);
    if (job.erase && t.ch == ' ') {
      // The cells from c that want this same blank, and the last of them still to change.
      int same = c + 1;
      int lastChanged = c;
      while (same < job.width && want[same] == t) {
        if (!(shown[same] == t)) lastChanged = same;
        ++same;
      }
      const int m = lastChanged - c + 1;
      if (same == job.width && job.elReachesEnd && m >= kShortestErasedTail) {
        out += "\x1b[K";
        std::fill(shown + c, shown + job.width, t);
        return;
      }
      if (m >= kShortestErasedRun) {
        AppendCsi(out, m, 'X');
        std::fill(shown + c, shown + c + m, t);
        c += m;
        continue;
      }
    }
    out += job.glyphs->glyph[t.ch].View();
    shown[c] = t;
    Advance(pen, c + 1, termCols);
    ++c;
  }
}

// `text` in lines of at most `cols` characters, broken at blanks.
std::vector<std::string> Wrapped(std::string_view text, int cols) {
  const auto width = static_cast<size_t>(cols);
  std::vector<std::string> lines;
  std::string line;
  size_t i = 0;
  while (i < text.size()) {
    const size_t end = std::min(text.find(' ', i), text.size());
    std::string_view word = text.substr(i, end - i);
    i = end + 1;
    while (!word.empty()) {
      if (line.empty() && word.size() > width) {
        // A word longer than the whole width is cut.
        lines.emplace_back(word.substr(0, width));
        word.remove_prefix(width);
      } else if (line.empty() || line.size() + 1 + word.size() <= width) {
        if (!line.empty()) line += ' ';
        line += word;
        word = {};
      } else {
        lines.push_back(std::move(line));
        line.clear();
      }
    }
  }
  if (!line.empty()) lines.push_back(std::move(line));
  return lines;
}

// The size notice, centred, in the terminal's own colours, on a cleared terminal.
void BuildNotice(PresenterState& st, std::string& out) {
  out += "\x1b[0m\x1b[2J";
  const std::vector<std::string> lines = SizeNoticeLines(st.termRows, st.termCols);
  const int top = (st.termRows - static_cast<int>(lines.size())) / 2 + 1;
  for (size_t i = 0; i < lines.size(); ++i) {
    const int col = (st.termCols - static_cast<int>(lines[i].size())) / 2 + 1;
    AppendCup(out, top + static_cast<int>(i), col);
    out += lines[i];
  }
  st.cursorRow = st.cursorCol = 0;
  st.sgrFg = st.sgrBg = 0;
}

// The SGR numbers and glyphs of one frame.
struct Colours {
  Colours(int palette5, bool utf8) : glyphs(&kGlyphs[utf8 ? 1 : 0]) {
    for (int f = 0; f < 16; ++f) fg[f] = static_cast<uint8_t>(ForegroundSgr(f, palette5));
    for (int b = 0; b < 8; ++b) bg[b] = static_cast<uint8_t>(BackgroundSgr(b, palette5));
  }
  ShownCell Of(const Cell& cell) const {
    return {glyphs->shownCode[cell.ch], fg[cell.fg & 15], bg[cell.bg & 7], 0};
  }
  uint8_t fg[16];
  uint8_t bg[8];
  const Glyphs* glyphs;
};

// Brings every row whose model cells changed since the last frame (all rows with `all`) up to
// date.
void DrawRows(const TextScreen& screen, const Colours& colours, PresenterState& st,
              std::string& out, bool all) {
  Pen pen{st.cursorRow, st.cursorCol, st.sgrFg, st.sgrBg};
  st.lastPalette5 = screen.palette5;
  ShownCell want[kScreenCols];
  RowJob job{0, kScreenCols, st.backColourErase, st.termCols == kScreenCols, colours.glyphs, want};
  for (int r = 0; r < kScreenRows; ++r) {
    const size_t first = static_cast<size_t>(r * kScreenCols);
    const Cell* src = &screen.cells[first];
    Cell* last = &st.lastCells[first];
    if (!all && std::memcmp(src, last, sizeof(Cell) * kScreenCols) == 0) continue;
    std::copy(src, src + kScreenCols, last);
    for (int c = 0; c < kScreenCols; ++c) want[c] = colours.Of(src[c]);
    job.row = r + 1;
    EncodeRow(pen, out, job, &st.shown[first], st.termCols);
  }
  st.cursorRow = pen.row;
  st.cursorCol = pen.col;
  st.sgrFg = pen.fg;
  st.sgrBg = pen.bg;
}

// Clears the terminal in its default colours and draws the whole screen. The reset also ends
// any attribute (bold, underline, reverse) left by what ran before, and the clear blanks
// whatever lies outside the 80x25 area of a larger terminal.
void ClearAndDraw(const TextScreen& screen, const Colours& colours, PresenterState& st,
                  std::string& out) {
  out += "\x1b[0m\x1b[2J";
  st.shown.fill({});
  st.cursorRow = st.cursorCol = 0;
  st.sgrFg = st.sgrBg = 0;
  st.valid = true;
  st.showingNotice = false;
  DrawRows(screen, colours, st, out, true);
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

bool TerminalErasesInColour(std::string_view term) {
  return !term.starts_with("screen");
}

// The full sentence where it fits, else a short form, else the short form cut to the space.
std::vector<std::string> SizeNoticeLines(int rows, int cols) {
  if (rows <= 0 || cols <= 0) return {};
  const std::string size = std::to_string(kScreenCols) + "x" + std::to_string(kScreenRows);
  const std::string here = std::to_string(cols) + "x" + std::to_string(rows);
  std::vector<std::string> lines =
      Wrapped("Lumvex needs a terminal of " + size + "; this one is " + here + ".", cols);
  if (lines.size() > static_cast<size_t>(rows)) {
    lines = Wrapped("Needs " + size + ", is " + here, cols);
  }
  if (lines.size() > static_cast<size_t>(rows)) lines.resize(static_cast<size_t>(rows));
  return lines;
}

void SetTerminalSize(PresenterState& state, int rows, int cols) {
  state.termRows = std::max(rows, 0);
  state.termCols = std::max(cols, 0);
  state.valid = false;
}

void BuildFrame(const TextScreen& screen, PresenterState& st, std::string& out) {
  if (st.termRows < kScreenRows || st.termCols < kScreenCols) {
    if (st.valid && st.showingNotice) return;
    BuildNotice(st, out);
    st.valid = true;
    st.showingNotice = true;
    return;
  }
  if (!st.valid) {
    ClearAndDraw(screen, Colours(screen.palette5, st.utf8), st, out);
    return;
  }
  // With the same palette entry, a row whose model cells are as last time shows as last time;
  // a frame with no change stays a comparison.
  const bool samePalette = st.lastPalette5 == screen.palette5;
  if (samePalette && std::memcmp(screen.cells.data(), st.lastCells.data(),
                                 sizeof(Cell) * screen.cells.size()) == 0) {
    return;
  }
  DrawRows(screen, Colours(screen.palette5, st.utf8), st, out, !samePalette);
}

}  // namespace lumvex

// The frame builder: compares the screen model with what the terminal shows and appends a short
// plain ECMA-48 sequence for the difference. Sequences used: CUP, CHA, VPA, CUF and CR to move;
// SGR colours (only the parameters that change); EL and ECH to erase a run of blanks in its
// colour, and ED to clear, where the terminal erases in the background colour in effect.
#include "platform/frame_presenter.h"

#include <algorithm>
#include <array>
#include <bit>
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

}  // namespace

int ShownColour(int colour, int palette5) {
  if (colour != 5) return colour;
  for (int c = 0; c < 16; ++c) {
    if (kDefaultPalette[c] == palette5) return c;
  }
  return 5;  // a value without a standard colour keeps the display's magenta
}

namespace {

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

// CSI, an optional number (left out where it is the default 1) and the final byte.
int CsiCost(int n) {
  return n == 1 ? 3 : 3 + Digits(n);
}

void AppendCsi(std::string& out, int n, char final) {
  out += "\x1b[";
  if (n != 1) AppendNumber(out, n);
  out.push_back(final);
}

int CupCost(int row, int col) {
  if (col == 1) return CsiCost(row);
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

// The glyph of every code in the output's character set, and the code each shows as: ' ' where
// it shows as a blank. Built at compile time into read-only data: no start-up work, no pages of
// its own written, no relocations.
struct Glyphs {
  Cp437Glyph glyph[256];
  uint8_t shownCode[256];
  // The shown code as a ShownCell word with no colours, to be or-ed with a colour pair's word.
  uint32_t shownWord[256];
  constexpr bool Blank(uint8_t code) const { return shownCode[code] == ' '; }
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
    g.shownWord[code] = std::bit_cast<uint32_t>(ShownCell{g.shownCode[code], 0, 0, 0});
  }
  return g;
}

constexpr Glyphs kGlyphs[2] = {BuildGlyphs(false), BuildGlyphs(true)};

const Glyphs& GlyphsFor(bool utf8) {
  return kGlyphs[utf8 ? 1 : 0];
}

// One row being brought up to date: what it should show and what it shows so far.
struct RowJob {
  int row;            // counted from 1
  int width;          // columns drawn: the screen's, or the terminal's where that is narrower
  bool erase;         // the terminal erases in the background colour in effect
  bool elReachesEnd;  // EL stops at the row's last drawn column (the terminal is as wide)
  const Glyphs* glyphs;
  const ShownCell* want;
};

bool IsBlank(const ShownCell& cell) {
  return cell.ch == ' ';
}

// Whether two cells show in the same colours, compared as one word (the inner step of the runs).
bool SameColours(const ShownCell& a, const ShownCell& b) {
  constexpr auto kColours = std::bit_cast<uint32_t>(ShownCell{0, 0xFF, 0xFF, 0});
  return ((std::bit_cast<uint32_t>(a) ^ std::bit_cast<uint32_t>(b)) & kColours) == 0;
}

// The cost of moving the pen to (row, col) and how; cells from the pen's column up to `col` may
// be written again instead of moved over when they all show in the colours the write at `col`
// needs or the pen has.
enum class MoveKind { kNone, kRewrite, kCuf, kCha, kCr, kVpa, kCup };

struct Move {
  MoveKind kind = MoveKind::kNone;
  int cost = 0;
};

Move BestMove(const Pen& pen, const RowJob& job, const ShownCell* shown, int col,
              const ShownCell& next) {
  const int row = job.row;
  if (pen.row == row && pen.col == col) return {};
  Move best{MoveKind::kCup, CupCost(row, col)};
  auto consider = [&](MoveKind kind, int cost) {
    if (cost < best.cost) best = {kind, cost};
  };
  if (pen.row == row && pen.col != 0) {
    if (col == 1) consider(MoveKind::kCr, 1);
    consider(MoveKind::kCha, CsiCost(col));
    if (pen.col > 0 && pen.col < col) {
      const int gap = col - pen.col;
      consider(MoveKind::kCuf, CsiCost(gap));
      if (gap <= kMaxRewrite) {
        // Either way the pen ends in the colours of `next`, so only the glyphs count.
        const ShownCell& first = shown[pen.col - 1];
        bool ok = first.fgSgr != 0 && ((first.fgSgr == pen.fg && first.bgSgr == pen.bg) ||
                                       (first.fgSgr == next.fgSgr && first.bgSgr == next.bgSgr));
        int cost = 0;
        for (int c = pen.col; c < col && ok; ++c) {
          const ShownCell& cell = shown[c - 1];
          ok = SameColours(cell, first);
          cost += job.glyphs->glyph[cell.ch].length;
        }
        if (ok) consider(MoveKind::kRewrite, cost);
      }
    }
  }
  if (pen.row > 0 && pen.row != row && pen.col == col) consider(MoveKind::kVpa, CsiCost(row));
  return best;
}

void DoMove(Pen& pen, std::string& out, const RowJob& job, const ShownCell* shown, int col,
            const Move& move) {
  switch (move.kind) {
    case MoveKind::kNone:
      return;
    case MoveKind::kRewrite: {
      const ShownCell& first = shown[pen.col - 1];
      SetSgr(pen, out, first.fgSgr, first.bgSgr);
      for (int c = pen.col; c < col; ++c) out += job.glyphs->glyph[shown[c - 1].ch].View();
      break;
    }
    case MoveKind::kCuf:
      AppendCsi(out, col - pen.col, 'C');
      break;
    case MoveKind::kCha:
      AppendCsi(out, col, 'G');
      break;
    case MoveKind::kCr:
      out.push_back('\r');
      break;
    case MoveKind::kVpa:
      AppendCsi(out, job.row, 'd');
      break;
    case MoveKind::kCup:
      AppendCup(out, job.row, col);
      break;
  }
  pen.row = job.row;
  pen.col = col;
}

void MoveTo(Pen& pen, std::string& out, const RowJob& job, const ShownCell* shown, int col,
            const ShownCell& next) {
  DoMove(pen, out, job, shown, col, BestMove(pen, job, shown, col, next));
}

// After a write in column `col` (counted from 1).
void Advance(Pen& pen, int col, int termCols) {
  // In the last column terminals differ on where the cursor stands; the row is still known.
  pen.col = col < termCols ? col + 1 : -1;
}

// The first column from `from` (counted from 0) whose cell is not yet what the row wants;
// `width` when there is none.
int NextChanged(const RowJob& job, const ShownCell* shown, int from) {
  int c = from;
  while (c < job.width && shown[c] == job.want[c]) ++c;
  return c;
}

// Brings the cells of `shown` from column `from` (counted from 0) up to what the row wants:
// runs written straight on, short gaps rewritten or moved over, runs of blanks erased where that
// is shorter than writing them and moving on.
void EncodeRow(Pen& pen, std::string& out, const RowJob& job, ShownCell* shown, int from,
               int termCols) {
  const ShownCell* want = job.want;
  int c = NextChanged(job, shown, from);
  while (c < job.width) {
    const ShownCell& t = want[c];
    MoveTo(pen, out, job, shown, c + 1, t);
    SetSgr(pen, out, t.fgSgr, t.bgSgr);
    if (job.erase && IsBlank(t)) {
      // The cells from c that want this same blank, and the last of them still to change.
      int same = c + 1;
      int lastChanged = c;
      while (same < job.width && want[same] == t) {
        if (!(shown[same] == t)) lastChanged = same;
        ++same;
      }
      const int m = lastChanged - c + 1;
      // To the row's end, EL; elsewhere ECH where the erase and a move past it are shorter than
      // the blanks themselves.
      if (same == job.width && job.elReachesEnd && m > 3) {
        out += "\x1b[K";
        std::fill(shown + c, shown + job.width, t);
        return;
      }
      if (m > 1) {
        if (m > 2 * CsiCost(m)) {
          AppendCsi(out, m, 'X');
        } else {
          out.append(static_cast<size_t>(m), ' ');  // a blank is one byte in either character set
          Advance(pen, c + m, termCols);
        }
        std::fill(shown + c, shown + c + m, t);
        c = NextChanged(job, shown, c + m);
        continue;
      }
    }
    // The changed cells that follow in the pen's colours go straight on, with no move between.
    // Their bytes are counted first so that the text grows once.
    const Cp437Glyph* glyph = job.glyphs->glyph;
    size_t bytes = 0;
    int end = c;
    do {
      bytes += glyph[want[end].ch].length;
      ++end;
    } while (end < job.width && !(shown[end] == want[end]) && SameColours(want[end], t) &&
             !(job.erase && IsBlank(want[end])));
    const size_t at = out.size();
    out.resize(at + bytes + 3);  // room for the last glyph's padding
    char* p = out.data() + at;
    for (int i = c; i < end; ++i) {
      const uint8_t code = want[i].ch;
      // The whole glyph word: what lies past its bytes is overwritten or cut off.
      std::memcpy(p, &glyph[code], 4);
      p += glyph[code].length;
      shown[i] = want[i];
    }
    out.resize(at + bytes);
    Advance(pen, end, termCols);
    c = NextChanged(job, shown, end);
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
  Colours(int palette5, bool utf8) : glyphs(&GlyphsFor(utf8)) {
    for (int f = 0; f < 16; ++f) {
      const auto fg = static_cast<uint8_t>(ForegroundSgr(f, palette5));
      for (int b = 0; b < 8; ++b) {
        const auto bg = static_cast<uint8_t>(BackgroundSgr(b, palette5));
        pairWord[f * 8 + b] = std::bit_cast<uint32_t>(ShownCell{0, fg, bg, 0});
      }
    }
  }
  static int PairOf(const Cell& cell) { return (cell.fg & 15) * 8 + (cell.bg & 7); }
  // As words: the cells of a frame are made in its inner loop.
  uint32_t WordOf(const Cell& cell) const {
    return pairWord[PairOf(cell)] | glyphs->shownWord[cell.ch];
  }
  ShownCell Of(const Cell& cell) const { return std::bit_cast<ShownCell>(WordOf(cell)); }
  // By the model's colour pair (PairOf): the word of a cell in the pair's SGR colours with no
  // code.
  uint32_t pairWord[128];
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
    EncodeRow(pen, out, job, &st.shown[first], 0, st.termCols);
  }
  st.cursorRow = pen.row;
  st.cursorCol = pen.col;
  st.sgrFg = pen.fg;
  st.sgrBg = pen.bg;
}

// Clears the terminal in `fill` (the default colours when it is an unknown cell) and draws the
// whole screen. The default colours also blank whatever lies outside the 80x25 area of a larger
// terminal.
void ClearAndDraw(const TextScreen& screen, const Colours& colours, PresenterState& st,
                  std::string& out, ShownCell fill) {
  // The reset also ends any attribute (bold, underline, reverse) left by what ran before.
  out += "\x1b[0";
  if (fill.fgSgr != 0) {
    out.push_back(';');
    AppendNumber(out, fill.fgSgr);
    out.push_back(';');
    AppendNumber(out, fill.bgSgr);
  }
  out += "m\x1b[2J";
  st.shown.fill(fill);
  st.cursorRow = st.cursorCol = 0;
  st.sgrFg = fill.fgSgr;
  st.sgrBg = fill.bgSgr;
  st.valid = true;
  st.showingNotice = false;
  DrawRows(screen, colours, st, out, true);
}

// The blank to clear the terminal in before a fresh drawing: the screen's most frequent one,
// where the terminal can be cleared in it (it erases in colour and is exactly the screen's
// size); else an unknown cell (the terminal's default colours).
ShownCell ClearingBlank(const TextScreen& screen, const Colours& colours,
                        const PresenterState& st) {
  if (!st.backColourErase || st.termRows != kScreenRows || st.termCols != kScreenCols) return {};
  int counts[128] = {};
  int best = -1;
  for (const Cell& cell : screen.cells) {
    if (!colours.glyphs->Blank(cell.ch)) continue;
    const int pair = Colours::PairOf(cell);
    if (++counts[pair] > (best < 0 ? 0 : counts[best])) best = pair;
  }
  if (best < 0) return {};
  return colours.Of(Cell{' ', static_cast<uint8_t>(best / 8), static_cast<uint8_t>(best % 8)});
}

// Clears the terminal and draws the whole screen, cleared in its most frequent blank.
void ClearAndDraw(const TextScreen& screen, const Colours& colours, PresenterState& st,
                  std::string& out) {
  out.reserve(out.size() + 8192);
  ClearAndDraw(screen, colours, st, out, ClearingBlank(screen, colours, st));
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

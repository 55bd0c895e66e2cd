// Tests of the frame builder, read back through a small model of the terminal that also flags
// any byte that could garble or scroll a real display.
#include "platform/frame_presenter.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "platform/cp437.h"
#include "platform/text_screen.h"

namespace lumvex {
namespace {

// Understands exactly the sequences a frame may contain: CUP, CUF, CR, LF, SGR colours,
// ED 2, EL and ECH (erasing in the background colour in effect). Anything else, another control
// byte, a write or a move outside the display, or a write after the last column without
// positioning (which would wrap, and on the last row scroll) is recorded as a fault.
struct TerminalModel {
  TerminalModel(int rows, int cols) : rows(rows), cols(cols) {
    // Content from before the program: a frame must cover it.
    cells.assign(static_cast<size_t>(rows * cols), {"#", 0, 0});
  }

  struct ModelCell {
    std::string glyph;
    int fg;
    int bg;
  };

  int rows;
  int cols;
  std::vector<ModelCell> cells;
  int row = 1;
  int col = 1;
  bool pastLastColumn = false;
  int fg = 39;
  int bg = 49;
  std::vector<std::string> faults;

  ModelCell& At(int r, int c) { return cells[static_cast<size_t>((r - 1) * cols + (c - 1))]; }

  void Feed(std::string_view bytes) {
    size_t i = 0;
    while (i < bytes.size()) {
      const auto b = static_cast<unsigned char>(bytes[i]);
      if (b == 0x1b) {
        i = Sequence(bytes, i);
      } else if (b == '\r') {
        col = 1;
        pastLastColumn = false;
        ++i;
      } else if (b == '\n') {
        if (row == rows) faults.push_back("line feed on the last row");
        row = std::min(row + 1, rows);
        ++i;
      } else if (b < 0x20 || b == 0x7f) {
        faults.push_back("control byte " + std::to_string(b));
        ++i;
      } else {
        const size_t len = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        Print(std::string(bytes.substr(i, len)));
        i += len;
      }
    }
  }

  void Print(const std::string& glyph) {
    if (pastLastColumn) faults.push_back("write after the last column");
    if (row > rows || col > cols) {
      faults.push_back("write outside at " + std::to_string(row) + "," + std::to_string(col));
      return;
    }
    At(row, col) = {glyph, fg, bg};
    if (col < cols) {
      ++col;
    } else {
      pastLastColumn = true;
    }
  }

  size_t Sequence(std::string_view bytes, size_t i) {
    if (i + 1 >= bytes.size() || bytes[i + 1] != '[') {
      faults.push_back("escape without CSI");
      return i + 1;
    }
    size_t j = i + 2;
    bool priv = false;
    if (j < bytes.size() && bytes[j] == '?') {
      priv = true;
      ++j;
    }
    std::vector<int> params{0};
    while (j < bytes.size() &&
           (std::isdigit(static_cast<unsigned char>(bytes[j])) || bytes[j] == ';')) {
      if (bytes[j] == ';') {
        params.push_back(0);
      } else {
        params.back() = params.back() * 10 + (bytes[j] - '0');
      }
      ++j;
    }
    if (j >= bytes.size()) {
      faults.push_back("unfinished sequence");
      return j;
    }
    const char final = bytes[j];
    if (priv) {
      faults.push_back("mode change inside a frame");
    } else if (final == 'H') {
      const int r = params[0] == 0 ? 1 : params[0];
      const int c = params.size() < 2 || params[1] == 0 ? 1 : params[1];
      if (r > rows || c > cols) faults.push_back("cursor outside the display");
      row = std::min(r, rows);
      col = std::min(c, cols);
      pastLastColumn = false;
    } else if (final == 'K' && params.size() == 1 && params[0] == 0) {
      for (int c = col; c <= cols; ++c) At(row, c) = {" ", fg, bg};
    } else if (final == 'X' && params.size() == 1) {
      const int n = params[0] == 0 ? 1 : params[0];
      for (int c = col; c < col + n && c <= cols; ++c) At(row, c) = {" ", fg, bg};
    } else if (final == 'C') {
      const int n = params[0] == 0 ? 1 : params[0];
      if (col + n > cols) faults.push_back("forward move past the edge");
      col = std::min(col + n, cols);
      pastLastColumn = false;
    } else if (final == 'm') {
      for (int p : params) {
        if (p == 0) {
          fg = 39;
          bg = 49;
        } else if ((p >= 30 && p <= 37) || (p >= 90 && p <= 97)) {
          fg = p;
        } else if ((p >= 40 && p <= 47) || (p >= 100 && p <= 107)) {
          bg = p;
        } else {
          faults.push_back("unexpected SGR " + std::to_string(p));
        }
      }
    } else if (final == 'J' && params[0] == 2) {
      for (auto& c : cells) c = {" ", fg, bg};
    } else {
      faults.push_back(std::string("unexpected final ") + final);
    }
    return j + 1;
  }

  // Where the visible part of `screen` differs from the model; empty when it agrees.
  std::string Difference(const TextScreen& screen, bool utf8) {
    for (int r = 1; r <= std::min(rows, kScreenRows); ++r) {
      for (int c = 1; c <= std::min(cols, kScreenCols); ++c) {
        const Cell& want = CellAt(screen, r, c);
        const std::string glyph =
            utf8 ? std::string(Cp437Utf8(want.ch)) : std::string(1, Cp437Ascii(want.ch));
        const ModelCell& got = At(r, c);
        if (got.glyph != glyph || got.fg != ForegroundSgr(want.fg, screen.palette5) ||
            got.bg != BackgroundSgr(want.bg, screen.palette5)) {
          return "cell " + std::to_string(r) + "," + std::to_string(c) + " shows '" + got.glyph +
                 "' " + std::to_string(got.fg) + "/" + std::to_string(got.bg) + ", want '" + glyph +
                 "' " + std::to_string(ForegroundSgr(want.fg, screen.palette5)) + "/" +
                 std::to_string(BackgroundSgr(want.bg, screen.palette5));
        }
      }
    }
    return {};
  }
};

std::string Faults(const TerminalModel& t) {
  std::string all;
  for (const auto& f : t.faults) all += f + "; ";
  return all;
}

std::string Repeat(char c, int n) {
  return std::string(static_cast<size_t>(n), c);
}

// The list screen: bars on rows 1, 2 and 25, the body in black on grey, and the closed box of
// double lines in colour 5 shown bright white.
TextScreen ListScreen() {
  TextScreen s;
  SetColours(s, 0, 7);
  ClearScreen(s);
  SetColours(s, 14, 1);
  WriteAt(s, 1, 1, Repeat(' ', 80));
  WriteAt(s, 1, 37, "LUMVEX");
  WriteAt(s, 25, 1, Repeat(' ', 80));
  SetPalette5(s, 63);
  SetColours(s, 0, 3);
  WriteAt(s, 2, 1, Repeat(' ', 80));
  WriteAt(s, 2, 26, "Last Run: 01-15-1995 at 9:05");
  SetColours(s, 5, 7);
  WriteAt(s, 3, 3, "NAME");
  WriteAt(s, 3, 63, "PRIORITY  STATUS");
  const char dbl = static_cast<char>(205);
  WriteAt(s, 4, 2, static_cast<char>(201) + Repeat(dbl, 76) + static_cast<char>(187));
  for (int r = 5; r <= 23; r += 2) {
    WriteAt(s, r, 2, static_cast<char>(186) + Repeat(' ', 76) + static_cast<char>(186));
    const char left = static_cast<char>(r == 23 ? 200 : 204);
    const char right = static_cast<char>(r == 23 ? 188 : 185);
    WriteAt(s, r + 1, 2, left + Repeat(dbl, 76) + right);
  }
  SetColours(s, 0, 7);
  for (int i = 1; i <= 10; ++i) {
    WriteAt(s, 3 + 2 * i, 4, "Backup number " + std::to_string(i));
    WriteAt(s, 3 + 2 * i, 66, "M");
    WriteAt(s, 3 + 2 * i, 75, "N");
  }
  return s;
}

std::string Frame(const TextScreen& screen, PresenterState& state) {
  std::string out;
  BuildFrame(screen, state, out);
  return out;
}

TEST(FramePresenterTest, FirstFrameDrawsTheWholeListScreenCompactly) {
  // Given a fresh terminal and the list screen, we should draw every cell right, with no
  // stray bytes, in well under 6000 bytes.
  const TextScreen screen = ListScreen();
  PresenterState state;
  const std::string out = Frame(screen, state);
  TerminalModel term(25, 80);
  term.Feed(out);
  EXPECT_EQ(Faults(term), "");
  EXPECT_EQ(term.Difference(screen, true), "");
  EXPECT_LT(out.size(), 6000u);
}

TEST(FramePresenterTest, FirstFrameClearsInTheDefaultColoursAndDrawsEveryCell) {
  // Given a fresh terminal, we should reset the colours and clear it in the default ones, then
  // bring every cell to the screen's character and colours: blanks between letters, whole blank
  // rows, a screen without a blank, a terminal that erases in the default colours and a larger
  // terminal.
  TextScreen scattered;
  SetColours(scattered, 7, 0);
  std::string letters;
  for (int i = 0; i < kScreenCols / 2; ++i) letters += "x ";
  for (int row = 1; row <= 17; ++row) WriteAt(scattered, row, 1, letters);
  SetColours(scattered, 7, 1);
  for (int row = 18; row <= kScreenRows; ++row) {
    WriteAt(scattered, row, 1, std::string(kScreenCols, ' '));
  }
  TextScreen full;
  SetColours(full, 14, 1);
  for (int row = 1; row <= kScreenRows; ++row) {
    WriteAt(full, row, 1, std::string(kScreenCols, 'z'));
  }
  struct Case {
    const char* name;
    TextScreen screen;
    bool erase;
    int rows;
    int cols;
  };
  const Case cases[] = {
      {"scattered blanks", scattered, true, 25, 80},
      {"list", ListScreen(), true, 25, 80},
      {"no blank", full, true, 25, 80},
      {"no erasing in colour", ListScreen(), false, 25, 80},
      {"larger terminal", ListScreen(), true, 30, 100},
  };
  for (const Case& c : cases) {
    PresenterState state;
    state.backColourErase = c.erase;
    SetTerminalSize(state, c.rows, c.cols);
    const std::string out = Frame(c.screen, state);
    EXPECT_TRUE(out.starts_with("\x1b[0m\x1b[2J")) << c.name << ": " << out.substr(0, 20);
    TerminalModel term(c.rows, c.cols);
    term.Feed(out);
    EXPECT_EQ(Faults(term), "") << c.name;
    EXPECT_EQ(term.Difference(c.screen, true), "") << c.name;
  }
}

TEST(FramePresenterTest, UnchangedScreenSendsNothing) {
  const TextScreen screen = ListScreen();
  PresenterState state;
  Frame(screen, state);
  EXPECT_EQ(Frame(screen, state), "");
}

TEST(FramePresenterTest, OneChangedCellSendsOnlyItsPositionAndCharacter) {
  // Given a drawn screen (ending in the bottom bar's colours), one new character should cost
  // one CUP, the colours it needs and the character; the next one only the colour that changed.
  TextScreen screen = ListScreen();
  PresenterState state;
  Frame(screen, state);

  WriteAt(screen, 7, 66, "L");
  EXPECT_EQ(Frame(screen, state), "\x1b[7;66H\x1b[30;47mL");

  WriteAt(screen, 9, 66, "H");
  EXPECT_EQ(Frame(screen, state), "\x1b[9;66HH");

  SetColours(screen, 4, 7);
  WriteAt(screen, 12, 30, "!");
  EXPECT_EQ(Frame(screen, state), "\x1b[12;30H\x1b[31m!");
}

TEST(FramePresenterTest, NearbyChangesOnOneRowShareOnePositioning) {
  // Given changes a few cells apart on one row, we should not position the cursor again for
  // each: runs are written straight on, short gaps skipped without a second CUP.
  TextScreen screen = ListScreen();
  PresenterState state;
  TerminalModel term(25, 80);
  term.Feed(Frame(screen, state));
  WriteAt(screen, 9, 4, "Running");
  WriteAt(screen, 9, 13, "x");
  WriteAt(screen, 9, 30, "y");
  const std::string out = Frame(screen, state);
  term.Feed(out);
  EXPECT_EQ(Faults(term), "");
  EXPECT_EQ(term.Difference(screen, true), "");
  size_t cups = 0;
  for (size_t p = out.find('H'); p != std::string::npos; p = out.find('H', p + 1)) ++cups;
  EXPECT_EQ(cups, 1u) << out;
  EXPECT_LT(out.size(), 40u) << out;
}

TEST(FramePresenterTest, MovesAndErasesByPlainRules) {
  // Given a drawn screen and the cursor just after a character written at row 5, column 10, one
  // change should reach its cell by nothing, CUF, CR, CR LF or else CUP, and a run of blanks
  // should be erased with EL from 4 cells to the row's end, with ECH from 10 cells elsewhere,
  // and written as blanks when shorter.
  struct Case {
    int row;
    int col;
    std::string text;
    std::string bytes;
  };
  const Case cases[] = {
      {5, 11, "b", "b"},
      {5, 12, "b", "\x1b[Cb"},
      {5, 15, "b", "\x1b[4Cb"},
      {5, 1, "b", "\rb"},
      {6, 1, "b", "\r\nb"},
      {7, 1, "b", "\x1b[7Hb"},
      {5, 3, "b", "\x1b[5;3Hb"},
      {4, 20, "b", "\x1b[4;20Hb"},
      {8, 20, Repeat(' ', 10), "\x1b[8;20H\x1b[10X"},
      {8, 20, Repeat(' ', 9), "\x1b[8;20H" + Repeat(' ', 9)},
      {8, 20, Repeat(' ', 10) + "y", "\x1b[8;20H\x1b[10X\x1b[10Cy"},
      {8, 77, Repeat(' ', 4), "\x1b[8;77H\x1b[K"},
      {8, 78, Repeat(' ', 3), "\x1b[8;78H   "},
  };
  for (const Case& c : cases) {
    TextScreen screen;
    SetColours(screen, 7, 0);
    WriteAt(screen, 8, 1, Repeat('x', 80));
    PresenterState state;
    TerminalModel term(25, 80);
    term.Feed(Frame(screen, state));
    WriteAt(screen, 5, 10, "a");
    term.Feed(Frame(screen, state));
    WriteAt(screen, c.row, c.col, c.text);
    const std::string out = Frame(screen, state);
    EXPECT_EQ(out, c.bytes) << c.row << "," << c.col << " '" << c.text << "'";
    term.Feed(out);
    EXPECT_EQ(Faults(term), "") << c.row << "," << c.col;
    EXPECT_EQ(term.Difference(screen, true), "") << c.row << "," << c.col;
  }
}

struct ColourCase {
  int fg;
  int bg;
  int palette5;
  int fgSgr;
  int bgSgr;
};

TEST(FramePresenterTest, DosColoursMapToAnsiNumbers) {
  const ColourCase cases[] = {
      {0, 7, 5, 30, 47},    // black on light grey
      {1, 0, 5, 34, 40},    // blue
      {2, 0, 5, 32, 40},    // green
      {3, 1, 5, 36, 44},    // cyan on blue
      {4, 2, 5, 31, 42},    // red on green
      {5, 3, 5, 35, 46},    // magenta on cyan
      {6, 4, 5, 33, 41},    // brown on red
      {7, 6, 5, 37, 43},    // light grey on brown
      {8, 0, 5, 90, 40},    // dark grey
      {9, 0, 5, 94, 40},    // light blue
      {12, 0, 5, 91, 40},   // light red
      {14, 1, 5, 93, 44},   // yellow on blue
      {15, 0, 5, 97, 40},   // white
      {5, 7, 63, 97, 47},   // colour 5 through the palette value of bright white
      {0, 5, 63, 30, 107},  // the editor's highlight: black on bright white
      {1, 5, 63, 34, 107},  // a focused command: blue on bright white
      {0, 5, 5, 30, 45},    // without the palette entry the highlight is magenta
      {13, 7, 63, 95, 47},  // light magenta is not touched by the palette entry
      {5, 0, 20, 33, 40},   // a palette value of another standard colour shows as that colour
      {5, 0, 41, 35, 40},   // a value without a standard colour keeps magenta
  };
  for (const ColourCase& c : cases) {
    SCOPED_TRACE("fg " + std::to_string(c.fg) + " bg " + std::to_string(c.bg) + " palette " +
                 std::to_string(c.palette5));
    EXPECT_EQ(ForegroundSgr(c.fg, c.palette5), c.fgSgr);
    EXPECT_EQ(BackgroundSgr(c.bg, c.palette5), c.bgSgr);
  }
}

TEST(FramePresenterTest, PaletteChangeRedrawsOnlyColourFiveCells) {
  // Given a drawn screen with colour-5 text, setting the palette entry should resend exactly
  // those cells, in bright white, and never a palette-changing sequence.
  TextScreen screen;
  SetColours(screen, 5, 7);
  WriteAt(screen, 3, 3, "NAME");
  SetColours(screen, 13, 7);
  WriteAt(screen, 3, 10, "KEEP");
  PresenterState state;
  TerminalModel term(25, 80);
  term.Feed(Frame(screen, state));

  SetPalette5(screen, 63);
  const std::string out = Frame(screen, state);
  EXPECT_EQ(out, "\x1b[3;3H\x1b[97;47mNAME");
  term.Feed(out);
  EXPECT_EQ(term.At(3, 10).fg, 95);
  EXPECT_EQ(term.Difference(screen, true), "");
}

TEST(FramePresenterTest, BoxCharactersAsUtf8OrAsciiStandIns) {
  TextScreen screen;
  WriteAt(screen, 1, 1, "\xC9\xCD\xBB\xBA\xCC\xB9\xC8\xBC\xC4\xB3\xF1");
  PresenterState utf8;
  const std::string u = Frame(screen, utf8);
  EXPECT_NE(u.find("╔═╗║╠╣╚╝─│±"), std::string::npos) << u;

  PresenterState ascii;
  ascii.utf8 = false;
  const std::string a = Frame(screen, ascii);
  EXPECT_NE(a.find("+=+|++++-|+"), std::string::npos) << a;
  for (char c : a) EXPECT_LT(static_cast<unsigned char>(c), 0x80u);
}

TEST(FramePresenterTest, CodeZeroShowsAsBlank) {
  TextScreen screen;
  WriteAt(screen, 2, 2, std::string("a\0b", 3));
  PresenterState state;
  TerminalModel term(25, 80);
  term.Feed(Frame(screen, state));
  EXPECT_EQ(Faults(term), "");
  EXPECT_EQ(term.At(2, 3).glyph, " ");
}

TEST(FramePresenterTest, SmallTerminalShowsOnlyTheSizeNoticeUntilGrown) {
  // Given a terminal of 60x20, we should show the notice once, with no byte of the picture and
  // nothing more while the model changes, and after it grows back to 80x25 the whole screen.
  TextScreen screen = ListScreen();
  PresenterState state;
  SetTerminalSize(state, 20, 60);
  TerminalModel small(20, 60);
  const std::string notice = Frame(screen, state);
  small.Feed(notice);
  EXPECT_EQ(Faults(small), "");
  EXPECT_EQ(notice.find("LUMVEX"), std::string::npos) << notice;
  EXPECT_NE(notice.find("Lumvex needs a terminal of 80x25; this one is 60x20."), std::string::npos)
      << notice;

  WriteAt(screen, 5, 70, "changed");
  WriteAt(screen, 22, 1, "also changed");
  EXPECT_EQ(Frame(screen, state), "");

  SetTerminalSize(state, 25, 80);
  TerminalModel full(25, 80);
  full.Feed(Frame(screen, state));
  EXPECT_EQ(Faults(full), "");
  EXPECT_EQ(full.Difference(screen, true), "");
}

struct NoticeCase {
  int rows;
  int cols;
  std::vector<std::string> lines;
};

TEST(FramePresenterTest, SizeNoticeFitsTheSpaceThereIs) {
  // Given terminals from wide to a single cell, the notice should be the sentence wrapped at
  // blanks, a short form where that does not fit, and that cut where even it does not fit.
  const NoticeCase cases[] = {
      {20, 60, {"Lumvex needs a terminal of 80x25; this one is 60x20."}},
      {24, 80, {"Lumvex needs a terminal of 80x25; this one is 80x24."}},
      {25, 30, {"Lumvex needs a terminal of", "80x25; this one is 30x25."}},
      {3, 10, {"Needs", "80x25, is", "10x3"}},
      {2, 10, {"Needs", "80x25, is"}},
      {1, 4, {"Need"}},
      {1, 1, {"N"}},
      {0, 0, {}},
  };
  for (const NoticeCase& c : cases) {
    EXPECT_EQ(SizeNoticeLines(c.rows, c.cols), c.lines) << c.rows << "x" << c.cols;
  }
}

TEST(FramePresenterTest, OnlyGnuScreenIsTakenToEraseInTheDefaultColours) {
  struct Case {
    const char* term;
    bool erasesInColour;
  } cases[] = {
      {"xterm-256color", true},         {"xterm", true},   {"linux", true},
      {"tmux-256color", true},          {"screen", false}, {"screen-256color", false},
      {"screen.xterm-256color", false},
  };
  for (const Case& c : cases) EXPECT_EQ(TerminalErasesInColour(c.term), c.erasesInColour) << c.term;
}

TEST(FramePresenterTest, LargerTerminalIsClearedOutsideTheScreen) {
  TextScreen screen = ListScreen();
  PresenterState state;
  SetTerminalSize(state, 30, 100);
  TerminalModel big(30, 100);
  big.Feed(Frame(screen, state));
  EXPECT_EQ(Faults(big), "");
  EXPECT_EQ(big.Difference(screen, true), "");
  EXPECT_EQ(big.At(28, 90).glyph, " ");
  EXPECT_EQ(big.At(10, 81).glyph, " ");
}

TEST(FramePresenterTest, RandomEditsAlwaysLeaveTheTerminalMatchingTheModel) {
  // Given many frames of scattered edits and blank runs in random colours, at full size, larger,
  // in ASCII and without erasing, the terminal should match the model after every frame,
  // without a single fault.
  struct Setup {
    int rows;
    int cols;
    bool utf8;
    bool erase;
  };
  for (const Setup setup :
       {Setup{25, 80, true, true}, Setup{25, 80, false, true}, Setup{25, 80, true, false},
        Setup{26, 81, true, true}, Setup{30, 100, false, true}}) {
    SCOPED_TRACE(std::to_string(setup.rows) + "x" + std::to_string(setup.cols) +
                 (setup.erase ? "" : " without erasing"));
    std::mt19937 rng(12345);
    TextScreen screen;
    PresenterState state;
    state.utf8 = setup.utf8;
    state.backColourErase = setup.erase;
    SetTerminalSize(state, setup.rows, setup.cols);
    TerminalModel term(setup.rows, setup.cols);
    for (int frame = 0; frame < 200; ++frame) {
      const int edits = static_cast<int>(rng() % 12);
      for (int e = 0; e < edits; ++e) {
        SetColours(screen, static_cast<int>(rng() % 16), static_cast<int>(rng() % 8));
        std::string text(rng() % 6 + 1, ' ');
        for (char& c : text) c = static_cast<char>(rng() % 256);
        // Runs of blanks, some to the end of the row, to be erased.
        if (rng() % 3 == 0) text.assign(rng() % 80 + 1, rng() % 2 == 0 ? ' ' : '\0');
        WriteAt(screen, static_cast<int>(rng() % 25) + 1, static_cast<int>(rng() % 80) + 1, text);
      }
      if (rng() % 50 == 0) SetPalette5(screen, screen.palette5 == 63 ? 5 : 63);
      term.Feed(Frame(screen, state));
      ASSERT_EQ(Faults(term), "") << "frame " << frame;
      ASSERT_EQ(term.Difference(screen, setup.utf8), "") << "frame " << frame;
    }
  }
}

}  // namespace
}  // namespace lumvex

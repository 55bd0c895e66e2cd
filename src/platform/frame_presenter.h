// Turns the screen model into the bytes that bring a terminal up to date: only the cells that
// changed since the last frame, positioned and coloured with plain ECMA-48 sequences, runs of
// blanks erased in their colour. A terminal smaller than the screen gets a notice of the size
// needed instead of a clipped picture. Pure: no I/O.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/terminal_sequences.h"
#include "platform/text_screen.h"

namespace lumvex {

// A cell as the terminal shows it: the character and the SGR colour numbers in effect.
struct ShownCell {
  uint8_t ch = 0;     // a code that shows as a blank is kept as ' '
  uint8_t fgSgr = 0;  // 30-37 or 90-97; 0 while the cell's content is unknown
  uint8_t bgSgr = 0;  // 40-47
  uint8_t zero = 0;   // always 0: four bytes compare as one word, the presenter's inner step
  bool operator==(const ShownCell& other) const {
    uint32_t a;
    uint32_t b;
    std::memcpy(&a, this, sizeof a);
    std::memcpy(&b, &other, sizeof b);
    return a == b;
  }
};
static_assert(sizeof(ShownCell) == 4);

// What the presenter knows about the terminal between frames.
struct PresenterState {
  int termRows = kScreenRows;  // the real terminal's size; below 80x25 only a notice is shown
  int termCols = kScreenCols;
  bool utf8 = true;  // false: box lines and other non-ASCII codes as ASCII stand-ins
  // True: the terminal fills erased cells with the background colour in effect, so blank runs
  // can be erased instead of written. False: blanks are always written as characters.
  bool backColourErase = true;
  // False until the first frame and after a resize: the next frame clears and repaints all.
  bool valid = false;
  bool showingNotice = false;  // the terminal shows the size notice, not the screen
  std::array<ShownCell, kScreenRows * kScreenCols> shown{};
  // The model's cells and palette entry at the last frame, to pass over unchanged rows fast.
  std::array<Cell, kScreenRows * kScreenCols> lastCells{};
  int lastPalette5 = -1;
  // The terminal's cursor (counted from 1) and colours, 0 where not known; a column of -1 is an
  // unknown column on a known row (after a write in the last column).
  int cursorRow = 0;
  int cursorCol = 0;
  int sgrFg = 0;
  int sgrBg = 0;
};

// The colour 0-15 that `colour` shows as, given the palette value of colour 5.
int ShownColour(int colour, int palette5);

// The SGR numbers of a DOS colour pair as shown with the palette value of colour 5.
int ForegroundSgr(int fg, int palette5);
int BackgroundSgr(int bg, int palette5);

// Whether a terminal of this TERM name erases in the background colour in effect. GNU screen
// does not by default (erased cells take the default background), every other common terminal
// does.
bool TerminalErasesInColour(std::string_view term);

// The plain text shown instead of the screen on a terminal smaller than 80x25, as the lines that
// fit `rows` x `cols` (cut where even the short form does not fit).
std::vector<std::string> SizeNoticeLines(int rows, int cols);

// The terminal changed size (or its content is unknown): the next frame repaints everything.
void SetTerminalSize(PresenterState& state, int rows, int cols);
inline void InvalidateFrame(PresenterState& state) {
  state.valid = false;
}

// Appends to `out` what brings the terminal from the last frame to `screen`; nothing when they
// are alike. A terminal larger than the screen shows it at the top left and blank elsewhere; a
// smaller one shows the size notice until SetTerminalSize reports it large enough.
void BuildFrame(const TextScreen& screen, PresenterState& state, std::string& out);

}  // namespace lumvex

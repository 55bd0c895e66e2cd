// The console's cells for the screen model and for the size notice.
#include "platform/windows/console_frame.h"

#include <string>

#include "platform/cp437.h"
#include "platform/frame_presenter.h"

namespace lumvex {
namespace {

// Fills CHAR_INFO grids in two separate ways. The screen path turns each model cell into a Unicode
// character and an attribute, index for index; the notice path sizes a grid to the console, blanks
// it and writes centred text over it. Nothing is kept between calls.
constexpr WORD kNoticeAttribute = 7;

CHAR_INFO Blank(WORD attribute) {
  CHAR_INFO c{};
  c.Char.UnicodeChar = L' ';
  c.Attributes = attribute;
  return c;
}

}  // namespace

// The masks leave 16 foreground and 8 background values before the palette look-up. Shown colours
// 14 and 1 give 14 | 1 << 4 = 30.
WORD ConsoleAttribute(const Cell& cell, int palette5) {
  const int fg = ShownColour(cell.fg & 15, palette5);
  const int bg = ShownColour(cell.bg & 7, palette5);
  return static_cast<WORD>(fg | bg << 4);
}

void BuildConsoleFrame(const TextScreen& screen, ConsoleFrame& frame) {
  for (size_t i = 0; i < frame.size(); ++i) {
    const Cell& cell = screen.cells[i];
    // Every character shown is in the Basic Multilingual Plane, so one UTF-16 unit holds it.
    frame[i].Char.UnicodeChar = static_cast<WCHAR>(Cp437ToUnicode(cell.ch));
    frame[i].Attributes = ConsoleAttribute(cell, screen.palette5);
  }
}

std::vector<CHAR_INFO> BuildNoticeFrame(int rows, int cols) {
  if (rows <= 0 || cols <= 0) return {};
  std::vector<CHAR_INFO> cells(static_cast<size_t>(rows) * static_cast<size_t>(cols),
                               Blank(kNoticeAttribute));
  const std::vector<std::string> lines = SizeNoticeLines(rows, cols);
  // Integer division leaves an odd spare row below: 2 lines on 9 rows start at row 3, with 4 rows
  // under them.
  const int top = (rows - static_cast<int>(lines.size())) / 2;
  for (size_t i = 0; i < lines.size(); ++i) {
    const int row = top + static_cast<int>(i);
    const int col = (cols - static_cast<int>(lines[i].size())) / 2;
    for (size_t j = 0; j < lines[i].size(); ++j) {
      cells[static_cast<size_t>(row * cols + col) + j].Char.UnicodeChar =
          static_cast<WCHAR>(static_cast<unsigned char>(lines[i][j]));
    }
  }
  return cells;
}

}  // namespace lumvex

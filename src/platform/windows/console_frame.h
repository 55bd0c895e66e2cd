// The screen model as the Windows console shows it: one CHAR_INFO a cell, the character of code
// page 437 as Unicode, the attribute foreground | background << 4 with colour 5 shown through
// its palette entry. A console smaller than the screen gets the size notice instead. Pure.
#pragma once

#include <array>
#include <vector>

#include "platform/text_screen.h"
#include "platform/windows/win32.h"

namespace lumvex {

using ConsoleFrame = std::array<CHAR_INFO, kScreenRows * kScreenCols>;

// The console attribute of a cell: foreground | background << 4, each as shown with the palette
// value of colour 5 (the console's palette itself is never changed).
WORD ConsoleAttribute(const Cell& cell, int palette5);

// The whole 80x25 frame, row by row.
void BuildConsoleFrame(const TextScreen& screen, ConsoleFrame& frame);

// The size notice on a console of `rows` x `cols` cells: the lines centred, in grey on black, on
// a cleared window.
std::vector<CHAR_INFO> BuildNoticeFrame(int rows, int cols);

}  // namespace lumvex

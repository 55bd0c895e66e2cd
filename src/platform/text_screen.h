// The 80x25 colour text screen as a grid of cells, with the cursor and colour rules of a PC text
// display. Pure model: the presenter shows it, tests read it cell by cell.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace lumvex {

constexpr int kScreenRows = 25;
constexpr int kScreenCols = 80;

// The text colours by number, as foreground on background (backgrounds are 0 to 7).
enum TextColour : int {
  kBlack = 0,
  kBlue = 1,
  kCyan = 3,
  kRed = 4,
  kMagenta = 5,
  kLightGrey = 7,
  kYellow = 14,
};
// The palette value that shows colour 5 as bright white.
constexpr int kPaletteBrightWhite = 63;

struct Cell {
  uint8_t ch = ' ';  // code page 437
  uint8_t fg = 7;    // 0-15
  uint8_t bg = 0;    // 0-7
  bool operator==(const Cell&) const = default;
};

struct TextScreen {
  std::array<Cell, kScreenRows * kScreenCols> cells{};
  int row = 1;  // cursor, counted from 1
  int col = 1;
  uint8_t fg = 7;
  uint8_t bg = 0;
  // A write that filled column 80 of row 25 leaves the cursor there; the next unpositioned
  // write scrolls first.
  bool wrapPending = false;
  // Palette value shown for colour 5 (5 is the display's default magenta; 63 is bright white).
  int palette5 = 5;
};

void SetColours(TextScreen& s, int fg, int bg);
void MoveTo(TextScreen& s, int row, int col);
void ClearScreen(TextScreen& s);
// Writes bytes at the cursor, advancing and wrapping as a text display does.
void Write(TextScreen& s, std::string_view text);
// A line end: column 1 of the next row, scrolling when on row 25.
void LineEnd(TextScreen& s);
void WriteLine(TextScreen& s, std::string_view text);
void WriteAt(TextScreen& s, int row, int col, std::string_view text);
void SetPalette5(TextScreen& s, int value);

const Cell& CellAt(const TextScreen& s, int row, int col);
// The characters of one row from column `col`, `count` cells long (for tests and debugging).
std::string TextAt(const TextScreen& s, int row, int col, int count);
std::string RowText(const TextScreen& s, int row);

}  // namespace lumvex

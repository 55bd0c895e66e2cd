// The title header, the boxed item list with and without commands, and the list mode, all drawn
// through the screen model by absolute row and column.
#include "ui/list_screens.h"

#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <string_view>

#include "store/number_text.h"

namespace lumvex {
namespace {

// Code page 437 double-line box characters.
constexpr char kTopLeft = '\xC9';
constexpr char kTopRight = '\xBB';
constexpr char kHorizontal = kFrameLine;
constexpr char kSide = '\xBA';
constexpr char kTeeLeft = '\xCC';
constexpr char kTeeRight = '\xB9';
constexpr char kBottomLeft = '\xC8';
constexpr char kBottomRight = '\xBC';

constexpr std::string_view kTitle = "LUMVEX";

// Runs of one character up to a whole row, cut from constant rows instead of built for each
// write.
template <char C>
constexpr std::array<char, kScreenCols> kRowOf = [] {
  std::array<char, kScreenCols> row{};
  row.fill(C);
  return row;
}();

std::string_view Blanks(int n) {
  return std::string_view(kRowOf<' '>.data(), static_cast<size_t>(n));
}
std::string_view Lines(int n) {
  return std::string_view(kRowOf<kHorizontal>.data(), static_cast<size_t>(n));
}

// One box row from its left side: its two end characters around the inner cells.
void BoxRow(TextScreen& s, int row, char left, std::string_view inner, char right) {
  MoveTo(s, row, kBoxLeft);
  Write(s, std::string_view(&left, 1));
  Write(s, inner);
  Write(s, std::string_view(&right, 1));
}

// The headings and the top border of the box, in magenta on light grey.
void DrawHeadingAndTop(TextScreen& s) {
  SetColours(s, kMagenta, kLightGrey);
  WriteAt(s, kHeadingRow, kNameHeadingColumn, "NAME");
  WriteAt(s, kHeadingRow, kPriorityHeadingColumn, "PRIORITY  STATUS");
  BoxRow(s, kBoxTopRow, kTopLeft, Lines(kBoxInnerWidth), kTopRight);
}

// The ten slot rows and their divider rows, the last of which is the bottom border; `separator`
// fills the inner part of the divider rows.
void DrawBoxBody(TextScreen& s, std::string_view separator) {
  for (int slot = 1; slot <= kSlotCount; ++slot) {
    const bool last = slot == kSlotCount;
    BoxRow(s, ItemRow(slot), kSide, Blanks(kBoxInnerWidth), kSide);
    BoxRow(s, DividerRow(slot), last ? kBottomLeft : kTeeLeft, separator,
           last ? kBottomRight : kTeeRight);
  }
}

// Writes a field at a position; an empty field leaves the cells as they are.
void WriteField(TextScreen& s, int row, int col, const std::string& text) {
  MoveTo(s, row, col);
  Write(s, text);
}

// The seconds past the whole hours, with the stored value's sign: the exact remainder that
// the maths library's fmod gives, worked out here so that no start loads that library for this
// one use. Below 2^24 seconds the whole hours of the quotient are exact in double and so is the
// difference; from 2^24 on every float is a whole number, and below 2^128.
float SecondsInHour(float seconds) {
  if (!std::isfinite(seconds)) return std::numeric_limits<float>::quiet_NaN();
  const double size = std::fabs(static_cast<double>(seconds));
  double rest = 0;
  if (size < 0x1p24) {
    rest = size - 3600.0 * static_cast<double>(static_cast<long long>(size / 3600.0));
  } else {
    __extension__ using Whole = unsigned __int128;
    rest = static_cast<double>(static_cast<Whole>(size) % 3600);
  }
  return std::copysign(static_cast<float>(rest), seconds);
}

}  // namespace

float WholeHours(float seconds) {
  return std::floor(seconds / 3600.0f);
}
float MinutesInHour(float seconds) {
  return SecondsInHour(seconds) / 60.0f;
}

int ColumnOnItemRow(ItemField field) {
  switch (field) {
    case ItemField::kName:
      return kNameColumn;
    case ItemField::kPriority:
      return kPriorityColumn;
    case ItemField::kStatus:
      return kStatusColumn;
    case ItemField::kCommand:
      break;
  }
  return 0;
}

std::string TextOnItemRow(const Item& item, ItemField field) {
  const std::string& text = item.*InfoOf(field).text;
  switch (field) {
    case ItemField::kName:
      return text.substr(0, kNameWidth);
    case ItemField::kPriority:
      return text.substr(0, kStatusColumn - kPriorityColumn);
    case ItemField::kStatus:
      return text.substr(0, kBoxLeft + kBoxInnerWidth - kStatusColumn + 1);
    case ItemField::kCommand:
      break;
  }
  return std::string();
}

void DrawHeader(ProgramState& state) {
  TextScreen& s = state.screen();
  SetColours(s, kBlack, kLightGrey);
  ClearScreen(s);

  SetColours(s, kYellow, kBlue);
  Write(s, Blanks(kScreenCols));
  WriteAt(s, kTitleRow, (kScreenCols - static_cast<int>(kTitle.size())) / 2, kTitle);
  // The bar fills the bottom row to its last cell; the next write is positioned, so nothing
  // scrolls.
  WriteAt(s, kBottomBarRow, 1, Blanks(kScreenCols));

  SetPalette5(s, kPaletteBrightWhite);

  SetColours(s, kBlack, kCyan);
  WriteAt(s, kLastRunRow, 1, Blanks(kScreenCols));
  const float time = state.record.lastRunTime;
  const std::string minutes = NumberText(std::floor(MinutesInHour(time)));
  const std::string hours = NumberText(WholeHours(time));
  // Cut at the end of the row: a date from a hand-edited file may be of any length.
  MoveTo(s, kLastRunRow, kLastRunColumn);
  size_t room = static_cast<size_t>(kScreenCols - kLastRunColumn + 1);
  for (const std::string_view piece :
       {std::string_view("Last Run: "), std::string_view(state.record.lastRunDate),
        std::string_view(" at "), std::string_view(hours), std::string_view(":"),
        std::string_view(minutes.size() == 1 ? "0" : ""), std::string_view(minutes)}) {
    const std::string_view cut = piece.substr(0, room);
    Write(s, cut);
    room -= cut.size();
  }
  LineEnd(s);

  // The rows between are as the clear left them, blank in black on light grey. Callers go on
  // writing at the bottom bar's column 1, where filling the row above it would leave the cursor.
  SetColours(s, kBlack, kLightGrey);
  MoveTo(s, kBottomBarRow, 1);
}

void DrawListFrame(ProgramState& state) {
  TextScreen& s = state.screen();
  DrawHeadingAndTop(s);
  DrawBoxBody(s, Lines(kBoxInnerWidth));
  RefreshItemRows(state);
}

void RefreshItemRows(ProgramState& state) {
  TextScreen& s = state.screen();
  SetColours(s, kBlack, kLightGrey);
  for (int i = 1; i <= kSlotCount; ++i) {
    const Item& item = state.table.items[static_cast<size_t>(i - 1)];
    const int r = ItemRow(i);
    for (const ItemFieldInfo& info : kItemFields) {
      if (const int column = ColumnOnItemRow(info.field); column != 0) {
        WriteField(s, r, column, TextOnItemRow(item, info.field));
        LineEnd(s);
      }
    }
  }
  SetColours(s, kBlack, kLightGrey);
}

void DrawItemList(ProgramState& state) {
  TextScreen& s = state.screen();
  DrawHeadingAndTop(s);
  // Separator rows stay open: each is closed by its slot's command below.
  DrawBoxBody(s, Blanks(kBoxInnerWidth));
  for (int i = 1; i <= kSlotCount; ++i) {
    const Item& item = state.table.items[static_cast<size_t>(i - 1)];
    const int r = ItemRow(i);
    SetColours(s, kBlack, kLightGrey);
    for (const ItemFieldInfo& info : kItemFields) {
      if (const int column = ColumnOnItemRow(info.field); column != 0) {
        WriteField(s, r, column, TextOnItemRow(item, info.field));
      }
    }

    const std::string command = item.command.substr(0, kCommandWidth);
    const int length = static_cast<int>(command.size());
    const int left = (kCommandWidth - length) / 2;
    const int right = kCommandWidth - length - left;
    MoveTo(s, DividerRow(i), kCommandColumn);
    SetColours(s, kMagenta, kLightGrey);
    Write(s, Lines(left));
    SetColours(s, kBlue, kLightGrey);
    Write(s, command);
    SetColours(s, kMagenta, kLightGrey);
    Write(s, Lines(right));
  }
  SetColours(s, kBlack, kLightGrey);
}

Ending ShowList(ProgramState& state) {
  TextScreen& s = state.screen();
  DrawItemList(state);
  // Written in the colours the list leaves: black on light grey.
  const float cutOff = state.record.cutOffTime;
  WriteAt(s, kCutOffRow, kCutOffLabelColumn, kCutOffLabel);
  WriteAt(s, kCutOffRow, kHoursColumn, NumberText(WholeHours(cutOff)));
  WriteAt(s, kCutOffRow, kHoursLabelColumn, kHoursLabel);
  WriteAt(s, kCutOffRow, kMinutesColumn, NumberText(MinutesInHour(cutOff)));
  // The list writes the minutes uncut, and their label one blank further right than the editor.
  WriteAt(s, kCutOffRow, kMinutesLabelColumn, " " + std::string(kMinutesLabel));

  // One key, thrown away; an extended key arrives as one read. With no keyboard at all the
  // wait ends at once instead of hanging.
  Platform& platform = state.platform;
  while (platform.KeyboardAvailable() && !platform.KeyWaiting()) platform.IdleUntilKey();
  platform.ReadKey();
  return Ending::kExitSequence;
}

}  // namespace lumvex

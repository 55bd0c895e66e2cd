// The console's cells for the screen model and the size notice, and the PC keys of console key
// events.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/windows/console_frame.h"
#include "platform/windows/console_keys.h"
#include "windows/key_press.h"

namespace lumvex {
namespace {

using enum ScanCode;

TEST(ConsoleFrame, CellsCarryTheCharacterAsUnicodeAndTheColoursAsOneAttribute) {
  // Given box lines and text in two colour pairs, we should get the Unicode box characters and
  // foreground | background << 4 for each cell.
  TextScreen s;
  SetColours(s, kYellow, kBlue);
  WriteAt(s, 1, 1, "\xC9\xCD");
  SetColours(s, kBlack, kLightGrey);
  WriteAt(s, 25, 79, "ok");
  ConsoleFrame frame;
  BuildConsoleFrame(s, frame);
  EXPECT_EQ(frame[0].Char.UnicodeChar, 0x2554);
  EXPECT_EQ(frame[1].Char.UnicodeChar, 0x2550);
  EXPECT_EQ(frame[0].Attributes, 14 | 1 << 4);
  EXPECT_EQ(frame[24 * 80 + 78].Char.UnicodeChar, L'o');
  EXPECT_EQ(frame[24 * 80 + 79].Attributes, 0 | 7 << 4);
  EXPECT_EQ(frame[2].Char.UnicodeChar, L' ');
  EXPECT_EQ(frame[2].Attributes, 7);
}

TEST(ConsoleFrame, ColourFiveShowsAsBrightWhiteOnceThePaletteEntrySaysSo) {
  // Given colour 5 in the foreground and the background, we should see magenta until the palette
  // entry is set to bright white, and colour 15 after.
  const Cell fg5{'x', kMagenta, kBlack};
  const Cell bg5{'x', kBlack, kMagenta};
  EXPECT_EQ(ConsoleAttribute(fg5, 5), 5);
  EXPECT_EQ(ConsoleAttribute(bg5, 5), 5 << 4);
  EXPECT_EQ(ConsoleAttribute(fg5, kPaletteBrightWhite), 15);
  EXPECT_EQ(ConsoleAttribute(bg5, kPaletteBrightWhite), 15 << 4);
  // Other colours never change with it.
  EXPECT_EQ(ConsoleAttribute(Cell{'x', kRed, kCyan}, kPaletteBrightWhite), 4 | 3 << 4);
}

std::string NoticeRow(const std::vector<CHAR_INFO>& cells, int cols, int row) {
  std::string text;
  for (int c = 0; c < cols; ++c) {
    text.push_back(static_cast<char>(cells[static_cast<size_t>(row * cols + c)].Char.UnicodeChar));
  }
  return text;
}

TEST(ConsoleFrame, TheSizeNoticeIsCentredInGreyOnACleanWindow) {
  // Given a console of 60x20, we should see the notice's words centred and every cell grey on
  // black.
  const std::vector<CHAR_INFO> cells = BuildNoticeFrame(20, 60);
  ASSERT_EQ(cells.size(), 20u * 60u);
  std::string all;
  for (int r = 0; r < 20; ++r) all += NoticeRow(cells, 60, r) + "\n";
  EXPECT_NE(all.find("80x25"), std::string::npos) << all;
  EXPECT_NE(all.find("60x20"), std::string::npos) << all;
  for (const CHAR_INFO& c : cells) ASSERT_EQ(c.Attributes, 7);
  EXPECT_EQ(NoticeRow(cells, 60, 0), std::string(60, ' '));
  const std::string middle = NoticeRow(cells, 60, 9) + NoticeRow(cells, 60, 10);
  EXPECT_NE(middle.find_first_not_of(' '), std::string::npos);
  EXPECT_TRUE(BuildNoticeFrame(0, 80).empty());
}

using testing::Press;

struct KeyCase {
  const char* what;
  KEY_EVENT_RECORD event;
  Key expected;
};

TEST(ConsoleKeys, EveryKeyOfThePcKeyboardMapsToItsCode) {
  // Given the events a console reports, we should get the PC's character or scan code.
  const DWORD shift = SHIFT_PRESSED;
  const DWORD ctrl = LEFT_CTRL_PRESSED;
  const DWORD alt = LEFT_ALT_PRESSED;
  const KeyCase cases[] = {
      {"letter", Press('A', 30, L'a'), Key('a')},
      {"capital", Press('A', 30, L'A', shift), Key('A')},
      {"digit", Press('7', 8, L'7'), Key('7')},
      {"Enter", Press(VK_RETURN, 28, L'\r'), Key::Character(13)},
      {"Backspace", Press(VK_BACK, 14, L'\b'), Key::Character(8)},
      {"Ctrl+Backspace", Press(VK_BACK, 14, 127, ctrl), Key::Character(8)},
      {"Tab", Press(VK_TAB, 15, L'\t'), Key::Character(9)},
      {"Shift+Tab", Press(VK_TAB, 15, L'\t', shift), Key::Extended(ShiftTab)},
      {"Esc with no character", Press(VK_ESCAPE, 1, 0), Key::Character(27)},
      {"Esc", Press(VK_ESCAPE, 1, 27), Key::Character(27)},
      {"Ctrl+C as a key", Press('C', 46, 3, ctrl), Key::Character(3)},
      {"Ctrl+letter with no character", Press('Q', 16, 0, ctrl), Key::Character(17)},
      {"Ctrl+@", Press('2', 3, 0, ctrl | shift), Key::Extended(CtrlAt)},
      {"Up", Press(VK_UP, 72, 0, ENHANCED_KEY), Key::Extended(Up)},
      {"Shift+Up", Press(VK_UP, 72, 0, shift), Key::Extended(Up)},
      {"Ctrl+Left", Press(VK_LEFT, 75, 0, ctrl), Key::Extended(CtrlLeft)},
      {"Alt+Right", Press(VK_RIGHT, 77, 0, alt), Key::Extended(AltRight)},
      {"Home", Press(VK_HOME, 71, 0), Key::Extended(Home)},
      {"End", Press(VK_END, 79, 0), Key::Extended(End)},
      {"PgUp", Press(VK_PRIOR, 73, 0), Key::Extended(PgUp)},
      {"Ctrl+PgDn", Press(VK_NEXT, 81, 0, ctrl), Key::Extended(CtrlPgDn)},
      {"Ins", Press(VK_INSERT, 82, 0), Key::Extended(Ins)},
      {"Del", Press(VK_DELETE, 83, 0), Key::Extended(Del)},
      {"F1", Press(VK_F1, 59, 0), Key::Extended(F1)},
      {"Shift+F9", Press(VK_F9, 67, 0, shift), Key::Extended(ShiftF9)},
      {"Ctrl+F10", Press(VK_F10, 68, 0, ctrl), Key::Extended(CtrlF10)},
      {"Alt+F4", Press(VK_F4, 62, 0, alt), Key::Extended(AltF4)},
      {"F11", Press(VK_F11, 87, 0), Key::Extended(F11)},
      {"Shift+F12", Press(VK_F12, 88, 0, shift), Key::Extended(ShiftF12)},
      {"Alt+Q", Press('Q', 16, L'q', alt), Key::Extended(AltQ)},
      {"Alt+L", Press('L', 38, L'l', alt), Key::Extended(AltL)},
      {"Alt+M", Press('M', 50, L'm', alt), Key::Extended(AltM)},
      {"Alt+1", Press('1', 2, L'1', alt), Key::Extended(Alt1)},
      {"Alt+0", Press('0', 11, L'0', alt), Key::Extended(Alt0)},
      {"Alt+=", Press(VK_OEM_PLUS, 13, L'=', alt), Key::Extended(AltEquals)},
      {"AltGr character", Press('Q', 16, L'@', RIGHT_ALT_PRESSED | LEFT_CTRL_PRESSED), Key('@')},
      {"code page 437 letter", Press(0, 0, L'\u00e9'), Key::Character(0x82)},
      {"box character", Press(0, 0, L'\u2554'), Key::Character(0xC9)},
      {"character outside code page 437", Press(0, 0, L'\u20ac'), kNoKey},
      {"Shift alone", Press(VK_SHIFT, 42, 0, shift), kNoKey},
      {"Alt with a mark", Press(VK_OEM_COMMA, 51, L',', alt), kNoKey},
  };
  for (const KeyCase& c : cases) {
    EXPECT_EQ(KeyFromConsoleEvent(c.event), c.expected) << c.what;
  }
}

TEST(ConsoleKeys, AReleaseGivesNoKey) {
  // Given the release of a letter and of an arrow, we should get no key.
  KEY_EVENT_RECORD up = Press('A', 30, L'a');
  up.bKeyDown = FALSE;
  EXPECT_EQ(KeyFromConsoleEvent(up), kNoKey);
  KEY_EVENT_RECORD arrow = Press(VK_UP, 72, 0);
  arrow.bKeyDown = FALSE;
  EXPECT_EQ(KeyFromConsoleEvent(arrow), kNoKey);
}

}  // namespace
}  // namespace lumvex

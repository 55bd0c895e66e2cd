// The Windows platform on a real console (run on a pseudo-terminal, which Wine takes for one):
// the screen in a buffer of its own, read back cell by cell, and the user's buffer back after;
// keys written into the console's input; the beep's length; Ctrl+C as a stop. Run with the
// output redirected to a file and the input on the terminal.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/windows/win32.h"
#include "platform/windows/windows_platform.h"
#include "windows/key_press.h"
#include "windows/platform_in.h"
#include "windows/scratch_folder.h"

namespace lumvex {
namespace {

using lumvex::testing::ScratchFolder;

HANDLE OpenConsole(const wchar_t* name) {
  return ::CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                       nullptr, OPEN_EXISTING, 0, nullptr);
}

// The cells of the console's active buffer, 80x25 from the top left.
std::vector<CHAR_INFO> ActiveCells() {
  HANDLE active = OpenConsole(L"CONOUT$");
  std::vector<CHAR_INFO> cells(kScreenRows * kScreenCols);
  SMALL_RECT area{0, 0, kScreenCols - 1, kScreenRows - 1};
  const BOOL read =
      ::ReadConsoleOutputW(active, cells.data(), {kScreenCols, kScreenRows}, {0, 0}, &area);
  ::CloseHandle(active);
  if (!read) cells.clear();
  return cells;
}

std::wstring RowOf(const std::vector<CHAR_INFO>& cells, int row, int col, int count) {
  std::wstring text;
  for (int c = col; c < col + count; ++c) {
    text.push_back(cells[static_cast<size_t>((row - 1) * kScreenCols + c - 1)].Char.UnicodeChar);
  }
  return text;
}

class ConsoleSession : public ::testing::Test {
 protected:
  void SetUp() override {
    DWORD mode = 0;
    ASSERT_TRUE(::GetConsoleMode(::GetStdHandle(STD_INPUT_HANDLE), &mode))
        << "these tests need a console: run them on a terminal";
    // The test's own output goes to a file, so that what it prints does not land in the cells
    // it reads: the platform is given the console's buffer as its output instead.
    static const HANDLE console = OpenConsole(L"CONOUT$");
    ASSERT_NE(console, INVALID_HANDLE_VALUE);
    ::SetStdHandle(STD_OUTPUT_HANDLE, console);
    ::FlushConsoleInputBuffer(::GetStdHandle(STD_INPUT_HANDLE));
  }
  void Type(const std::vector<KEY_EVENT_RECORD>& keys) {
    std::vector<INPUT_RECORD> records;
    for (const KEY_EVENT_RECORD& k : keys) {
      INPUT_RECORD r{};
      r.EventType = KEY_EVENT;
      r.Event.KeyEvent = k;
      records.push_back(r);
      r.Event.KeyEvent.bKeyDown = FALSE;
      records.push_back(r);
    }
    DWORD written = 0;
    ASSERT_TRUE(::WriteConsoleInputW(::GetStdHandle(STD_INPUT_HANDLE), records.data(),
                                     static_cast<DWORD>(records.size()), &written));
  }
  ScratchFolder dir_;
};

using testing::Press;

TEST_F(ConsoleSession, TheScreenIsDrawnInABufferOfItsOwnAndTheUsersComesBack) {
  // Given a mark in the user's buffer and a screen with box lines in colour, we should read the
  // screen's cells from the active buffer while the platform shows it, with the cursor hidden,
  // and the user's mark once the platform is gone.
  HANDLE user = ::GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD written = 0;
  ::WriteConsoleOutputCharacterW(user, L"USER", 4, {0, 0}, &written);
  {
    lumvex::testing::PlatformIn platformIn(dir_.path());
    WindowsPlatform& platform = platformIn.platform;
    SetColours(platform.screen, kYellow, kBlue);
    WriteAt(platform.screen, 1, 1, "\xC9\xCD\xBB");
    SetColours(platform.screen, kMagenta, kBlack);
    WriteAt(platform.screen, 25, 77, "Bye");
    platform.Present();
    std::vector<CHAR_INFO> cells = ActiveCells();
    ASSERT_EQ(cells.size(), 2000u);
    EXPECT_EQ(RowOf(cells, 1, 1, 3), L"\u2554\u2550\u2557");
    EXPECT_EQ(cells[0].Attributes, 14 | 1 << 4);
    EXPECT_EQ(RowOf(cells, 25, 77, 4), L"Bye ");
    EXPECT_EQ(cells[24 * 80 + 76].Attributes, 5);
    HANDLE active = OpenConsole(L"CONOUT$");
    CONSOLE_CURSOR_INFO cursor{};
    ::GetConsoleCursorInfo(active, &cursor);
    ::CloseHandle(active);
    EXPECT_FALSE(cursor.bVisible);

    // Once the header has set the palette entry, colour 5 shows as bright white.
    SetPalette5(platform.screen, kPaletteBrightWhite);
    platform.Present();
    cells = ActiveCells();
    EXPECT_EQ(cells[24 * 80 + 76].Attributes, 15);
  }
  const std::vector<CHAR_INFO> after = ActiveCells();
  ASSERT_EQ(after.size(), 2000u);
  EXPECT_EQ(RowOf(after, 1, 1, 4), L"USER");
}

TEST_F(ConsoleSession, AFrameIsWrittenOnlyWhenTheScreenChanged) {
  // Given a presented screen and a cell of the active buffer changed behind the platform's back,
  // we should see a present of the same screen leave it, and a present of a change repaint.
  lumvex::testing::PlatformIn platformIn(dir_.path());
  WindowsPlatform& platform = platformIn.platform;
  WriteAt(platform.screen, 3, 3, "A");
  platform.Present();
  HANDLE active = OpenConsole(L"CONOUT$");
  DWORD written = 0;
  ::WriteConsoleOutputCharacterW(active, L"Z", 1, {2, 2}, &written);
  ::CloseHandle(active);
  platform.Present();
  EXPECT_EQ(RowOf(ActiveCells(), 3, 3, 1), L"Z");
  WriteAt(platform.screen, 4, 4, "B");
  platform.Present();
  const std::vector<CHAR_INFO> cells = ActiveCells();
  EXPECT_EQ(RowOf(cells, 3, 3, 1), L"A");
  EXPECT_EQ(RowOf(cells, 4, 4, 1), L"B");
}

TEST_F(ConsoleSession, KeysWrittenIntoTheConsoleArriveAsPcKeys) {
  // Given an arrow, a letter, Esc without a character, Shift+Tab, F12 and Alt+X in the input,
  // we should read them as the PC's codes, in order, and then no key.
  lumvex::testing::PlatformIn platformIn(dir_.path());
  WindowsPlatform& platform = platformIn.platform;
  ASSERT_TRUE(platform.KeyboardAvailable());
  Type({Press(VK_UP, 72, 0, ENHANCED_KEY), Press('A', 30, L'a'), Press(VK_ESCAPE, 1, 0),
        Press(VK_TAB, 15, L'\t', SHIFT_PRESSED), Press(VK_F12, 88, 0),
        Press('X', 45, L'x', LEFT_ALT_PRESSED)});
  platform.Idle(1);
  std::vector<Key> keys;
  while (platform.KeyWaiting()) keys.push_back(platform.ReadKey());
  const std::vector<Key> expected = {
      Key::Extended(ScanCode::Up),  Key('a'),
      Key::Character(27),           Key::Extended(ScanCode::ShiftTab),
      Key::Extended(ScanCode::F12), Key::Extended(ScanCode::AltX)};
  EXPECT_EQ(keys, expected);
  EXPECT_EQ(platform.ReadKey(), kNoKey);
}

TEST_F(ConsoleSession, AnIdleEndsAtAKeyAndAWaitDoesNot) {
  // Given a key in the input, we should see an idle of 5 s end at once and leave the key, and a
  // wait of 0.3 s last its length.
  lumvex::testing::PlatformIn platformIn(dir_.path());
  WindowsPlatform& platform = platformIn.platform;
  Type({Press('B', 48, L'b')});
  const double start = platform.MonotonicSeconds();
  platform.Idle(5);
  EXPECT_LT(platform.MonotonicSeconds() - start, 2.0);
  EXPECT_TRUE(platform.KeyWaiting());
  const double waitStart = platform.MonotonicSeconds();
  platform.Wait(0.3);
  EXPECT_GE(platform.MonotonicSeconds() - waitStart, 0.3);
  EXPECT_EQ(platform.ReadKey(), Key('b'));
}

TEST_F(ConsoleSession, ABeepTakesItsWholeLengthEvenWhereTheSystemReturnsAtOnce) {
  // Given a console whose beep may return at once, we should see Beep take kBeepSeconds.
  lumvex::testing::PlatformIn platformIn(dir_.path());
  WindowsPlatform& platform = platformIn.platform;
  const double start = platform.MonotonicSeconds();
  platform.Beep();
  EXPECT_GE(platform.MonotonicSeconds() - start, Platform::kBeepSeconds);
}

TEST_F(ConsoleSession, CtrlCStopsTheNextWaitAndTheConsoleIsGivenBack) {
  // Given Ctrl+C sent to the console while the screen is shown, we should see the next wait
  // throw the stop request and, once the platform is gone, the user's buffer and input modes.
  HANDLE in = ::GetStdHandle(STD_INPUT_HANDLE);
  DWORD modeBefore = 0;
  ::GetConsoleMode(in, &modeBefore);
  HANDLE user = ::GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD written = 0;
  ::WriteConsoleOutputCharacterW(user, L"MINE", 4, {0, 0}, &written);
  int stop = 0;
  {
    lumvex::testing::PlatformIn platformIn(dir_.path());
    WindowsPlatform& platform = platformIn.platform;
    WriteAt(platform.screen, 1, 1, "screen");
    platform.Present();
    ASSERT_TRUE(::GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0));
    try {
      platform.Wait(5);
    } catch (const StopRequest& request) {
      stop = request.signal;
    }
  }
  EXPECT_EQ(stop, kConsoleInterrupt);
  EXPECT_EQ(RowOf(ActiveCells(), 1, 1, 4), L"MINE");
  DWORD modeAfter = 0;
  ::GetConsoleMode(in, &modeAfter);
  EXPECT_EQ(modeAfter, modeBefore);
}

}  // namespace
}  // namespace lumvex

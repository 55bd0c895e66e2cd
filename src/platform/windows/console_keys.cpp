// Console key events to PC keys: the extended keys by their virtual key, with the Shift, Ctrl
// and Alt forms of their scan codes; Esc by its virtual key, since some consoles give it no
// character; Alt with a letter or the top row by the key's own scan code.
#include "platform/windows/console_keys.h"

#include <cstdint>

#include "platform/cp437.h"

namespace lumvex {
namespace {

using enum ScanCode;

struct ExtendedKey {
  WORD virtualKey;
  ScanCode plain, shift, ctrl, alt;
};

constexpr ExtendedKey kExtendedKeys[] = {
    {VK_UP, Up, Up, CtrlUp, AltUp},
    {VK_DOWN, Down, Down, CtrlDown, AltDown},
    {VK_LEFT, Left, Left, CtrlLeft, AltLeft},
    {VK_RIGHT, Right, Right, CtrlRight, AltRight},
    {VK_HOME, Home, Home, CtrlHome, AltHome},
    {VK_END, End, End, CtrlEnd, AltEnd},
    {VK_PRIOR, PgUp, PgUp, CtrlPgUp, AltPgUp},
    {VK_NEXT, PgDn, PgDn, CtrlPgDn, AltPgDn},
    {VK_INSERT, Ins, Ins, CtrlIns, AltIns},
    {VK_DELETE, Del, Del, CtrlDel, AltDel},
    {VK_F1, F1, ShiftF1, CtrlF1, AltF1},
    {VK_F2, F2, ShiftF2, CtrlF2, AltF2},
    {VK_F3, F3, ShiftF3, CtrlF3, AltF3},
    {VK_F4, F4, ShiftF4, CtrlF4, AltF4},
    {VK_F5, F5, ShiftF5, CtrlF5, AltF5},
    {VK_F6, F6, ShiftF6, CtrlF6, AltF6},
    {VK_F7, F7, ShiftF7, CtrlF7, AltF7},
    {VK_F8, F8, ShiftF8, CtrlF8, AltF8},
    {VK_F9, F9, ShiftF9, CtrlF9, AltF9},
    {VK_F10, F10, ShiftF10, CtrlF10, AltF10},
    {VK_F11, F11, ShiftF11, CtrlF11, AltF11},
    {VK_F12, F12, ShiftF12, CtrlF12, AltF12},
};

// The PC's scan codes of the top row's keys 1 to 0, '-' and '=', which Alt moves up by this.
constexpr WORD kTopRowFirstScan = 2;
constexpr WORD kTopRowLastScan = 13;
constexpr int kAltTopRowOffset = static_cast<int>(Alt1) - kTopRowFirstScan;
// The PC's scan codes of the letter keys, which Alt delivers as they are.
constexpr WORD kLetterScans[][2] = {{16, 25}, {30, 38}, {44, 50}};

bool IsLetterScan(WORD scan) {
  for (const auto& range : kLetterScans) {
    if (scan >= range[0] && scan <= range[1]) return true;
  }
  return false;
}

}  // namespace

Key KeyFromConsoleEvent(const KEY_EVENT_RECORD& event) {
  if (!event.bKeyDown) return kNoKey;
  const DWORD state = event.dwControlKeyState;
  const bool alt = state & (LEFT_ALT_PRESSED | RIGHT_ALT_PRESSED);
  const bool ctrl = state & (LEFT_CTRL_PRESSED | RIGHT_CTRL_PRESSED);
  const bool shift = state & SHIFT_PRESSED;
  const WORD vk = event.wVirtualKeyCode;
  const char32_t ch = event.uChar.UnicodeChar;

  for (const ExtendedKey& k : kExtendedKeys) {
    if (k.virtualKey != vk) continue;
    if (alt) return Key::Extended(k.alt);
    if (ctrl) return Key::Extended(k.ctrl);
    return Key::Extended(shift ? k.shift : k.plain);
  }
  switch (vk) {
    case VK_ESCAPE:
      return Key::Character(27);
    case VK_RETURN:
      return Key::Character(13);
    case VK_BACK:
      return Key::Character(8);
    case VK_TAB:
      return shift ? Key::Extended(ShiftTab) : Key::Character(9);
    default:
      break;
  }
  // Right Alt with Ctrl is AltGr on many layouts: the character it makes is typed as it is.
  if (alt && !(ctrl && ch != 0)) {
    const WORD scan = event.wVirtualScanCode;
    if (IsLetterScan(scan)) return Key::Extended(static_cast<ScanCode>(scan));
    if (scan >= kTopRowFirstScan && scan <= kTopRowLastScan) {
      return Key::Extended(static_cast<ScanCode>(scan + kAltTopRowOffset));
    }
    return kNoKey;
  }
  if (ch == 0) {
    // Ctrl+@ (Ctrl with the 2 key) gives code 0, and some consoles leave the character of a
    // Ctrl+letter empty.
    if (ctrl && vk == '2') return Key::Extended(CtrlAt);
    if (ctrl && vk >= 'A' && vk <= 'Z') return Key::Character(static_cast<uint8_t>(vk - 'A' + 1));
    return kNoKey;
  }
  if (ch == 127) return Key::Character(8);
  if (ch < 128) return Key::Character(static_cast<uint8_t>(ch));
  const int code = Cp437UpperFromUnicode(ch);
  return code < 0 ? kNoKey : Key::Character(static_cast<uint8_t>(code));
}

}  // namespace lumvex

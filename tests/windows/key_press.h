// A key pressed on the console, as its input record holds it, for the suites that feed keys to
// the Windows platform or its key mapping.
#pragma once

#include "platform/windows/win32.h"

namespace lumvex::testing {

inline KEY_EVENT_RECORD Press(WORD vk, WORD scan, wchar_t ch, DWORD state = 0) {
  KEY_EVENT_RECORD e{};
  e.bKeyDown = TRUE;
  e.wRepeatCount = 1;
  e.wVirtualKeyCode = vk;
  e.wVirtualScanCode = scan;
  e.uChar.UnicodeChar = ch;
  e.dwControlKeyState = state;
  return e;
}

}  // namespace lumvex::testing

// The PC key a console key event stands for. The console reports the virtual key, the scan code,
// the character and the modifiers held; the keys of the PC keyboard map from them. Pure.
#pragma once

#include "platform/key.h"
#include "platform/windows/win32.h"

namespace lumvex {

// The key that `event` gives once (a held key repeats it wRepeatCount times), or kNoKey for a
// release, a modifier alone and a character outside code page 437.
Key KeyFromConsoleEvent(const KEY_EVENT_RECORD& event);

}  // namespace lumvex

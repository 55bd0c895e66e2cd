// The keys the in-process suites type, by name, as the key decoder hands them to the modes.
#pragma once

#include "platform/key.h"

namespace lumvex::testing::keys {

inline constexpr Key kEsc = '\x1b';
inline constexpr Key kTab = '\t';
inline constexpr Key kEnter = '\r';
inline constexpr Key kBackspace = '\x08';
inline constexpr Key kShiftTab = Key::Extended(ScanCode::ShiftTab);
inline constexpr Key kF9 = Key::Extended(ScanCode::F9);
inline constexpr Key kUp = Key::Extended(ScanCode::Up);
inline constexpr Key kLeft = Key::Extended(ScanCode::Left);
inline constexpr Key kRight = Key::Extended(ScanCode::Right);
inline constexpr Key kDown = Key::Extended(ScanCode::Down);
inline constexpr Key kHome = Key::Extended(ScanCode::Home);
inline constexpr Key kDel = Key::Extended(ScanCode::Del);
inline constexpr Key kAltQ = Key::Extended(ScanCode::AltQ);

}  // namespace lumvex::testing::keys

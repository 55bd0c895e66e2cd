// What a full-screen program sends as it takes the terminal and as it gives it back. lumvex's
// presenter sends both; lxcmd sends the leave after a program that ended without it.
#pragma once

#include <string_view>

namespace lumvex {

// Alternate screen, no cursor, no autowrap (so a write in the last column can never scroll the
// display).
inline constexpr std::string_view kTerminalEnter = "\x1b[?1049h\x1b[?25l\x1b[?7l";
// Back to what the user had: colours reset, cursor shown, autowrap on, normal screen.
inline constexpr std::string_view kTerminalLeave = "\x1b[0m\x1b[?25h\x1b[?7h\x1b[?1049l";

}  // namespace lumvex

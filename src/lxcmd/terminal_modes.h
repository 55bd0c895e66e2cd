// The terminal's modes as lxcmd found them, put back after every program it runs, as an
// interactive shell does: a program killed in raw mode leaves the next one a usable terminal.
#pragma once

#include <termios.h>

#include <string_view>

#include "platform/terminal_sequences.h"

namespace lxcmd {

using lumvex::kTerminalLeave;

struct SavedTerminal {
  bool saved = false;
  termios modes{};
};

// The modes of standard input when it is a terminal; nothing saved otherwise.
SavedTerminal SaveTerminalModes();

// Puts the saved modes back when a program left them changed, as long as lxcmd's process
// group owns the terminal (a run in the background never touches it). When the program left
// the terminal without echo or line editing, it was a full-screen program that did not clean
// up: then kTerminalLeave also goes to standard output, if that is a terminal.
void RestoreTerminalModes(const SavedTerminal& terminal);

// True when two settings agree in every flag, control character and speed.
bool SameModes(const termios& a, const termios& b);

}  // namespace lxcmd

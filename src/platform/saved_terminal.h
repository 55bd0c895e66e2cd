// The terminal's modes as lxcmd found them, put back after every program it runs, as an
// interactive shell does: a program killed in raw mode leaves the next one a usable terminal.
#pragma once

#include <memory>

namespace lumvex {

struct SavedTerminal {
  struct Modes;                        // the system's own record of them
  std::shared_ptr<const Modes> modes;  // none: standard input was no terminal
};

// The modes of standard input when it is a terminal; nothing saved otherwise.
SavedTerminal SaveTerminalModes();

// Puts the saved modes back when a program left them changed, as long as this process group
// owns the terminal (a run in the background never touches it). When the program left the
// terminal without echo or line editing, it was a full-screen program that did not clean up:
// then kTerminalLeave also goes to standard output, if that is a terminal.
void RestoreTerminalModes(const SavedTerminal& terminal);

}  // namespace lumvex

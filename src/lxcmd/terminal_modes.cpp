// The terminal's modes as lxcmd found them, put back after every program it runs, as an
// interactive shell does: a program killed in raw mode leaves the next one a usable terminal.
#include "lxcmd/terminal_modes.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/files.h"

namespace lxcmd {

SavedTerminal SaveTerminalModes() {
  SavedTerminal terminal;
  terminal.saved = tcgetattr(STDIN_FILENO, &terminal.modes) == 0;
  return terminal;
}

bool SameModes(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0 &&
         cfgetispeed(&a) == cfgetispeed(&b) && cfgetospeed(&a) == cfgetospeed(&b);
}

void RestoreTerminalModes(const SavedTerminal& terminal) {
  if (!terminal.saved || tcgetpgrp(STDIN_FILENO) != getpgrp()) return;
  termios now{};
  if (tcgetattr(STDIN_FILENO, &now) != 0 || SameModes(now, terminal.modes)) return;
  const tcflag_t kLineModes = ICANON | ECHO;
  const bool leftFullScreen = (terminal.modes.c_lflag & kLineModes & ~now.c_lflag) != 0;

  // Owning the terminal, the change cannot stop lxcmd; blocked, SIGTTOU makes sure of it.
  sigset_t ttou, old;
  sigemptyset(&ttou);
  sigaddset(&ttou, SIGTTOU);
  sigprocmask(SIG_BLOCK, &ttou, &old);
  while (tcsetattr(STDIN_FILENO, TCSADRAIN, &terminal.modes) != 0 && errno == EINTR) {
  }
  sigprocmask(SIG_SETMASK, &old, nullptr);

  if (leftFullScreen && isatty(STDOUT_FILENO)) {
    lumvex::WriteAll(STDOUT_FILENO, kTerminalLeave);
  }
}

}  // namespace lxcmd

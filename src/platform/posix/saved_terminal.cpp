// The terminal's modes saved and put back through termios.
#include "platform/saved_terminal.h"

#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>

#include "platform/files.h"
#include "platform/terminal_sequences.h"

namespace lumvex {

struct SavedTerminal::Modes {
  termios modes{};
};

namespace {

// True when two settings agree in every flag, control character and speed.
bool SameModes(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0 &&
         cfgetispeed(&a) == cfgetispeed(&b) && cfgetospeed(&a) == cfgetospeed(&b);
}

}  // namespace

SavedTerminal SaveTerminalModes() {
  SavedTerminal terminal;
  auto modes = std::make_shared<SavedTerminal::Modes>();
  if (tcgetattr(STDIN_FILENO, &modes->modes) == 0) terminal.modes = std::move(modes);
  return terminal;
}

void RestoreTerminalModes(const SavedTerminal& terminal) {
  if (!terminal.modes || tcgetpgrp(STDIN_FILENO) != getpgrp()) return;
  const termios& saved = terminal.modes->modes;
  termios now{};
  if (tcgetattr(STDIN_FILENO, &now) != 0 || SameModes(now, saved)) return;
  const tcflag_t kLineModes = ICANON | ECHO;
  const bool leftFullScreen = (saved.c_lflag & kLineModes & ~now.c_lflag) != 0;

  // Owning the terminal, the change cannot stop this process; blocked, SIGTTOU makes sure of it.
  sigset_t ttou, old;
  sigemptyset(&ttou);
  sigaddset(&ttou, SIGTTOU);
  sigprocmask(SIG_BLOCK, &ttou, &old);
  while (tcsetattr(STDIN_FILENO, TCSADRAIN, &saved) != 0 && errno == EINTR) {
  }
  sigprocmask(SIG_SETMASK, &old, nullptr);

  if (leftFullScreen && isatty(STDOUT_FILENO)) {
    WriteAll(STDOUT_FILENO, kTerminalLeave);
  }
}

}  // namespace lumvex

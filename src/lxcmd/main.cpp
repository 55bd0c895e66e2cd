// The lxcmd program: runs a batch file (the Lumvex launcher and the hand-off files it starts)
// as one process, with the file's own arguments after its name.
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "lxcmd/interpreter.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fputs("lxcmd: usage: lxcmd FILE.bat [ARGS...]\n", stderr);
    return lxcmd::kFailureStatus;
  }
  // A child must stay waitable even when lxcmd was started with SIGCHLD ignored.
  signal(SIGCHLD, SIG_DFL);
  try {
    lxcmd::BatchSession session;
    std::vector<char> buffer(4096);
    while (getcwd(buffer.data(), buffer.size()) == nullptr) {
      if (errno != ERANGE) {
        std::perror("lxcmd: cannot read the current folder");
        return lxcmd::kFailureStatus;
      }
      buffer.resize(buffer.size() * 2);
    }
    session.cwd = buffer.data();
    std::vector<std::string> args(argv + 2, argv + argc);
    return lxcmd::RunBatch(session, argv[1], args).exitStatus;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "lxcmd: %s\n", e.what());
    return lxcmd::kFailureStatus;
  }
}

#include "app/lumvex_main.h"

#include <csignal>
#include <string>

#include "app/direct_start.h"
#include "app/start_up.h"
#include "platform/file_steps.h"
#include "platform/posix_platform.h"
#include "store/pair_save.h"

namespace lumvex {
namespace {

// Ends the process as the signal itself would have, so that whatever started it (lxcmd, a
// shell, a script) sees a program stopped by that signal and stops in its turn.
void EndAsStoppedBy(int signo) {
  std::signal(signo, SIG_DFL);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signo);
  ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
  std::raise(signo);
}

}  // namespace

int LumvexMain(int argc, char** argv) {
  if (const auto status = RunDirectStart(argc, argv)) return *status;
  const std::string tail = CommandTailOf(argc, argv);
  int stopSignal = 0;
  {
    PairSave files(SystemFileSteps(), ".");
    PosixPlatform platform(".", files);
    try {
      return RunProgram(platform, tail);
    } catch (const StopRequest& stop) {
      stopSignal = stop.signal;
    }
  }  // the terminal is given back as the platform goes
  EndAsStoppedBy(stopSignal);
  return 128 + stopSignal;
}

}  // namespace lumvex

// One program under two names on POSIX: lumvex, the daily runner, and lxcmd, the batch-file
// interpreter that runs its launcher. The name it was started under picks which one runs; lxcmd
// starts lumvex as it starts any other program.
#include <memory>
#include <string>
#include <string_view>

#include "app/direct_start.h"
#include "app/lumvex_main.h"
#include "app/shell_start.h"
#include "app/start_up.h"
#include "lxcmd/lxcmd_main.h"
#include "platform/file_steps.h"
#include "platform/posix/posix_platform.h"
#include "platform/processes.h"
#include "platform/run_lock.h"
#include "store/run_folder.h"

namespace {

int LumvexMain(int argc, char** argv) {
  if (const auto status = lumvex::RunDirectStart(argc, argv)) return *status;
  const std::string tail = lumvex::CommandTailOf(argc, argv);
  lumvex::LumvexEnd end;
  {
    lumvex::RunFolder folder(lumvex::SystemFileSteps(), lumvex::SystemRunLock(), ".");
    lumvex::PosixPlatform platform;
    end = lumvex::RunLumvexStart(platform, folder, tail);
  }  // the terminal is given back as the platform goes
  // Ends as the signal itself would have, so that whatever started it (lxcmd, a shell, a
  // script) sees a program stopped by that signal and stops in its turn.
  if (end.stopSignal != 0) lumvex::EndAsKilledBy(end.stopSignal);
  return end.status;
}

}  // namespace

int main(int argc, char** argv) {
  std::string_view name = argc > 0 && argv[0] != nullptr ? argv[0] : "";
  if (const size_t slash = name.rfind('/'); slash != std::string_view::npos) {
    name.remove_prefix(slash + 1);
  }
  if (name == "lxcmd") {
    const lxcmd::LxcmdCommand command = lxcmd::ParseLxcmdCommandLine(argc, argv);
    // A shell's start-up file: the quiet check is the program's, run in this same process.
    if (command.action == lxcmd::LxcmdAction::kStartUp) {
      return lumvex::RunFromStartUpFile(command, argv[0], [] {
        return std::unique_ptr<lumvex::Platform>(std::make_unique<lumvex::PosixPlatform>());
      });
    }
    return lxcmd::RunLxcmd(command);
  }
  return LumvexMain(argc, argv);
}

// One program under two names: lumvex, the daily runner, and lxcmd, the batch-file interpreter
// that runs its launcher. The name it was started under picks which one runs; lxcmd starts
// lumvex as it starts any other program.
#include <string_view>

#include "app/lumvex_main.h"
#include "app/shell_start.h"
#include "lxcmd/lxcmd_main.h"

int main(int argc, char** argv) {
  std::string_view name = argc > 0 && argv[0] != nullptr ? argv[0] : "";
  if (const size_t slash = name.rfind('/'); slash != std::string_view::npos) {
    name.remove_prefix(slash + 1);
  }
  if (name == "lxcmd") {
    const lxcmd::LxcmdCommand command = lxcmd::ParseLxcmdCommandLine(argc, argv);
    // A shell's start-up file: the quiet check is the program's, run in this same process.
    if (command.action == lxcmd::LxcmdAction::kStartUp) {
      return lumvex::RunFromStartUpFile(command, argv[0]);
    }
    return lxcmd::RunLxcmd(command);
  }
  return lumvex::LumvexMain(argc, argv);
}

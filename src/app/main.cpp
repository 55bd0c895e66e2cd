// One program under two names: lumvex, the daily runner, and lxcmd, the batch-file interpreter
// that runs its launcher. Being one file lets lxcmd run the launcher's "lumvex" line in a copy
// of itself instead of starting the program anew: a fork skips the loader and the C library's
// start-up, which a login would otherwise pay twice.
#include <string_view>

#include "app/lumvex_main.h"
#include "lxcmd/lxcmd_main.h"
#include "lxcmd/shell_command.h"

int main(int argc, char** argv) {
  std::string_view name = argc > 0 && argv[0] != nullptr ? argv[0] : "";
  if (const size_t slash = name.rfind('/'); slash != std::string_view::npos) {
    name.remove_prefix(slash + 1);
  }
  if (name == "lxcmd") {
    lxcmd::CarryOwnProgram("lumvex", &lumvex::LumvexMain);
    return lxcmd::LxcmdMain(argc, argv);
  }
  return lumvex::LumvexMain(argc, argv);
}

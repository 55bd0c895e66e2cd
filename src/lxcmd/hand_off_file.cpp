// The one-shot hand-off file that Lumvex writes to run an item, as lxcmd runs it.
#include "lxcmd/hand_off_file.h"

namespace lxcmd {

std::string HandOffLine(const HandOffFile& file, std::size_t index) {
  return lumvex::HandOffLine(file.command, file.item, index);
}

}  // namespace lxcmd

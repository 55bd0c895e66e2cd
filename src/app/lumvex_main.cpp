#include "app/lumvex_main.h"

#include <string>

#include "app/start_up.h"
#include "platform/posix_platform.h"

namespace lumvex {

int LumvexMain(int argc, char** argv) {
  const std::string tail = CommandTailOf(argc, argv);
  PosixPlatform platform;
  try {
    return RunProgram(platform, tail);
  } catch (const StopRequest& stop) {
    return 128 + stop.signal;
  }
}

}  // namespace lumvex

#include "app/lumvex_main.h"

#include <string>

#include "app/direct_start.h"
#include "app/start_up.h"
#include "platform/posix_platform.h"

namespace lumvex {

int LumvexMain(int argc, char** argv) {
  if (const auto status = RunDirectStart(argc, argv)) return *status;
  const std::string tail = CommandTailOf(argc, argv);
  PosixPlatform platform;
  try {
    return RunProgram(platform, tail);
  } catch (const StopRequest& stop) {
    return 128 + stop.signal;
  }
}

}  // namespace lumvex

// lumvex's start on a platform the system's entry has built, given its command tail.
#include "app/lumvex_main.h"

#include "app/start_up.h"

namespace lumvex {

LumvexEnd RunLumvexStart(Platform& platform, RunFolder& folder, const std::string& commandTail) {
  try {
    return LumvexEnd{RunProgram(platform, folder, commandTail), 0};
  } catch (const StopRequest& stop) {
    return LumvexEnd{0, stop.signal};
  }
}

}  // namespace lumvex

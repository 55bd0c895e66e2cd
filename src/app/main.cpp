// The lumvex program: builds the terminal platform, runs one start, returns its status.
#include "app/start_up.h"
#include "platform/posix_platform.h"

int main(int argc, char** argv) {
  const std::string tail = lumvex::CommandTailOf(argc, argv);
  lumvex::PosixPlatform platform;
  try {
    return lumvex::RunProgram(platform, tail);
  } catch (const lumvex::StopRequest& stop) {
    return 128 + stop.signal;
  }
}

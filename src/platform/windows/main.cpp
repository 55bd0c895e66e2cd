// lumvex.exe's entry: one start on the Windows console platform, in the folder it starts in.
// The chain is cmd.exe running lx.bat, which starts this program; a stop by Ctrl+C gives the
// console back and ends as a program that Ctrl+C ended, so cmd.exe ends the chain in its turn.
#include <string>

#include "app/lumvex_main.h"
#include "app/start_up.h"
#include "platform/file_steps.h"
#include "platform/run_lock.h"
#include "platform/windows/windows_platform.h"
#include "store/run_folder.h"

// The command tail is taken as typed: no wildcard in it is expanded to file names.
int _dowildcard = 0;

int main(int argc, char** argv) {
  const std::string tail = lumvex::CommandTailOf(argc, argv);
  lumvex::LumvexEnd end;
  {
    lumvex::RunFolder folder(lumvex::SystemFileSteps(), lumvex::SystemRunLock(), ".");
    lumvex::WindowsPlatform platform;
    end = lumvex::RunLumvexStart(platform, folder, tail);
  }  // the console is given back as the platform goes
  return end.stopSignal != 0 ? lumvex::kInterruptedExitStatus : end.status;
}

// The Windows platform without a console (input and output redirected, as these tests run): as
// on POSIX, nothing is shown, no key ever arrives, and no wait hangs for one.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/windows/windows_platform.h"
#include "windows/platform_in.h"
#include "windows/scratch_folder.h"

namespace lumvex {
namespace {

using lumvex::testing::ScratchFolder;

TEST(NoConsole, NothingIsShownNoKeyComesAndNoWaitHangs) {
  // Given a start with no console, we should see nobody attending, no keyboard and no colours,
  // a present that does nothing, no key, an idle that lasts its time and an idle for a key that
  // returns at once.
  ScratchFolder dir;
  lumvex::testing::PlatformIn platformIn(dir.path());
  WindowsPlatform& platform = platformIn.platform;
  WriteAt(platform.screen, 1, 1, "unseen");
  platform.Present();
  EXPECT_FALSE(platform.Attended());
  EXPECT_FALSE(platform.KeyboardAvailable());
  EXPECT_FALSE(platform.ShowsColours());
  EXPECT_FALSE(platform.KeyWaiting());
  EXPECT_EQ(platform.ReadKey(), kNoKey);
  const double start = platform.MonotonicSeconds();
  platform.Idle(0.2);
  EXPECT_GE(platform.MonotonicSeconds() - start, 0.2);
  platform.IdleUntilKey();
  EXPECT_LT(platform.MonotonicSeconds() - start, 5.0);
}

TEST(NoConsole, AStopEndsAWaitAtOnceAndANewPlatformBeginsWithoutIt) {
  // Given a stop requested from another thread during a long wait, we should see the wait throw
  // the stop request long before its end, and the next platform wait undisturbed.
  ScratchFolder dir;
  int stop = 0;
  double took = 0;
  {
    lumvex::testing::PlatformIn platformIn(dir.path());
    WindowsPlatform& platform = platformIn.platform;
    std::thread stopper([] {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      WindowsPlatform::RequestStop(kConsoleInterrupt);
    });
    const double start = platform.MonotonicSeconds();
    try {
      platform.Wait(30);
    } catch (const StopRequest& request) {
      stop = request.signal;
    }
    took = platform.MonotonicSeconds() - start;
    stopper.join();
  }
  EXPECT_EQ(stop, kConsoleInterrupt);
  EXPECT_LT(took, 10.0);
  lumvex::testing::PlatformIn nextIn(dir.path());
  WindowsPlatform& next = nextIn.platform;
  EXPECT_NO_THROW(next.Wait(0.05));
  EXPECT_NO_THROW(next.CheckStop());
}

}  // namespace
}  // namespace lumvex

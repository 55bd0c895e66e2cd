// The last frame of a start: every ending clears the screen last, and leaving the full screen
// brings the user's own screen back anyway, so the cleared frame is never sent. The terminal is
// still left as the user had it.
#include <gtest/gtest.h>

#include "support/pty_terminal.h"

namespace lumvex::e2e {
namespace {

constexpr const char* kStartAt = "@2024-06-15 09:00:00";
constexpr const char* kSameRunDay = "\"06-15-2024\",11855,28800,14400";
constexpr const char* kLeaveFullScreen = "\x1b[?1049l";

struct Ending {
  const char* name;
  const char* status;  // of item 1, a high one
  // The last text the last visible frame writes: the frame goes out in screen order.
  const char* lastText;
};

class FinalFrame : public ::testing::TestWithParam<Ending> {};

TEST_P(FinalFrame, NothingIsSentAfterTheLastVisibleTextButTheWayBack) {
  const Ending& ending = GetParam();
  TempFolder folder;
  ASSERT_TRUE(
      folder.Write("lumvex.d1", FirstDataFile(kSameRunDay, {{"Sync", "H", ending.status}})));
  ASSERT_TRUE(folder.Write("lumvex.d2", SecondDataFile({"echo sync"})));
  LaunchOptions options = LumvexIn(folder, {});
  if (!options.UseFaketime(kStartAt)) GTEST_SKIP() << "libfaketime not installed";
  PtyTerminal term;
  ASSERT_TRUE(term.Start(options)) << term.Error();
  const ExitResult exit = term.WaitForExit();
  ASSERT_TRUE(exit.ExitedWith(0)) << exit.Describe() << term.ScreenDump();
  EXPECT_EQ("", RestoreProblems(term));
  EXPECT_FALSE(term.AltScreen());

  const std::string& out = term.Output();
  const size_t last = out.rfind(ending.lastText);
  ASSERT_NE(last, std::string::npos) << "never shown: " << ending.lastText;
  const std::string tail = out.substr(last + std::string(ending.lastText).size());
  // What may follow: the rest of that frame's last row and the way back; a cleared frame is
  // some two thousand bytes.
  EXPECT_LT(tail.size(), 400u) << "a frame was sent after the last text: " << tail.size()
                               << " bytes";
  EXPECT_NE(tail.find(kLeaveFullScreen), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Endings, FinalFrame,
                         ::testing::Values(Ending{"NothingDue", "D", "Exiting..."},
                                           Ending{"HandOff", "N", "\u255d"}),
                         [](const ::testing::TestParamInfo<Ending>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace lumvex::e2e

// The run history on Windows: the lines and their ends as on POSIX, started only in a run
// folder, moved aside by the lock's holder when long, and nothing written into what is no
// regular file.
#include "store/history_file.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/file_steps.h"
#include "windows/scratch_folder.h"

namespace lumvex {
namespace {

using lumvex::testing::ScratchFolder;

TEST(HistoryAppend, LinesGoOutEscapedWithALineFeedEach) {
  // Given two lines, one with a line break and an escape in a hand-edited name, we should find
  // them one a line with the control characters spelled out.
  ScratchFolder dir;
  dir.Put("lumvex.d1", "x");
  AppendHistoryLine(SystemFileSteps(), dir.path(), "2026-12-24 07:30:12 new run day opened", false);
  AppendHistoryLine(SystemFileSteps(), dir.path(), "2026-12-24 07:30:13 item 1 \"a\nb\x1b\": done",
                    false);
  EXPECT_EQ(dir.Bytes(kHistoryFile),
            "2026-12-24 07:30:12 new run day opened\n"
            "2026-12-24 07:30:13 item 1 \"a\\x0ab\\x1b\": done\n");
}

TEST(HistoryAppend, AHistoryIsStartedOnlyInARunFolderUnlessTheLockIsHeld) {
  // Given a folder without data file 1, we should start no history without the lock, and start
  // one with it.
  ScratchFolder dir;
  AppendHistoryLine(SystemFileSteps(), dir.path(), "line", false);
  EXPECT_FALSE(dir.Has(kHistoryFile));
  AppendHistoryLine(SystemFileSteps(), dir.path(), "line", true);
  EXPECT_EQ(dir.Bytes(kHistoryFile), "line\n");
}

TEST(HistoryAppend, ALongHistoryIsMovedAsideByTheLocksHolderAlone) {
  // Given a history at the rotation length, we should see a start without the lock append to it
  // and the holder move it to the old history first.
  ScratchFolder dir;
  dir.Put("lumvex.d1", "x");
  const std::string full(static_cast<size_t>(kHistoryRotateBytes), 'h');
  dir.Put(kHistoryFile, full);
  AppendHistoryLine(SystemFileSteps(), dir.path(), "late", false);
  EXPECT_EQ(dir.Bytes(kHistoryFile).size(), full.size() + 5);
  AppendHistoryLine(SystemFileSteps(), dir.path(), "fresh", true);
  EXPECT_EQ(dir.Bytes(kHistoryFile), "fresh\n");
  EXPECT_EQ(dir.Bytes(kOldHistoryFile).size(), full.size() + 5);
}

TEST(HistoryAppend, AFolderInTheHistorysPlaceIsLeftAlone) {
  // Given a folder named as the history, we should neither write nor move anything.
  ScratchFolder dir;
  dir.Put("lumvex.d1", "x");
  dir.MakeFolder(kHistoryFile);
  AppendHistoryLine(SystemFileSteps(), dir.path(), "line", true);
  EXPECT_FALSE(dir.Has(kOldHistoryFile));
  EXPECT_EQ(dir.Bytes(std::string(kHistoryFile) + "/line"), "<missing>");
}

}  // namespace
}  // namespace lumvex

// Which starts run the launcher themselves: those typed outside a chain in a mode that hands
// items off; every other start goes on as it always did.
#include "app/direct_start.h"

#include <gtest/gtest.h>

namespace lumvex {
namespace {

TEST(ChooseDirectStart, OnlyHandOffModesOutsideAChain) {
  struct Case {
    const char* tail;
    bool inChain;
    bool hasLauncher;
    DirectStart choice;
  } cases[] = {
      {"", false, true, DirectStart::kRunChain},
      {"/F", false, true, DirectStart::kRunChain},
      {"/3", false, true, DirectStart::kRunChain},
      {"/11", false, true, DirectStart::kRunChain},  // refused inside the chain, as it would be
      {"x", false, true, DirectStart::kRunChain},    // any other tail is the daily start
      {"", false, false, DirectStart::kNoLauncher},
      {"/3", false, false, DirectStart::kNoLauncher},
      {"", true, true, DirectStart::kNone},
      {"/3", true, false, DirectStart::kNone},
      {"+++3", false, true, DirectStart::kNone},
      {"/S", false, false, DirectStart::kNone},
      {"/L", false, false, DirectStart::kNone},
      {"/?", false, false, DirectStart::kNone},
      {"--due", false, false, DirectStart::kNone},
      {"--version", false, false, DirectStart::kNone},
      {"-x", false, true, DirectStart::kNone},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ChooseDirectStart(c.tail, c.inChain, c.hasLauncher), c.choice)
        << '"' << c.tail << "\" in chain " << c.inChain << ", launcher " << c.hasLauncher;
  }
}

TEST(NoLauncherLine, NamesTheFolderAndEveryMissingFile) {
  // Given each way a folder can lack its launcher, we should name the folder and each file
  // missing from it, and give the copy that makes a run folder only where it replaces nothing
  // unsaid.
  const std::string starter = LUMVEX_STARTER_DIR;
  const std::string copy =
      "cp " + starter + "/lumvex.d? " + starter + "/lx.bat .; nothing was changed.\n";
  struct Case {
    bool file1, file2;
    std::string line;
  } cases[] = {
      {true, true,
       "lumvex: there is no lx.bat in /home/ann/run to run the items with; start the daily run "
       "as \"lxcmd lx.bat\" in the run folder (copy lx.bat from " +
           starter + " into it); nothing was changed.\n"},
      {false, false,
       "lumvex: there is no lx.bat, lumvex.d1 or lumvex.d2 in /home/ann/run; to make a run "
       "folder, copy the starter files: " +
           copy},
      {false, true,
       "lumvex: there is no lx.bat or lumvex.d1 in /home/ann/run (lumvex.d2 is there); to start "
       "this folder afresh from the starter files, replacing lumvex.d2: " +
           copy},
      {true, false,
       "lumvex: there is no lx.bat or lumvex.d2 in /home/ann/run (lumvex.d1 is there); to start "
       "this folder afresh from the starter files, replacing lumvex.d1: " +
           copy},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NoLauncherLine("/home/ann/run", c.file1, c.file2), c.line) << c.file1 << c.file2;
  }
}

}  // namespace
}  // namespace lumvex

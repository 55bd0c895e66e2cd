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

}  // namespace
}  // namespace lumvex

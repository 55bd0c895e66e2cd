// What a start from a shell's start-up file does with the quiet check's answer.
#include "app/shell_start.h"

#include <gtest/gtest.h>

#include "app/due_check.h"

namespace lumvex {
namespace {

using lxcmd::StartUpKind;

// A new run day runs the chain for both kinds, even inside a multiplexer, while nothing due and
// bad files run it for neither. Open items are the one answer where kind and multiplexer matter: a
// login runs them outside and not inside.
TEST(ShellStart, StartsTheChainOnANewRunDayAndOnOpenItemsOnlyAtALoginOutsideAMultiplexer) {
  const struct {
    StartUpKind kind;
    int due;
    bool inMultiplexer;
    bool runs;
  } cases[] = {
      {StartUpKind::kLogin, kDueNewRunDay, false, true},
      {StartUpKind::kLogin, kDueNewRunDay, true, true},
      {StartUpKind::kLogin, kDueOpenItems, false, true},
      {StartUpKind::kLogin, kDueOpenItems, true, false},
      {StartUpKind::kLogin, kDueNothing, false, false},
      {StartUpKind::kLogin, kDueBadFiles, false, false},
      {StartUpKind::kTab, kDueNewRunDay, false, true},
      {StartUpKind::kTab, kDueNewRunDay, true, true},
      {StartUpKind::kTab, kDueOpenItems, false, false},
      {StartUpKind::kTab, kDueNothing, false, false},
      {StartUpKind::kTab, kDueBadFiles, false, false},
  };
  // EXPECT_EQ lets the loop go on after a mismatch, so the message has to identify the row by
  // itself.
  for (const auto& c : cases) {
    EXPECT_EQ(StartUpRunsChain(c.kind, c.due, c.inMultiplexer), c.runs)
        << (c.kind == StartUpKind::kLogin ? "login" : "tab") << " due " << c.due
        << (c.inMultiplexer ? " in tmux" : "");
  }
}

TEST(ShellStart, TmuxOrScreenIsTheirVariableSetAndNotEmpty) {
  // Null is what getenv gives for an unset variable.
  EXPECT_FALSE(InTerminalMultiplexer(nullptr, nullptr));
  EXPECT_FALSE(InTerminalMultiplexer("", ""));
  // One variable is enough while the other is null, so each pointer needs its own null check
  // before its text is read.
  EXPECT_TRUE(InTerminalMultiplexer("/tmp/tmux-0/default,1,0", nullptr));
  EXPECT_TRUE(InTerminalMultiplexer(nullptr, "1.pts-0.host"));
}

}  // namespace
}  // namespace lumvex

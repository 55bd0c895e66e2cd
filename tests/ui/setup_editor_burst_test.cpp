// Tests of the setup editor's beeps for refused keys that come in one burst, as a paste brings
// them: one beep for the burst, keys accepted in its middle still applied, keys typed apart
// still beeping each.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <utility>
#include <vector>

#include "app/start_up.h"
#include "store/data_files.h"
#include "support/fake_platform.h"
#include "support/keys.h"
#include "ui/list_screens.h"
#include "ui/setup_editor.h"

namespace lumvex {
namespace {

using testing::FakePlatform;
using namespace testing::keys;

// A key and the virtual time at which it arrives.
struct TimedKey {
  double at;
  Key key;
};

std::vector<TimedKey> Burst(double at, const std::string& chars) {
  std::vector<TimedKey> keys;
  for (char c : chars) keys.push_back({at, c});
  return keys;
}

struct BurstCase {
  const char* what;
  std::vector<std::vector<TimedKey>> groups;  // put together in order
  size_t beeps;
  std::string hours;  // the hours text at Esc, as stored
  std::string name;   // item 1's name at Esc
  friend void PrintTo(const BurstCase& c, std::ostream* os) { *os << c.what; }
};

class EditorBurst : public ::testing::TestWithParam<BurstCase> {};

TEST_P(EditorBurst, RefusedKeysOfOneBurstBeepOnce) {
  const BurstCase& c = GetParam();
  FakePlatform fake;
  fake.maxElapsed = 3600;
  ProgramState state{fake, fake.runFolder};
  // Cut-off 07:30; item 1 has a command, so a name typed into it keeps it on Esc.
  state.record = RunRecord{"06-14-2024", 12219, 32400, 27000};
  state.table.items[0] = Item{"", "L", "N", "echo one"};
  double last = 0;
  for (const auto& group : c.groups) {
    for (const TimedKey& k : group) {
      fake.AddKey(k.key, k.at);
      last = std::max(last, k.at);
    }
  }
  fake.AddKey(kEsc, last + 10);
  DrawHeader(state);
  RunSetupEditor(state);

  EXPECT_EQ(fake.beeps.size(), c.beeps) << c.what;
  EXPECT_EQ(CutOffHoursText(state.record.cutOffTime), c.hours) << c.what;
  EXPECT_EQ(state.table.items[0].name, c.name) << c.what;
}

const std::string kPaste38 = "thirty-eight letters pasted into hours";
static_assert(sizeof("thirty-eight letters pasted into hours") - 1 == 38);

INSTANTIATE_TEST_SUITE_P(
    Cases, EditorBurst,
    ::testing::Values(
        // The hours "07" take no further character: a pasted text is refused key by key.
        BurstCase{"paste of 38 refused characters", {Burst(1, kPaste38)}, 1, "07", ""},
        // On item 1's name a double quote is refused, letters are taken.
        BurstCase{"accepted keys amid refused ones",
                  {{{1, kTab}, {1, kTab}}, Burst(2, "\"a\"\"b`c~")},
                  1,
                  "07",
                  "abc"},
        BurstCase{
            "refused keys typed apart", {Burst(1, "x"), Burst(2, "y"), Burst(3, "z")}, 3, "07", ""},
        BurstCase{"two pastes", {Burst(1, "abcdef"), Burst(5, "ghijkl")}, 2, "07", ""},
        // Backspace empties the hours; a paste then gives "2" and refuses the rest.
        BurstCase{"paste after an edit", {Burst(1, "\x08\x08"), Burst(2, "2x9y")}, 1, "02", ""}),
    [](const ::testing::TestParamInfo<BurstCase>& info) {
      std::string name;
      for (const char* p = info.param.what; *p; ++p) {
        if (std::isalnum(static_cast<unsigned char>(*p))) name.push_back(*p);
      }
      return name;
    });

TEST(EditorBurstEnd, APasteEndingInEscBeepsOnceAndSaves) {
  // Given a paste of refused keys with Esc at its end, the editor should beep once for them
  // and still finish and save.
  FakePlatform fake;
  fake.maxElapsed = 3600;
  ProgramState state{fake, fake.runFolder};
  state.record = RunRecord{"06-14-2024", 12219, 32400, 27000};
  state.table.items[0] = Item{"Backup", "L", "N", "echo one"};
  for (char ch : std::string("xyz")) fake.AddKey(ch, 1);
  fake.AddKey(kEsc, 1);
  DrawHeader(state);
  EXPECT_EQ(RunSetupEditor(state), Ending::kExitSequence);
  EXPECT_EQ(fake.beeps.size(), 1u);
  EXPECT_TRUE(fake.HasFile("lumvex.d1"));
  EXPECT_TRUE(fake.HasFile("lumvex.d2"));
}

}  // namespace
}  // namespace lumvex

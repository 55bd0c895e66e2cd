// The trust rule on Windows by its facts: who owns the file or folder, whether it has an access
// list, and which accounts the list lets change it.
#include "platform/windows/security_rule.h"

#include <gtest/gtest.h>

#include <string>

#include "windows/scratch_folder.h"

namespace lumvex::windows {
namespace {

const AccountName kUser{Account::kUser, ""};
const AccountName kSystem{Account::kSystem, ""};
const AccountName kEveryone{Account::kEveryone, "\\Everyone"};
const AccountName kBob{Account::kOther, "HOST\\bob"};
const AccountName kStaff{Account::kOther, "HOST\\staff"};

TEST(SecurityRule, OnlyTheUsersOrTheSystemsOwnAndChangedByNoOtherAccountAreTrusted) {
  // Given each owner and access list, we should get the fault and the account it names.
  struct Case {
    const char* what;
    SecurityFacts facts;
    OwnerFault fault;
    const char* whom;
  } cases[] = {
      {"the user's, only the user writes", {kUser, true, {}}, OwnerFault::kTrusted, ""},
      {"SYSTEM's or the Administrators'", {kSystem, true, {}}, OwnerFault::kTrusted, ""},
      {"another user's", {kBob, true, {}}, OwnerFault::kOtherOwner, "HOST\\bob"},
      {"an owner that stands for everyone",
       {kEveryone, true, {}},
       OwnerFault::kOtherOwner,
       "\\Everyone"},
      {"another user's, even with no writer",
       {kBob, true, {}},
       OwnerFault::kOtherOwner,
       "HOST\\bob"},
      {"no access list at all", {kUser, false, {}}, OwnerFault::kWorldWritable, ""},
      {"writable by Everyone", {kUser, true, {kEveryone}}, OwnerFault::kWorldWritable, ""},
      {"writable by one other account",
       {kUser, true, {kBob}},
       OwnerFault::kWritableByOther,
       "HOST\\bob"},
      {"the first other account named",
       {kSystem, true, {kStaff, kBob}},
       OwnerFault::kWritableByOther,
       "HOST\\staff"},
      {"everyone weighs before one account",
       {kUser, true, {kBob, kEveryone}},
       OwnerFault::kWorldWritable,
       ""},
      {"another owner weighs before the list",
       {kBob, false, {kEveryone}},
       OwnerFault::kOtherOwner,
       "HOST\\bob"},
  };
  for (const Case& c : cases) {
    std::string whom = "left over";
    EXPECT_EQ(JudgeSecurity(c.facts, whom), c.fault) << c.what;
    EXPECT_EQ(whom, c.whom) << c.what;
  }
}

TEST(WindowsOwnerCheck, TheUsersOwnFolderAndFilesAreTrustedAndAnythingElseIsLeftToItsRead) {
  // Given a folder this test made with a data file in it, a folder in the second one's place and
  // a name that is missing, we should find nothing to distrust: the look-ups see this user's
  // own, and what is no file is left to the step that reads it. Wine's refusals of another
  // owner and of a write right for everyone are run end to end (console_e2e.sh).
  lumvex::testing::ScratchFolder dir;
  dir.Put("lumvex.d1", "x");
  dir.MakeFolder("lumvex.d2");
  const std::optional<Distrust> found =
      CheckRunFolder(dir.path(), {"lumvex.d1", "lumvex.d2", "lx.bat"});
  EXPECT_FALSE(found.has_value()) << (found ? DistrustText(*found) : "");
  const std::optional<Distrust> taken = CheckTakenFile(dir / "lumvex.d1");
  EXPECT_FALSE(taken.has_value()) << (taken ? DistrustText(*taken) : "");
}

}  // namespace
}  // namespace lumvex::windows

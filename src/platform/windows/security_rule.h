// The trust rule on Windows, apart from its look-ups: a run folder or file is trusted when its
// owner is the user who runs the program (or SYSTEM or the Administrators group, which own what
// the system and an elevated user make) and its access list gives the right to change it to
// no other account.
#pragma once

#include <string>
#include <vector>

#include "platform/owner_check.h"

namespace lumvex::windows {

// Who an account is to the rule.
enum class Account {
  kUser,      // the user who runs the program
  kSystem,    // SYSTEM, the Administrators group, the owner itself (OWNER RIGHTS)
  kEveryone,  // an account that stands for every user (Everyone, Users, Authenticated Users...)
  kOther,     // any other user or group
};

struct AccountName {
  Account who = Account::kOther;
  std::string name;  // as the refusal shows it
};

// What the rule weighs of one file or folder: its owner, whether it has an access list at all
// (none lets everyone in), and each account the list lets write, append, change its access list
// or owner, or add and remove the files of a folder.
struct SecurityFacts {
  AccountName owner;
  bool hasAccessList = true;
  std::vector<AccountName> writers;
};

// The first fault of `facts` and the account it is about; kTrusted for none.
OwnerFault JudgeSecurity(const SecurityFacts& facts, std::string& whom);

}  // namespace lumvex::windows

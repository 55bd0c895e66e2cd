// The rule by which a run folder and its files are trusted, apart from how each system looks
// up a file's owner and mode.
#include "platform/owner_check.h"

#include <algorithm>

namespace lumvex {

// Weighs ownership facts already gathered by the caller and puts a resulting fault into words. The
// tests run owner, world bit, group bit, and the first that matches decides: a root-owned file of
// mode 0666 gives kWorldWritable even if its group is private.
OwnerFault JudgeOwnership(const Ownership& file, UserId user) {
  if (file.owner != user && file.owner != 0) return OwnerFault::kOtherOwner;
  if ((file.mode & kOtherWriteBit) != 0) return OwnerFault::kWorldWritable;
  if ((file.mode & kGroupWriteBit) != 0 && !file.ownersPrivateGroup)
    return OwnerFault::kGroupWritable;
  return OwnerFault::kTrusted;
}

bool IsPrivateGroup(std::string_view ownerName, GroupId ownerPrimaryGroup, GroupId group,
                    std::string_view groupName, const std::vector<std::string>& members) {
  // Without the empty check, an owner and a group that both lack a name would compare as equal.
  if (ownerName.empty() || group != ownerPrimaryGroup || groupName != ownerName) return false;
  // An empty member list passes, as all_of holds for an empty range; one name other than the
  // owner's fails.
  return std::all_of(members.begin(), members.end(),
                     [&](const std::string& member) { return member == ownerName; });
}

std::string DistrustText(const Distrust& distrust) {
  std::string text = distrust.what;
  switch (distrust.fault) {
    case OwnerFault::kTrusted:
      return text + " can be trusted";
    case OwnerFault::kOtherOwner:
      text += " belongs to another user (" + distrust.whom + ")";
      break;
    case OwnerFault::kGroupWritable:
      text += " is writable by its group (" + distrust.whom + ")";
      break;
    // The one fault whose text leaves out `whom`, since it concerns no single user or group.
    case OwnerFault::kWorldWritable:
      text += " is writable by every user";
      break;
    case OwnerFault::kWritableByOther:
      text += " is writable by another account (" + distrust.whom + ")";
      break;
  }
  return text;
}

}  // namespace lumvex

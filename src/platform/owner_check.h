// Whether a run folder and the files taken from it can be trusted, as ssh trusts ~/.ssh and
// cron a crontab: owned by the user who runs the program (or root) and writable by no one else.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumvex {

// A user or group as the system numbers them (uid_t and gid_t on POSIX).
using UserId = std::uint32_t;
using GroupId = std::uint32_t;
// The write bits of a POSIX mode that the rule weighs.
inline constexpr unsigned kGroupWriteBit = 0020;
inline constexpr unsigned kOtherWriteBit = 0002;

// What makes a file or folder untrusted; kTrusted for nothing. kWritableByOther is a write
// right given to one other account by name, as a Windows access list can give it.
enum class OwnerFault { kTrusted, kOtherOwner, kGroupWritable, kWorldWritable, kWritableByOther };

// The facts of one file or folder that the rule weighs.
struct Ownership {
  UserId owner = 0;
  unsigned mode = 0;
  // The file's group is its owner's private group (see IsPrivateGroup): its write bit lets
  // nobody else in.
  bool ownersPrivateGroup = false;
};

// The rule: owned by `user` or by root, never writable by every user, and writable by its
// group only when that group is the owner's private group.
OwnerFault JudgeOwnership(const Ownership& file, UserId user);

// A user's private group, the one a system with user private groups makes for every account
// and to which it gives the umask 002: the owner's primary group, of the owner's own name, that
// lists no member but the owner.
bool IsPrivateGroup(std::string_view ownerName, GroupId ownerPrimaryGroup, GroupId group,
                    std::string_view groupName, const std::vector<std::string>& members);

// One thing that is not to be trusted: how the refusal names it, its fault, and the user or
// group the fault is about.
struct Distrust {
  std::string what;
  OwnerFault fault = OwnerFault::kTrusted;
  std::string whom;
};

// "WHAT belongs to another user (WHOM)", "WHAT is writable by its group (WHOM)", "WHAT is
// writable by every user" or "WHAT is writable by another account (WHOM)": the fault in words,
// for the refusal's line.
std::string DistrustText(const Distrust& distrust);

// The look-ups below are each system's own (owner_check_posix.cpp on POSIX,
// windows/owner_check_windows.cpp on Windows).

// Checks `folder` itself and then each of `names` in it that is there; a name that is a
// symbolic link is checked at every file it leads to and at the folders they stand in. A name
// that is missing, or is no regular file, is left to the step that reads it (which refuses
// anything but a regular file). The first fault found, if any.
std::optional<Distrust> CheckRunFolder(const std::string& folder,
                                       const std::vector<std::string>& names);

// Checks the file at `path` (in any folder) and the folder it stands in, following symbolic
// links as CheckRunFolder does; a missing file is no fault.
std::optional<Distrust> CheckTakenFile(const std::string& path);

}  // namespace lumvex

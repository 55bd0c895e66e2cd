// The look-ups of who owns a run folder and its files, and who may write them, on POSIX.
#include <grp.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <utility>

#include "platform/files.h"
#include "platform/owner_check.h"

namespace lumvex {
namespace {

// The folder as the refusal names it: its full path where it can be had.
std::string FolderName(const std::string& folder) {
  std::unique_ptr<char, decltype(&::free)> real(::realpath(folder.c_str(), nullptr), &::free);
  return real ? std::string(real.get()) : folder;
}

std::string UserName(uid_t uid) {
  const passwd* user = ::getpwuid(uid);
  return user != nullptr ? std::string(user->pw_name) : "uid " + std::to_string(uid);
}

std::string GroupName(gid_t gid) {
  const group* entry = ::getgrgid(gid);
  return entry != nullptr ? std::string(entry->gr_name) : "gid " + std::to_string(gid);
}

// Asked only of a file whose group can write it: the user and group databases are looked up
// then and never on the common path, where every login's quiet check passes by.
bool IsOwnersPrivateGroup(uid_t owner, gid_t gid) {
  const passwd* user = ::getpwuid(owner);
  if (user == nullptr) return false;
  const std::string ownerName = user->pw_name;
  const gid_t primary = user->pw_gid;
  const group* entry = ::getgrgid(gid);
  if (entry == nullptr) return false;
  std::vector<std::string> members;
  for (char* const* member = entry->gr_mem; member != nullptr && *member != nullptr; ++member) {
    members.emplace_back(*member);
  }
  return IsPrivateGroup(ownerName, primary, gid, entry->gr_name, members);
}

std::optional<Distrust> Judge(const struct stat& st, const std::string& what) {
  const uid_t user = ::geteuid();
  Ownership facts{st.st_uid, st.st_mode, false};
  const bool ownerTrusted = st.st_uid == user || st.st_uid == 0;
  if (ownerTrusted && (st.st_mode & S_IWGRP) != 0 && (st.st_mode & S_IWOTH) == 0) {
    facts.ownersPrivateGroup = IsOwnersPrivateGroup(st.st_uid, st.st_gid);
  }
  const OwnerFault fault = JudgeOwnership(facts, user);
  switch (fault) {
    case OwnerFault::kTrusted:
      return std::nullopt;
    case OwnerFault::kOtherOwner:
      return Distrust{what, fault, UserName(st.st_uid)};
    case OwnerFault::kGroupWritable:
      return Distrust{what, fault, GroupName(st.st_gid)};
    case OwnerFault::kWorldWritable:
    case OwnerFault::kWritableByOther:  // a mode has no write bit for one other user
      break;
  }
  return Distrust{what, fault, ""};
}

std::optional<Distrust> JudgeFolder(const std::string& folder, const std::string& what) {
  struct stat st {};
  if (::stat(folder.c_str(), &st) != 0) return std::nullopt;  // the step that uses it says why
  return Judge(st, what);
}

// Checks the file `path` names (`name` in messages), following symbolic links: every folder a
// hop leads into is checked, and the folder of `path` itself too when `checkFolder`.
std::optional<Distrust> CheckFollowing(std::string path, const std::string& name,
                                       bool checkFolder) {
  for (int hop = 0; hop < kMaxLinkHops; ++hop) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return std::nullopt;  // missing: left to its read
    const std::string shown = hop == 0 ? name : path + " (where " + name + " leads)";
    if (hop > 0 || checkFolder) {
      const std::string folder = FolderOf(path);
      if (auto fault = JudgeFolder(folder, "the folder " + FolderName(folder) + " of " + shown)) {
        return fault;
      }
    }
    // A FIFO, a device or a folder in a file's place is no file to run or read: the step that
    // reads it refuses it with its own reason.
    if (!S_ISLNK(st.st_mode)) return S_ISREG(st.st_mode) ? Judge(st, shown) : std::nullopt;
    std::optional<std::string> next = LinkDestination(path);
    if (!next) return std::nullopt;
    path = std::move(*next);
  }
  return std::nullopt;  // a loop of links, which the read reports
}

}  // namespace

std::optional<Distrust> CheckRunFolder(const std::string& folder,
                                       const std::vector<std::string>& names) {
  if (auto fault = JudgeFolder(folder, "the run folder " + FolderName(folder))) return fault;
  for (const std::string& name : names) {
    const std::string path = folder == "." ? name : folder + "/" + name;
    if (auto fault = CheckFollowing(path, name, false)) return fault;
  }
  return std::nullopt;
}

std::optional<Distrust> CheckTakenFile(const std::string& path) {
  return CheckFollowing(path, path, true);
}

}  // namespace lumvex

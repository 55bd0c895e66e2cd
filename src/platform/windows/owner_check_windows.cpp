// The look-ups of who owns a run folder and its files, and who may change them, on Windows: the
// owner and the access list of each, through GetNamedSecurityInfoW.
#include <aclapi.h>
#include <sddl.h>

#include <memory>

#include "platform/owner_check.h"
#include "platform/windows/accounts.h"
#include "platform/windows/file_steps.h"
#include "platform/windows/security_rule.h"
#include "platform/windows/win32.h"

namespace lumvex::windows {

OwnerFault JudgeSecurity(const SecurityFacts& facts, std::string& whom) {
  whom.clear();
  if (facts.owner.who != Account::kUser && facts.owner.who != Account::kSystem) {
    whom = facts.owner.name;
    return OwnerFault::kOtherOwner;
  }
  if (!facts.hasAccessList) return OwnerFault::kWorldWritable;
  for (const AccountName& writer : facts.writers) {
    if (writer.who == Account::kEveryone) return OwnerFault::kWorldWritable;
  }
  for (const AccountName& writer : facts.writers) {
    if (writer.who == Account::kOther) {
      whom = writer.name;
      return OwnerFault::kWritableByOther;
    }
  }
  return OwnerFault::kTrusted;
}

namespace {

// The rights that let an account change a file, or the files a folder holds. FILE_WRITE_DATA
// and FILE_APPEND_DATA are FILE_ADD_FILE and FILE_ADD_SUBDIRECTORY on a folder.
constexpr ACCESS_MASK kChangeRights = FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_DELETE_CHILD |
                                      WRITE_DAC | WRITE_OWNER | GENERIC_WRITE | GENERIC_ALL;

struct LocalFreer {
  void operator()(void* p) const { ::LocalFree(p); }
};

// The SID of the user this process runs as; empty when it cannot be had.
const std::vector<unsigned char>& UserSid() {
  static const std::vector<unsigned char> sid = [] {
    std::vector<unsigned char> copy;
    HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return copy;
    DWORD size = 0;
    ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<unsigned char> buffer(size);
    if (size != 0 && ::GetTokenInformation(token, TokenUser, buffer.data(), size, &size)) {
      PSID user = reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid;
      const DWORD length = ::GetLengthSid(user);
      copy.resize(length);
      ::CopySid(length, copy.data(), user);
    }
    ::CloseHandle(token);
    return copy;
  }();
  return sid;
}

std::string NameOf(PSID sid) {
  wchar_t name[256];
  wchar_t domain[256];
  DWORD nameSize = 256;
  DWORD domainSize = 256;
  SID_NAME_USE use{};
  if (::LookupAccountSidW(nullptr, sid, name, &nameSize, domain, &domainSize, &use)) {
    const std::string account = Narrow(name);
    return domainSize == 0 ? account : Narrow(domain) + "\\" + account;
  }
  wchar_t* text = nullptr;
  if (!::ConvertSidToStringSidW(sid, &text)) return "an unknown account";
  const std::unique_ptr<wchar_t, LocalFreer> owned(text);
  return Narrow(text);
}

AccountName AccountOf(PSID sid) {
  const std::vector<unsigned char>& user = UserSid();
  if (!user.empty() && ::EqualSid(sid, const_cast<unsigned char*>(user.data()))) {
    return {Account::kUser, ""};
  }
  for (const WELL_KNOWN_SID_TYPE system :
       {WinLocalSystemSid, WinBuiltinAdministratorsSid, WinCreatorOwnerRightsSid}) {
    if (::IsWellKnownSid(sid, system)) return {Account::kSystem, ""};
  }
  for (const WELL_KNOWN_SID_TYPE everyone :
       {WinWorldSid, WinAuthenticatedUserSid, WinBuiltinUsersSid, WinInteractiveSid,
        WinBuiltinGuestsSid, WinAnonymousSid, WinNetworkSid}) {
    if (::IsWellKnownSid(sid, everyone)) return {Account::kEveryone, NameOf(sid)};
  }
  return {Account::kOther, NameOf(sid)};
}

// The facts of what `path` leads to; false when its security cannot be read (a missing file,
// which the step that reads it reports).
bool ReadFacts(const std::string& path, SecurityFacts& facts) {
  PSID owner = nullptr;
  PACL list = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  std::wstring wide = Wide(path);
  if (::GetNamedSecurityInfoW(wide.data(), SE_FILE_OBJECT,
                              OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner,
                              nullptr, &list, nullptr, &descriptor) != ERROR_SUCCESS) {
    return false;
  }
  const std::unique_ptr<void, LocalFreer> held(descriptor);
  facts = SecurityFacts{};
  facts.owner = owner != nullptr ? AccountOf(owner) : AccountName{Account::kOther, "nobody"};
  facts.hasAccessList = list != nullptr;
  for (DWORD i = 0; list != nullptr && i < list->AceCount; ++i) {
    ACE_HEADER* header = nullptr;
    if (!::GetAce(list, i, reinterpret_cast<void**>(&header))) continue;
    // An entry only for what is made inside later says nothing of this file or folder.
    if (header->AceType != ACCESS_ALLOWED_ACE_TYPE || (header->AceFlags & INHERIT_ONLY_ACE)) {
      continue;
    }
    const auto* allowed = reinterpret_cast<ACCESS_ALLOWED_ACE*>(header);
    if ((allowed->Mask & kChangeRights) == 0) continue;
    PSID sid = const_cast<DWORD*>(&allowed->SidStart);
    const AccountName writer = AccountOf(sid);
    if (writer.who == Account::kEveryone || writer.who == Account::kOther) {
      facts.writers.push_back(writer);
    }
  }
  return true;
}

std::optional<Distrust> Judge(const std::string& path, const std::string& what) {
  SecurityFacts facts;
  if (!ReadFacts(path, facts)) return std::nullopt;
  std::string whom;
  const OwnerFault fault = JudgeSecurity(facts, whom);
  if (fault == OwnerFault::kTrusted) return std::nullopt;
  return Distrust{what, fault, whom};
}

std::string FolderOf(const std::string& path) {
  const auto slash = path.find_last_of("/\\");
  return slash == std::string::npos ? "." : slash == 0 ? path.substr(0, 1) : path.substr(0, slash);
}

// Where a link in a file's place leads, as the system resolves it; empty when it is no link or
// leads nowhere.
std::string LinkTargetOf(const std::string& path) {
  const DWORD attributes = ::GetFileAttributesW(Wide(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    return "";
  }
  HANDLE file =
      ::CreateFileW(Wide(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return "";
  wchar_t target[MAX_PATH * 2];
  const DWORD n = ::GetFinalPathNameByHandleW(file, target, MAX_PATH * 2, FILE_NAME_NORMALIZED);
  ::CloseHandle(file);
  if (n == 0 || n >= MAX_PATH * 2) return "";
  return Narrow(std::wstring(target, n));
}

// The file `path` names (`name` in messages) and, for a link, the file it leads to and that
// file's folder; the folder of `path` too when `checkFolder`.
std::optional<Distrust> CheckFile(const std::string& path, const std::string& name,
                                  bool checkFolder) {
  if (checkFolder) {
    const std::string folder = FolderOf(path);
    if (auto fault = Judge(folder, "the folder " + FullPath(folder) + " of " + name)) return fault;
  }
  // A folder or device in a file's place is no file to read: the read refuses it itself.
  if (!IsRegularFile(path) && LinkTargetOf(path).empty()) return std::nullopt;
  if (const std::string target = LinkTargetOf(path); !target.empty()) {
    const std::string shown = target + " (where " + name + " leads)";
    const std::string folder = FolderOf(target);
    if (auto fault = Judge(folder, "the folder " + folder + " of " + shown)) return fault;
    return Judge(target, shown);
  }
  return Judge(path, name);
}

}  // namespace

bool OwnerIsTrusted(PSID owner) {
  const Account who = AccountOf(owner).who;
  return who == Account::kUser || who == Account::kSystem;
}

}  // namespace lumvex::windows

namespace lumvex {

std::optional<Distrust> CheckRunFolder(const std::string& folder,
                                       const std::vector<std::string>& names) {
  if (auto fault = windows::Judge(folder, "the run folder " + windows::FullPath(folder))) {
    return fault;
  }
  for (const std::string& name : names) {
    const std::string path = folder == "." ? name : folder + "/" + name;
    if (auto fault = windows::CheckFile(path, name, false)) return fault;
  }
  return std::nullopt;
}

std::optional<Distrust> CheckTakenFile(const std::string& path) {
  return windows::CheckFile(path, path, true);
}

}  // namespace lumvex

// The file steps on Windows, for the run folder's saves that the store builds over them: each a
// Win32 call or two on a path, with the errno value whose words say why it failed, so that the
// messages read as the POSIX build's do.
#include <aclapi.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "platform/file_steps.h"
#include "platform/files.h"
#include "platform/windows/accounts.h"
#include "platform/windows/file_steps.h"
#include "platform/windows/win32.h"

namespace lumvex {
namespace {

using windows::ErrnoOf;
using windows::Handle;
using windows::Wide;

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// An owner the rule trusts (the user, SYSTEM, the Administrators) is the number 0, as root's
// is on POSIX; any other owner is the last number of its SID (its relative id), which is what a
// message can show of it.
constexpr UserId kTrustedOwner = 0;

// Opens what stands at `path` itself, a link as the link, for a look at it.
HANDLE OpenToLook(const std::string& path) {
  return ::CreateFileW(Wide(path).c_str(), READ_CONTROL | FILE_READ_ATTRIBUTES, kShareAll, nullptr,
                       OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS,
                       nullptr);
}

UserId OwnerNumber(HANDLE file) {
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (::GetSecurityInfo(file, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr,
                        nullptr, &descriptor) != ERROR_SUCCESS) {
    return ~UserId{0};
  }
  UserId number = ~UserId{0};
  if (owner != nullptr && windows::OwnerIsTrusted(owner)) {
    number = kTrustedOwner;
  } else if (owner != nullptr && *::GetSidSubAuthorityCount(owner) > 0) {
    number = *::GetSidSubAuthority(owner, *::GetSidSubAuthorityCount(owner) - 1u);
    if (number == kTrustedOwner) number = ~UserId{0};
  }
  ::LocalFree(descriptor);
  return number;
}

int LookAt(HANDLE file, FileFacts& facts) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(file, &info)) return ErrnoOf(::GetLastError());
  if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
    facts.kind = FileKind::kLink;
  } else if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
    facts.kind = FileKind::kFolder;
  } else if (::GetFileType(file) != FILE_TYPE_DISK) {
    facts.kind = FileKind::kOther;
  } else {
    facts.kind = FileKind::kRegular;
  }
  facts.size = static_cast<std::uint64_t>(info.nFileSizeHigh) << 32 | info.nFileSizeLow;
  facts.links = info.nNumberOfLinks;
  facts.owner = OwnerNumber(file);
  return 0;
}

class WindowsFileSteps final : public FileSteps {
 public:
  FileError ReadBounded(const std::string& path, std::string& bytes, int& error) override {
    const DWORD failure = windows::ReadBounded(path, bytes);
    error = ErrnoOf(failure);
    return windows::FileErrorOf(failure);
  }

  bool ReadOwnFile(const std::string& path, const std::string& folder,
                   std::string& bytes) override {
    bytes.clear();
    FileFacts facts;
    if (Look(path, facts) != 0 || facts.kind != FileKind::kRegular || facts.links != 1 ||
        !OwnerTrusted(facts.owner, folder) || facts.size > kMaxFolderFileBytes) {
      return false;
    }
    return windows::ReadBounded(path, bytes) == ERROR_SUCCESS;
  }

  int Look(const std::string& path, FileFacts& facts) override {
    facts = {};
    Handle file(OpenToLook(path));
    if (!file.ok()) {
      const DWORD failure = ::GetLastError();
      return failure == ERROR_FILE_NOT_FOUND || failure == ERROR_PATH_NOT_FOUND ? 0
                                                                                : ErrnoOf(failure);
    }
    return LookAt(file.get(), facts);
  }

  bool OwnerTrusted(UserId owner, const std::string&) override { return owner == kTrustedOwner; }

  // The temporary takes the access list its folder gives new files, as the file it replaces
  // had it: a folder that passes the trust check gives no other account a right to change it.
  int WriteTemporary(const std::string& temporary, const std::string&,
                     std::string_view bytes) override {
    return ErrnoOf(windows::WriteFlushed(temporary, bytes));
  }

  int RenameOver(const std::string& from, const std::string& to) override {
    return ErrnoOf(windows::MoveReplacing(from, to));
  }

  NoReplace RenameNoReplace(const std::string& from, const std::string& to, int& error) override {
    if (::MoveFileExW(Wide(from).c_str(), Wide(to).c_str(), MOVEFILE_WRITE_THROUGH)) {
      return NoReplace::kDone;
    }
    const DWORD failure = ::GetLastError();
    error = ErrnoOf(failure);
    if (failure == ERROR_ALREADY_EXISTS || failure == ERROR_FILE_EXISTS) {
      error = EEXIST;
      return NoReplace::kTaken;
    }
    return NoReplace::kFailed;
  }

  int Remove(const std::string& path) override {
    if (::DeleteFileW(Wide(path).c_str())) return 0;
    return ErrnoOf(::GetLastError());
  }

  // Every move is written through (MOVEFILE_WRITE_THROUGH) and every file flushed before it
  // moves: the folder has nothing left to make durable.
  int SyncFolder(const std::string&) override { return 0; }

  std::string LinkTarget(const std::string& path) override {
    const DWORD attributes = ::GetFileAttributesW(Wide(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
      return path;
    }
    Handle file(::CreateFileW(Wide(path).c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!file.ok()) return path;
    std::wstring target(MAX_PATH * 2, L'\0');
    const DWORD n = ::GetFinalPathNameByHandleW(file.get(), target.data(),
                                                static_cast<DWORD>(target.size()), 0);
    if (n == 0 || n >= target.size()) return path;
    target.resize(n);
    // The final path comes in its long form, which the other steps need not take.
    if (target.starts_with(L"\\\\?\\")) target.erase(0, 4);
    return windows::Narrow(target);
  }

  int AppendNoWait(const std::string& path, std::string_view bytes) override {
    return ErrnoOf(windows::AppendToRegularFile(path, bytes, true));
  }

  std::optional<Distrust> CheckRunFolder(const std::string& folder,
                                         const std::vector<std::string>& names) override {
    return lumvex::CheckRunFolder(folder, names);
  }

  // A read-only folder shows itself at the save's first step, in its own words.
  int FolderWriteError(const std::string&) override { return 0; }

  std::string AbsoluteName(const std::string& folder) override { return windows::FullPath(folder); }

  FileError Meaning(int error) override { return FileErrorFromErrno(error); }
  std::string Words(int error) override { return std::strerror(error); }
};

}  // namespace

FileSteps& SystemFileSteps() {
  static WindowsFileSteps steps;
  return steps;
}

FileError ReadWholeFile(const std::string& path, std::string& bytes) {
  const DWORD failure = windows::ReadBounded(path, bytes);
  errno = ErrnoOf(failure);
  return windows::FileErrorOf(failure);
}

}  // namespace lumvex

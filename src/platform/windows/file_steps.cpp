// The Windows platform's file steps on the Win32 file API.
#include "platform/windows/file_steps.h"

#include <cerrno>

#include "platform/files.h"

namespace lumvex::windows {
namespace {

// How long a move waits in all for another program to let go of its target.
constexpr int kMoveTries = 40;
// Slept before each try but the first, so 40 tries sleep at most 39 * 25 = 975 ms.
constexpr DWORD kMoveRetryMs = 25;

// Lets other programs read, write, rename or delete the file while it is open here, and lets the
// open succeed beside handles that already have such access.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// WriteFile may take fewer bytes than asked, so the loop advances by what was written, at most 1
// MiB a call: 2.5 MiB needs at least three calls. A write of 0 bytes counts as a failure, since
// the loop would otherwise never end. Empty input succeeds without a call.
bool WriteAll(HANDLE h, std::string_view bytes) {
  while (!bytes.empty()) {
    DWORD written = 0;
    const DWORD chunk = bytes.size() > 1u << 20 ? 1u << 20 : static_cast<DWORD>(bytes.size());
    if (!::WriteFile(h, bytes.data(), chunk, &written, nullptr) || written == 0) return false;
    bytes.remove_prefix(written);
  }
  return true;
}

DWORD Attributes(const std::string& path) {
  return ::GetFileAttributesW(Wide(path).c_str());
}

}  // namespace

// Takes the bytes in the ANSI code page. The first call only counts the wide units and the second
// fills a string of that size; as the length is passed, no terminator is counted. An empty path
// returns early because the conversion rejects a length of 0.
std::wstring Wide(const std::string& path) {
  if (path.empty()) return {};
  const int n =
      ::MultiByteToWideChar(CP_ACP, 0, path.data(), static_cast<int>(path.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(n), L'\0');
  ::MultiByteToWideChar(CP_ACP, 0, path.data(), static_cast<int>(path.size()), wide.data(), n);
  return wide;
}

std::string Narrow(const std::wstring& path) {
  if (path.empty()) return {};
  const int n = ::WideCharToMultiByte(CP_ACP, 0, path.data(), static_cast<int>(path.size()),
                                      nullptr, 0, nullptr, nullptr);
  std::string narrow(static_cast<size_t>(n), '\0');
  ::WideCharToMultiByte(CP_ACP, 0, path.data(), static_cast<int>(path.size()), narrow.data(), n,
                        nullptr, nullptr);
  return narrow;
}

DWORD ReadBounded(const std::string& path, std::string& bytes, size_t bound) {
  bytes.clear();
  const DWORD attributes = Attributes(path);
  // Asked before the open, because CreateFileW refuses a folder opened without backup semantics as
  // access denied, which would hide the real reason.
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    return ERROR_DIRECTORY;
  }
  Handle file(::CreateFileW(Wide(path).c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.ok()) return ::GetLastError();
  if (::GetFileType(file.get()) != FILE_TYPE_DISK) return ERROR_BAD_FILE_TYPE;
  LARGE_INTEGER size{};
  // A failed size query does not end the read: the loop below still enforces the bound, as it does
  // for a file that grows after this check.
  if (::GetFileSizeEx(file.get(), &size) &&
      static_cast<unsigned long long>(size.QuadPart) > bound) {
    return ERROR_FILE_TOO_LARGE;
  }
  // One byte past the bound tells a file at the bound from a longer one.
  std::string text(bound + 1, '\0');
  size_t used = 0;
  while (used < text.size()) {
    DWORD got = 0;
    if (!::ReadFile(file.get(), text.data() + used, static_cast<DWORD>(text.size() - used), &got,
                    nullptr)) {
      return ::GetLastError();
    }
    if (got == 0) break;
    used += got;
  }
  if (used > bound) return ERROR_FILE_TOO_LARGE;
  text.resize(used);
  // Set only here, so a failure at any earlier step leaves `bytes` empty.
  bytes = std::move(text);
  return ERROR_SUCCESS;
}

DWORD WriteFlushed(const std::string& path, std::string_view bytes) {
  // The result of the removal is not checked: if something still stands at the path, CREATE_NEW
  // fails and its error is returned.
  if (Attributes(path) != INVALID_FILE_ATTRIBUTES) ::DeleteFileW(Wide(path).c_str());
  Handle file(::CreateFileW(Wide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.ok()) return ::GetLastError();
  DWORD error = ERROR_SUCCESS;
  if (!WriteAll(file.get(), bytes) || !::FlushFileBuffers(file.get())) error = ::GetLastError();
  // Closed before the delete below, which would fail while this unshared handle is open. A write
  // or flush error is kept over a close error.
  if (!file.Close() && error == ERROR_SUCCESS) error = ::GetLastError();
  if (error != ERROR_SUCCESS) ::DeleteFileW(Wide(path).c_str());
  return error;
}

DWORD MoveReplacing(const std::string& from, const std::string& to) {
  const std::wstring source = Wide(from);
  const std::wstring target = Wide(to);
  DWORD error = ERROR_SUCCESS;
  for (int attempt = 0; attempt < kMoveTries; ++attempt) {
    if (attempt > 0) ::Sleep(kMoveRetryMs);
    if (::MoveFileExW(source.c_str(), target.c_str(),
                      MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      return ERROR_SUCCESS;
    }
    error = ::GetLastError();
    // A target held open by another program gives one of these two errors, so only they are tried
    // again; any other is returned at once.
    if (error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION) break;
  }
  return error;
}

bool Exists(const std::string& path) {
  return Attributes(path) != INVALID_FILE_ATTRIBUTES;
}

bool IsRegularFile(const std::string& path) {
  const DWORD attributes = Attributes(path);
  return attributes != INVALID_FILE_ATTRIBUTES &&
         !(attributes &
           (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE));
}

DWORD AppendToRegularFile(const std::string& path, std::string_view bytes, bool create) {
  // A link is opened as itself, never followed.
  Handle file(::CreateFileW(Wide(path).c_str(), FILE_APPEND_DATA, kShareAll, nullptr,
                            create ? OPEN_ALWAYS : OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!file.ok()) return ::GetLastError();
  BY_HANDLE_FILE_INFORMATION info{};
  // Asked of the open handle rather than the path, so the file checked is the file written even if
  // the path is replaced meanwhile.
  if (::GetFileType(file.get()) != FILE_TYPE_DISK ||
      !::GetFileInformationByHandle(file.get(), &info) ||
      (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))) {
    return ERROR_BAD_FILE_TYPE;
  }
  // The handle has append access without FILE_WRITE_DATA, so each write lands at the current end
  // of the file, even when other programs append too.
  return WriteAll(file.get(), bytes) ? ERROR_SUCCESS : ::GetLastError();
}

FileError FileErrorOf(DWORD error) {
  if (error == ERROR_SUCCESS) return FileError::kOk;
  // A file over the bound is a damaged one, refused unread as POSIX refuses it.
  if (error == ERROR_FILE_TOO_LARGE) return FileError::kPathFileAccessError;
  return FileErrorFromErrno(ErrnoOf(error));
}

int ErrnoOf(DWORD error) {
  switch (error) {
    case ERROR_SUCCESS:
      return 0;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
      return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return EACCES;
    case ERROR_WRITE_PROTECT:
      return EROFS;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_FILE_TOO_LARGE:
      return EFBIG;
    case ERROR_DIRECTORY:
      return EISDIR;
    case ERROR_BAD_FILE_TYPE:
      return EINVAL;
    case ERROR_INVALID_NAME:
    case ERROR_FILENAME_EXCED_RANGE:
      return ENAMETOOLONG;
    default:
      return EIO;
  }
}

std::string FullPath(const std::string& path) {
  const std::wstring wide = Wide(path);
  const DWORD size = ::GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (size == 0) return path;
  std::wstring full(size, L'\0');
  const DWORD used = ::GetFullPathNameW(wide.c_str(), size, full.data(), nullptr);
  // The first call's size includes the terminator, while a successful second call returns the
  // length without it. A value of `size` or more means the path grew between the calls, so the
  // input is returned unchanged.
  if (used == 0 || used >= size) return path;
  full.resize(used);
  return Narrow(full);
}

}  // namespace lumvex::windows

namespace lumvex {

// The shared existence test, on Windows paths.
bool Exists(const std::string& path) {
  return windows::Exists(path);
}

}  // namespace lumvex

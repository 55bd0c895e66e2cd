// The current folder's absolute path on Windows, the one look-up of platform/file_lookup.h
// that lumvex.exe makes (the lines that name the folder a start runs in).
#include <cerrno>

#include "platform/file_lookup.h"
#include "platform/windows/file_steps.h"
#include "platform/windows/win32.h"

namespace lumvex {

std::optional<std::string> CurrentFolder(int& error) {
  const DWORD size = ::GetCurrentDirectoryW(0, nullptr);
  if (size == 0) {
    error = windows::ErrnoOf(::GetLastError());
    return std::nullopt;
  }
  std::wstring folder(size, L'\0');
  const DWORD used = ::GetCurrentDirectoryW(size, folder.data());
  if (used == 0 || used >= size) {
    error = used == 0 ? windows::ErrnoOf(::GetLastError()) : ERANGE;
    return std::nullopt;
  }
  folder.resize(used);
  error = 0;
  return windows::Narrow(folder);
}

}  // namespace lumvex

// The Windows tests' scratch folder.
#include "windows/scratch_folder.h"

#include <atomic>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "platform/windows/win32.h"

namespace lumvex::testing {
namespace {

// Numbers the folders within one process, while the process id in the name keeps test programs
// running side by side apart.
std::atomic<int> g_folders{0};

// Empties the folder depth first, because RemoveDirectoryW removes only an empty one.
void RemoveTree(const std::wstring& path) {
  WIN32_FIND_DATAW found{};
  HANDLE search = ::FindFirstFileW((path + L"\\*").c_str(), &found);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      const std::wstring name = found.cFileName;
      // Every listing holds these two; following ".." would climb out and delete the parent's
      // contents.
      if (name == L"." || name == L"..") continue;
      const std::wstring inner = path + L"\\" + name;
      if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        RemoveTree(inner);
      } else {
        ::SetFileAttributesW(inner.c_str(), FILE_ATTRIBUTE_NORMAL);
        ::DeleteFileW(inner.c_str());
      }
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
  }
  ::RemoveDirectoryW(path.c_str());
}

std::wstring WideOf(const std::string& s) {
  return std::wstring(s.begin(), s.end());
}

}  // namespace

ScratchFolder::ScratchFolder() {
  char temp[MAX_PATH];
  const DWORD n = ::GetTempPathA(MAX_PATH, temp);
  // Zero is a failure; a length of MAX_PATH or more is the size needed, with the path not written
  // to temp.
  if (n == 0 || n >= MAX_PATH) throw std::runtime_error("no temporary folder");
  std::string base(temp, n);
  while (!base.empty() && (base.back() == '\\' || base.back() == '/')) base.pop_back();
  for (int attempt = 0; attempt < 1000; ++attempt) {
    const std::string candidate = base + "\\lumvex-test-" +
                                  std::to_string(::GetCurrentProcessId()) + "-" +
                                  std::to_string(g_folders++);
    // Creation fails on a name that exists, so a folder left by an earlier process with the same
    // id is skipped: with -0 taken, -1 is tried next.
    if (::CreateDirectoryA(candidate.c_str(), nullptr)) {
      path_ = candidate;
      return;
    }
  }
  throw std::runtime_error("cannot make a scratch folder");
}

ScratchFolder::~ScratchFolder() {
  RemoveTree(WideOf(path_));
}

void ScratchFolder::Put(std::string_view name, std::string_view bytes) const {
  // Binary mode keeps line ends as given, so "bytes\r\n" stays 7 bytes.
  std::ofstream out(*this / name, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string ScratchFolder::Bytes(std::string_view name) const {
  std::ifstream in(*this / name, std::ios::binary);
  if (!in) return "<missing>";
  std::ostringstream text;
  // An empty file sets only text's fail bit, and the result is still "", distinct from
  // "<missing>".
  text << in.rdbuf();
  return text.str();
}

bool ScratchFolder::Has(std::string_view name) const {
  // True for folders as well as files, since only the attributes are asked for.
  return ::GetFileAttributesA((*this / name).c_str()) != INVALID_FILE_ATTRIBUTES;
}

void ScratchFolder::MakeFolder(std::string_view name) const {
  ::CreateDirectoryA((*this / name).c_str(), nullptr);
}

}  // namespace lumvex::testing

// The file steps of the Windows platform, each one system step with its Win32 error code (0 when
// it worked): a bounded read, a flushed write of a new file, a replacing move, a removal, an
// append to a regular file. The saves and the history are built over these.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/file_steps.h"
#include "platform/windows/win32.h"

namespace lumvex::windows {

// A handle closed when it goes.
class Handle {
 public:
  explicit Handle(HANDLE h) : h_(h) {}
  ~Handle() {
    if (ok()) ::CloseHandle(h_);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  bool ok() const { return h_ != INVALID_HANDLE_VALUE && h_ != nullptr; }
  HANDLE get() const { return h_; }
  // Closes it now, for a close whose result counts.
  bool Close() {
    const bool closed = ::CloseHandle(h_) != 0;
    h_ = INVALID_HANDLE_VALUE;
    return closed;
  }

 private:
  HANDLE h_;
};

// The path in the system's own characters, and back.
std::wstring Wide(const std::string& path);
std::string Narrow(const std::wstring& path);
// The absolute path of `path`, as the system resolves it; `path` itself when it cannot.
std::string FullPath(const std::string& path);

// Reads the regular file at `path` whole. A folder, a device or a file longer than `bound`
// leaves `bytes` empty and fails; a longer one is refused by its size, unread.
DWORD ReadBounded(const std::string& path, std::string& bytes, size_t bound = kMaxFolderFileBytes);

// Makes `path` a new file holding `bytes`, flushed to the disk; whatever stood there is removed
// first and never written through. A failure removes what was made.
DWORD WriteFlushed(const std::string& path, std::string_view bytes);

// Moves `from` over `to`, replacing it, written through to the disk. Another program that holds
// `to` open (a scanner, the command interpreter) fails the move for a moment: it is tried again
// for a short while.
DWORD MoveReplacing(const std::string& from, const std::string& to);

bool Exists(const std::string& path);
// True for a regular file: no folder, device or link.
bool IsRegularFile(const std::string& path);

// Appends `bytes` in one write to the file at `path`, which is made when `create` is true; only
// a regular file is written, and nothing here waits for another program.
DWORD AppendToRegularFile(const std::string& path, std::string_view bytes, bool create);

// The fatal report's number for a failed read's Win32 error (the shared errno table, with a
// file over the bound refused as damaged), and the errno value whose text says why.
FileError FileErrorOf(DWORD error);
int ErrnoOf(DWORD error);

}  // namespace lumvex::windows

// File steps on paths of any folder: the bounded whole-file read (for the batch files the
// interpreter runs too), a whole write to a descriptor, and what a path names. The run folder's
// own files go through FolderFiles. Each system's file steps define what is not inline here.
#pragma once

#include <csignal>
#include <optional>
#include <string>
#include <string_view>

#include "platform/file_steps.h"

namespace lumvex {

// Reads a regular file whole, never waiting on a FIFO in its place. One larger than
// kMaxFolderFileBytes is refused without being read (kPathFileAccessError, errno EFBIG).
FileError ReadWholeFile(const std::string& path, std::string& bytes);
// Writes `bytes` whole to the descriptor: on after a short write, an interruption by a signal
// and, where the descriptor does not block, a full buffer (it waits for room). False on any
// other failure, and after an interruption once `*stop` is set, so that a stop signal ends a
// write that a stalled terminal holds up.
bool WriteAll(int fd, std::string_view bytes, const volatile std::sig_atomic_t* stop = nullptr);
// True when anything stands at `path`: a symbolic link counts itself and is not followed.
bool Exists(const std::string& path);

// The folder part of a path: "." for a bare name, "/" for a name in the root. The same on
// every system, so the store's save uses it too.
inline std::string FolderOf(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}
// As many symbolic links as the system itself follows before it gives up with ELOOP.
inline constexpr int kMaxLinkHops = 40;
// Where the symbolic link at `path` leads, a relative target taken from the link's folder;
// nothing when no link that can be read stands there.
std::optional<std::string> LinkDestination(const std::string& path);

// Maps an errno value to the error number the fatal report shows.
FileError FileErrorFromErrno(int err);

}  // namespace lumvex

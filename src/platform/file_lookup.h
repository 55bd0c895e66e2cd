// Looking files up by name, for lxcmd and the direct start: whether something is there and
// what it is, removing a file, a name's absolute path, a folder's names, the current folder.
// Symbolic links are followed throughout.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace lumvex {

bool PathExists(const std::string& path);
bool IsRegularFile(const std::string& path);
bool IsFolder(const std::string& path);
// A regular file that this user may run.
bool IsRunnableFile(const std::string& path);

// 0, or the errno value of the failure.
int RemoveFile(const std::string& path);

// The path with every link, "." and ".." resolved; nullopt with the errno value in `error`.
std::optional<std::string> AbsolutePath(const std::string& path, int& error);

// The names in `folder` but "." and "..", in no particular order; none when it cannot be read.
std::vector<std::string> FolderEntries(const std::string& folder);

// 0 when this process may make files in `folder` (asked with its effective ids, as a save
// would be made); otherwise the errno that says why not.
int FolderWriteError(const std::string& folder);

// Makes `folder` the current folder: 0, or the errno value of the failure. `missing` tells a
// folder that is not there (nor anything of that name that could be entered) from one that
// could not be entered.
int EnterFolder(const std::string& folder, bool& missing);

// The absolute path of the current folder; nullopt with the errno value in `error`.
std::optional<std::string> CurrentFolder(int& error);

// Which regular file a name stood for and how long it was, so that a reader can tell the same
// file grown from another put in its place.
struct RegularFileFacts {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint64_t size = 0;
  bool SameFileAs(const RegularFileFacts& other) const {
    return device == other.device && inode == other.inode;
  }
};

// The facts of the regular file at `path` itself (a link is not followed); nullopt for anything
// else or nothing.
std::optional<RegularFileFacts> RegularFileAt(const std::string& path);

// Opens the regular file at `path` (never through a link, never waiting on a FIFO) and puts in
// `bytes` what it holds from `from(facts at the open)` to its end, the last `most` bytes of that
// at the most. Its facts at the open, or nullopt (and no bytes) for anything but a regular file.
std::optional<RegularFileFacts> ReadRegularFileTail(
    const std::string& path, const std::function<std::uint64_t(const RegularFileFacts&)>& from,
    std::uint64_t most, std::string& bytes);

}  // namespace lumvex

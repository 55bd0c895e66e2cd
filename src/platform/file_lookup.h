// Looking files up by name, for lxcmd and the direct start: whether something is there and
// what it is, removing a file, a name's absolute path, a folder's names, the current folder.
// Symbolic links are followed throughout.
#pragma once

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

// The absolute path of the current folder; nullopt with the errno value in `error`.
std::optional<std::string> CurrentFolder(int& error);

}  // namespace lumvex

// Batch files on disk: splitting their text into lines and finding them by name, with a
// name that does not exist as written also looked up regardless of case in its folder.
#include "lxcmd/batch_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "lxcmd/words.h"
#include "platform/environment.h"
#include "platform/file_lookup.h"
#include "platform/files.h"

namespace lxcmd {
namespace {

constexpr char kEndOfFileMark = '\x1a';

// The one regular file in path's folder whose name differs from path's only in letter case (the
// first in byte order if several do). Reads the whole folder: only for a name not found as is.
std::optional<std::string> ScanFolderIgnoringCase(const std::string& path) {
  std::size_t slash = path.rfind('/');
  const std::string folder = lumvex::FolderOf(path);
  std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  if (base.empty()) return std::nullopt;

  std::optional<std::string> found;
  for (const std::string& name : lumvex::FolderEntries(folder)) {
    if (!EqualsIgnoringCase(name, base) || (found && *found <= name)) continue;
    std::string candidate = folder;
    if (candidate.back() != '/') candidate.push_back('/');
    candidate.append(name);
    if (lumvex::IsRegularFile(candidate)) found = name;
  }
  if (!found) return std::nullopt;
  return (folder.back() == '/' ? folder : folder + "/") + *found;
}

bool IsProgramOnPath(std::string_view cwd, std::string_view name) {
  return FindProgram(cwd, name).has_value();
}

}  // namespace

std::optional<FoundProgram> FindProgram(std::string_view cwd, std::string_view name) {
  if (name.empty()) return std::nullopt;
  if (name.find('/') != std::string_view::npos) {
    std::string path = ResolvePath(cwd, name);
    if (!lumvex::IsRunnableFile(path)) return std::nullopt;
    return FoundProgram{std::move(path), name.front() != '/'};
  }
  const std::string path = lumvex::ProgramSearchPath();
  const std::string_view folders = path;
  for (std::size_t start = 0; start <= folders.size();) {
    const std::size_t end =
        std::min(folders.find(lumvex::kPathListSeparator, start), folders.size());
    const std::string_view folder = folders.substr(start, end - start);
    std::string found = ResolvePath(folder.empty() ? cwd : folder, name);
    if (lumvex::IsRunnableFile(found)) {
      return FoundProgram{std::move(found), folder.empty() || folder[0] != '/'};
    }
    start = end + 1;
  }
  return std::nullopt;
}

std::vector<std::string> SplitBatchText(std::string_view bytes) {
  std::size_t mark = bytes.find(kEndOfFileMark);
  if (mark != std::string_view::npos) bytes = bytes.substr(0, mark);
  std::vector<std::string> lines;
  // One allocation for the whole list: a last line without its line end makes one more.
  lines.reserve(static_cast<std::size_t>(std::count(bytes.begin(), bytes.end(), '\n')) + 1);
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    std::size_t end = bytes.find('\n', pos);
    std::size_t next = end == std::string_view::npos ? bytes.size() : end + 1;
    if (end == std::string_view::npos) end = bytes.size();
    std::string_view line = bytes.substr(pos, end - pos);
    while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.emplace_back(line);
    pos = next;
  }
  return lines;
}

std::string ResolvePath(std::string_view cwd, std::string_view name) {
  if (!name.empty() && name.front() == '/') return std::string(name);
  std::string path(cwd);
  if (path.empty() || path.back() != '/') path.push_back('/');
  path.append(name);
  return path;
}

std::optional<std::string> FindFileIgnoringCase(const std::string& path) {
  if (lumvex::IsRegularFile(path)) return path;
  return ScanFolderIgnoringCase(path);
}

std::optional<std::string> FindBatchFile(std::string_view cwd, std::string_view name) {
  if (name.empty()) return std::nullopt;
  if (auto path = FindFileIgnoringCase(ResolvePath(cwd, name))) return path;
  return FindFileIgnoringCase(ResolvePath(cwd, std::string(name) + ".bat"));
}

std::optional<std::string> FindBatchByName(std::string_view cwd, std::string_view word) {
  if (word.empty()) return std::nullopt;
  if (EndsWithIgnoringCase(word, ".bat")) {
    if (auto path = FindFileIgnoringCase(ResolvePath(cwd, word))) return path;
  }
  const std::string path = ResolvePath(cwd, std::string(word) + ".bat");
  if (lumvex::IsRegularFile(path)) return path;
  // A line that starts a program (such as the launcher's "lumvex") is not held up by reading a
  // folder of any size for a batch file of another letter case.
  if (IsProgramOnPath(cwd, word)) return std::nullopt;
  return ScanFolderIgnoringCase(path);
}

}  // namespace lxcmd

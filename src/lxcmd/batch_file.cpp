// Batch files on disk: splitting their text into lines and finding them by name, with a
// name that does not exist as written also looked up regardless of case in its folder.
#include "lxcmd/batch_file.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <memory>

#include "lxcmd/words.h"

namespace lxcmd {
namespace {

constexpr char kEndOfFileMark = '\x1a';

bool IsRegularFile(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

struct DirCloser {
  void operator()(DIR* dir) const { closedir(dir); }
};

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

}  // namespace

std::vector<std::string> SplitBatchText(std::string_view bytes) {
  std::size_t mark = bytes.find(kEndOfFileMark);
  if (mark != std::string_view::npos) bytes = bytes.substr(0, mark);
  std::vector<std::string> lines;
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

std::optional<std::string> ReadWholeFileOrErrno(const std::string& path, int& errnoValue) {
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
  if (!file) {
    errnoValue = errno;
    return std::nullopt;
  }
  std::string bytes;
  char buffer[16384];
  std::size_t count;
  while ((count = std::fread(buffer, 1, sizeof buffer, file.get())) > 0)
    bytes.append(buffer, count);
  if (std::ferror(file.get())) {
    errnoValue = errno != 0 ? errno : EIO;
    return std::nullopt;
  }
  return bytes;
}

std::string ResolvePath(std::string_view cwd, std::string_view name) {
  if (!name.empty() && name.front() == '/') return std::string(name);
  std::string path(cwd);
  if (path.empty() || path.back() != '/') path.push_back('/');
  path.append(name);
  return path;
}

std::optional<std::string> FindFileIgnoringCase(const std::string& path) {
  if (IsRegularFile(path)) return path;
  std::size_t slash = path.rfind('/');
  std::string folder = slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
  std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  if (base.empty()) return std::nullopt;

  std::unique_ptr<DIR, DirCloser> dir(opendir(folder.c_str()));
  if (!dir) return std::nullopt;
  std::optional<std::string> found;
  while (const dirent* entry = readdir(dir.get())) {
    std::string_view name = entry->d_name;
    if (!EqualsIgnoringCase(name, base) || (found && *found <= name)) continue;
    std::string candidate = folder;
    if (candidate.back() != '/') candidate.push_back('/');
    candidate.append(name);
    if (IsRegularFile(candidate)) found = std::string(name);
  }
  if (!found) return std::nullopt;
  return (folder.back() == '/' ? folder : folder + "/") + *found;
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
  return FindFileIgnoringCase(ResolvePath(cwd, std::string(word) + ".bat"));
}

}  // namespace lxcmd

// Batch files on disk: splitting their text into lines and finding them by name, with a
// name that does not exist as written also looked up regardless of case in its folder.
#include "lxcmd/batch_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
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
  int fd;
  do {
    fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    errnoValue = errno;
    return std::nullopt;
  }
  struct stat info {};
  const bool regular = fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
  std::string bytes;
  char buffer[16384];
  for (;;) {
    const ssize_t count = read(fd, buffer, sizeof buffer);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) {
      errnoValue = errno != 0 ? errno : EIO;
      close(fd);
      return std::nullopt;
    }
    bytes.append(buffer, static_cast<std::size_t>(count));
    // A regular file that gives less than was asked for has given all it holds; anything else
    // is read until it reports its end.
    if (count == 0 || (regular && static_cast<std::size_t>(count) < sizeof buffer)) break;
  }
  close(fd);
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

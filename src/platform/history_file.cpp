// Appends to the run history on POSIX.
#include "platform/history_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace lumvex {
namespace {

bool Exists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

}  // namespace

void AppendHistoryLine(const std::string& folder, std::string_view line, bool mayRotate) {
  const std::string path = folder + "/" + kHistoryFile;
  if (mayRotate) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
        st.st_size >= kHistoryRotateBytes) {
      ::rename(path.c_str(), (folder + "/" + kOldHistoryFile).c_str());
    }
  } else if (!Exists(path) && !Exists(folder + "/lumvex.d1")) {
    return;
  }
  // Non-blocking, so a FIFO in its place cannot hold the start; only a regular file is
  // written.
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0666);
  if (fd < 0) return;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    std::string text(line);
    text.push_back('\n');
    // One write as a rule, so that lines of two processes do not interleave; the rest of a
    // short write still goes, so a line is never left without its end.
    std::string_view left = text;
    while (!left.empty()) {
      const ssize_t n = ::write(fd, left.data(), left.size());
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      left.remove_prefix(static_cast<size_t>(n));
    }
  }
  ::close(fd);
}

}  // namespace lumvex

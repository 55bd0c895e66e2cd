// Appends to the run history on POSIX; the line's wording is history_text.cpp's.
#include "platform/history_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/files.h"

namespace lumvex {
void AppendHistoryLine(const std::string& folder, std::string_view line, bool mayRotate) {
  const std::string path = folder + "/" + kHistoryFile;
  struct stat before {};
  const bool exists = ::lstat(path.c_str(), &before) == 0;
  // Whatever stands there and is no regular file is not even opened: opening a device or a
  // FIFO can have effects of its own, and a link is not followed. A file with a second name
  // may be anybody's file under another name, and is not written through either.
  if (exists && (!S_ISREG(before.st_mode) || before.st_nlink != 1)) return;
  if (mayRotate) {
    if (exists && before.st_size >= kHistoryRotateBytes) {
      ::rename(path.c_str(), (folder + "/" + kOldHistoryFile).c_str());
    }
  } else if (!exists && !Exists(folder + "/lumvex.d1")) {
    return;
  }
  // Checked again on the open file, since the name may change in between: non-blocking and
  // without following a link, so nothing put there meanwhile can hold the start.
  const int fd = ::open(path.c_str(),
                        O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW, 0666);
  if (fd < 0) return;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 1) {
    std::string text = EscapedHistoryText(line);
    text.push_back('\n');
    // One write as a rule, so that lines of two processes do not interleave; the rest of a
    // short write still goes, so a line is never left without its end.
    WriteAll(fd, text);
  }
  ::close(fd);
}

}  // namespace lumvex

// The benchmark's terminal: forkpty, time-stamped reads, the spawner's report, and a libvterm
// replay of what was read.
#include "pty_session.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <vterm.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "support/pty_terminal.h"

#ifndef BENCH_SPAWN_BINARY
#error "BENCH_SPAWN_BINARY must name the spawner"
#endif

// Runs a program under a small spawner on a new pseudo-terminal and gathers its raw output, the
// time of each read and the spawner's figures. Start comes first; the three ReadUntil methods go
// through ReadSome, which fills output_ and chunks_ and sets closed_, and Finish drains, reaps and
// parses the report. Decoding is left to ReplayScreen, which FirstChunkShowing feeds after the run
// to find the read that completed a picture.
extern char** environ;

namespace lumvex::bench {
int64_t MonotonicNs() {
  timespec ts{};
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

// The same terminal as the end-to-end tests: the usual kind, UTF-8, nothing that would
// override the window size.
Launch::Launch() : env(e2e::LaunchOptions().env) {}

PtySession::~PtySession() {
  // After forkpty the child leads its own process group, so the negative pid reaches the program
  // as well. Once reaped, the pid may belong to another process and must not be signalled.
  if (pid_ > 0 && !reaped_) {
    ::kill(-pid_, SIGKILL);
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  if (master_ >= 0) ::close(master_);
  if (!report_.empty()) {
    std::error_code ignored;
    std::filesystem::remove(report_, ignored);
  }
}

bool PtySession::Start(const Launch& launch) {
  // The report lies beside the working folder, not in it, so the measured program does not find an
  // extra file there.
  std::string reportTemplate = (launch.folder.parent_path() / "report-XXXXXX").string();
  const int reportFd = ::mkstemp(reportTemplate.data());
  if (reportFd < 0) {
    error_ = "cannot make a report file: " + std::string(std::strerror(errno));
    return false;
  }
  ::close(reportFd);
  // Kept before the fork, so the destructor removes the file even when forkpty fails.
  report_ = reportTemplate;

  // Everything the child needs is made before the fork.
  std::vector<std::string> args{BENCH_SPAWN_BINARY};
  if (launch.noTerminal) {
    args.emplace_back("--no-terminal");
  } else if (launch.stdinNull) {
    args.emplace_back("--stdin-null");
  }
  args.push_back(report_.string());
  args.insert(args.end(), launch.argv.begin(), launch.argv.end());
  std::vector<char*> argv = e2e::NullTerminated(args);
  std::vector<std::string> envStrings = e2e::EnvironmentStrings(e2e::EnvironmentOf(launch.env));
  std::vector<char*> envp = e2e::NullTerminated(envStrings);
  const std::string folder = launch.folder.string();

  winsize size{};
  size.ws_row = static_cast<unsigned short>(launch.rows);
  size.ws_col = static_cast<unsigned short>(launch.cols);
  const pid_t pid = ::forkpty(&master_, nullptr, nullptr, &size);
  if (pid < 0) {
    error_ = "forkpty: " + std::string(std::strerror(errno));
    return false;
  }
  if (pid == 0) {
    // A failure here or in execve leaves the report empty, which Finish turns into nullopt. _exit
    // skips the exit handlers and stdio buffers inherited from the benchmark.
    if (::chdir(folder.c_str()) != 0) _exit(126);
    ::execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  pid_ = pid;
  ::fcntl(master_, F_SETFD, FD_CLOEXEC);
  return true;
}

bool PtySession::ReadSome(int waitMs) {
  if (closed_) return false;
  pollfd p{master_, POLLIN, 0};
  const int ready = ::poll(&p, 1, waitMs);
  if (ready <= 0) return false;
  char buffer[65536];
  const ssize_t n = ::read(master_, buffer, sizeof buffer);
  // Stamped before the bytes are stored, so the copying is not counted. Reads of 100 and 40 bytes
  // give chunks ending at 100 and 140.
  const int64_t at = MonotonicNs();
  if (n > 0) {
    output_.append(buffer, static_cast<size_t>(n));
    chunks_.push_back(Chunk{at, output_.size()});
    return true;
  }
  // An interrupted read does not mean the end, so closed_ stays false; end of file or another
  // error sets it.
  if (n < 0 && errno == EINTR) return false;
  // EIO: every holder of the terminal's other side has closed it.
  closed_ = true;
  return false;
}

// `total` counts from the start of the session, not from this call: with 500 bytes already read,
// 501 waits for one more.
bool PtySession::ReadUntilBytes(size_t total, int timeoutMs) {
  const int64_t deadline = MonotonicNs() + static_cast<int64_t>(timeoutMs) * 1000000;
  while (output_.size() < total && !closed_) {
    const int64_t left = (deadline - MonotonicNs()) / 1000000;
    if (left <= 0) return false;
    ReadSome(static_cast<int>(left));
  }
  // The loop also ends when the terminal closes, perhaps short of the total.
  return output_.size() >= total;
}

// A closed terminal counts as quiet. The deadline is checked only between waits, so the call can
// overrun it by up to quietMs.
bool PtySession::ReadUntilQuiet(int quietMs, int timeoutMs) {
  const int64_t deadline = MonotonicNs() + static_cast<int64_t>(timeoutMs) * 1000000;
  while (!closed_) {
    if (MonotonicNs() > deadline) return false;
    if (!ReadSome(quietMs) && !closed_) return true;
  }
  return true;
}

bool PtySession::ReadUntilClosed(int timeoutMs) {
  const int64_t deadline = MonotonicNs() + static_cast<int64_t>(timeoutMs) * 1000000;
  while (!closed_) {
    const int64_t left = (deadline - MonotonicNs()) / 1000000;
    if (left <= 0) return false;
    ReadSome(static_cast<int>(std::min<int64_t>(left, 1000)));
  }
  return true;
}

// A write may take only part of the bytes, so the rest is sent again. On false, some may already
// have gone out.
bool PtySession::Send(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(master_, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      return false;
    }
  }
  return true;
}

void PtySession::SignalProgram(int signal) {
  if (pid_ > 0 && !reaped_) ::kill(-pid_, signal);
}

std::optional<SpawnReport> PtySession::Finish(int timeoutMs) {
  if (pid_ <= 0) return std::nullopt;
  // Output is drained before waiting, because a program blocked on a full terminal buffer would
  // never exit. The timeout applies to each of the two stages, so the default can take about 40 s.
  ReadUntilClosed(timeoutMs);
  if (!reaped_) {
    const int64_t deadline = MonotonicNs() + static_cast<int64_t>(timeoutMs) * 1000000;
    int status = 0;
    for (;;) {
      const pid_t r = ::waitpid(pid_, &status, WNOHANG);
      if (r == pid_ || (r < 0 && errno != EINTR)) break;
      if (MonotonicNs() > deadline) {
        ::kill(-pid_, SIGKILL);
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, &status, 0);
        break;
      }
      ::usleep(1000);
    }
    // From here the destructor and SignalProgram leave the pid alone, and a second Finish only
    // rereads the report.
    reaped_ = true;
  }
  std::ifstream in(report_);
  SpawnReport r;
  // The order must match the spawner's fprintf. An empty or cut-off file fails the extraction.
  if (!(in >> r.forkedAtNs >> r.endedAtNs >> r.kind >> r.code >> r.userUs >> r.systemUs >>
        r.maxRssKiB >> r.voluntarySwitches >> r.involuntarySwitches >> r.minorFaults >>
        r.majorFaults)) {
    return std::nullopt;
  }
  return r;
}

ReplayScreen::ReplayScreen(int rows, int cols) : rows_(rows), cols_(cols) {
  vt_ = vterm_new(rows, cols);
  vterm_set_utf8(vt_, 1);
  screen_ = vterm_obtain_screen(vt_);
  // Gives the alternate screen its own buffer, so a program that leaves it brings the earlier
  // contents back.
  vterm_screen_enable_altscreen(screen_, 1);
  vterm_screen_reset(screen_, 1);
}

ReplayScreen::~ReplayScreen() {
  // This frees the screen too, which belongs to the VTerm.
  vterm_free(vt_);
}

// The parser keeps its state between calls, so an escape sequence split across two reads is still
// decoded.
void ReplayScreen::Feed(std::string_view bytes) {
  vterm_input_write(vt_, bytes.data(), bytes.size());
}

namespace {

void AppendUtf8(std::string& out, uint32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    // For example, U+2550 becomes E2 95 90.
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

int ColourCode(const VTermColor& c) {
  // Tested first, because a default colour also carries an indexed or RGB value.
  if (VTERM_COLOR_IS_DEFAULT_FG(&c) || VTERM_COLOR_IS_DEFAULT_BG(&c)) return -1;
  if (VTERM_COLOR_IS_INDEXED(&c)) return c.indexed.idx;
  // The high bit keeps RGB apart from the indexes: RGB 0,0,5 gives 0x1000005, not 5.
  return 0x1000000 | (c.rgb.red << 16) | (c.rgb.green << 8) | c.rgb.blue;
}

}  // namespace

std::string ReplayScreen::RowText(int row) const {
  std::string out;
  for (int col = 0; col < cols_; ++col) {
    VTermScreenCell cell{};
    // Rows count from 1 here but from 0 in libvterm.
    vterm_screen_get_cell(screen_, VTermPos{row - 1, col}, &cell);
    AppendUtf8(out, cell.chars[0] == 0 ? U' ' : cell.chars[0]);
  }
  return out;
}

std::string ReplayScreen::Dump() const {
  std::string out;
  for (int row = 1; row <= rows_; ++row) {
    std::string text = RowText(row);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    out += (row < 10 ? " " : "") + std::to_string(row) + "|" + text + "\n";
  }
  return out;
}

std::string ReplayScreen::Picture() const {
  std::ostringstream out;
  for (int row = 0; row < rows_; ++row) {
    for (int col = 0; col < cols_; ++col) {
      VTermScreenCell cell{};
      vterm_screen_get_cell(screen_, VTermPos{row, col}, &cell);
      // The character is written as a decimal number, so a blank cell in default colours gives
      // "32,-1,-1;", whether erased or holding a space.
      out << (cell.chars[0] == 0 ? U' ' : cell.chars[0]) << ',' << ColourCode(cell.fg) << ','
          << ColourCode(cell.bg) << ';';
    }
  }
  return out.str();
}

int FirstChunkShowing(const std::string& output, const std::vector<Chunk>& chunks,
                      const std::string& picture) {
  // The picture must come from a 25 by 80 screen, the default size used here.
  ReplayScreen screen;
  size_t fed = 0;
  for (size_t i = 0; i < chunks.size(); ++i) {
    // Only the new bytes are fed: with ends 100 and 140, the second pass takes 40 bytes from
    // offset 100.
    screen.Feed(std::string_view(output).substr(fed, chunks[i].end - fed));
    fed = chunks[i].end;
    if (screen.Picture() == picture) return static_cast<int>(i);
  }
  return -1;
}

ScratchFolder::ScratchFolder(const std::filesystem::path& base) {
  std::filesystem::create_directories(base);
  std::string name = (base / "run-XXXXXX").string();
  // mkdtemp fills in the XXXXXX in place, so each run gets a folder of its own under the shared
  // base, which stays behind.
  if (::mkdtemp(name.data()) == nullptr) {
    throw std::runtime_error("cannot make a scratch folder under " + base.string());
  }
  path_ = name;
}

ScratchFolder::~ScratchFolder() {
  // With an error code, a failed removal is ignored instead of throwing from the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

void ScratchFolder::Write(const std::string& name, std::string_view bytes) const {
  std::ofstream out(path_ / name, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // A file that could not be opened is caught here too, since writing to it sets the stream's
  // error state.
  if (!out) throw std::runtime_error("cannot write " + (path_ / name).string());
}

void ScratchFolder::CopyIn(const std::filesystem::path& source) const {
  std::filesystem::copy_file(source, path_ / source.filename(),
                             std::filesystem::copy_options::overwrite_existing);
}

}  // namespace lumvex::bench

// Helpers shared by the fault and bad-input tests: data file texts, preloads, stopped children,
// runs without a terminal and screen pictures.
#include "reliability/reliability_support.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

// Builds the inputs, launch settings and checks that tests need to run a real binary under faults.
// Data file and batch texts come first, then functions that edit a LaunchOptions before the start,
// so preloads and a fake clock must be set up before the run is launched. A started program is
// then watched through its terminal, through /proc, or by a fork and exec with plain files or a
// pipe in place of a terminal. The last functions turn screens, folders and bytes into values that
// can be compared and printed in failure messages.
extern char** environ;

namespace lumvex::reliability {
namespace {

using Clock = std::chrono::steady_clock;

// A file that can't be opened reads as an empty string, the same as an empty file.
std::string ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

}  // namespace

std::string FirstFileText(const std::string& date, long day, long time, long cutOff,
                          const std::vector<SlotFields>& slots) {
  return testing::FirstDataFile(testing::RunRecordLine(date, day, time, cutOff), slots);
}

// Item 3 gives "lx.bat +++3" on the path that falls through and "lx.bat e+++3" after the bad
// label. Each line ends in CR LF, so a byte comparison covers the line ends too.
std::string HandOffText(const std::string& command, int n) {
  const std::string number = std::to_string(n);
  return "@echo off\r\n" + command + "\r\nif errorlevel=1 goto bad\r\nlx.bat +++" + number +
         "\r\n:bad\r\nlx.bat e+++" + number + "\r\n";
}

std::string PreloadLibrary(const std::string& name) {
  static const std::map<std::string, std::string> kLibraries = {
      {"stop_at_step", LUMVEX_PRELOAD_stop_at_step},
      {"fail_file_step", LUMVEX_PRELOAD_fail_file_step},
      {"slow_write", LUMVEX_PRELOAD_slow_write},
  };
  auto found = kLibraries.find(name);
  // An unknown name gives an empty string, not an error.
  return found != kLibraries.end() ? found->second : std::string();
}

void AddPreload(LaunchOptions& options, const std::string& name,
                const std::map<std::string, std::string>& settings) {
  // The newest shim goes to the front: adding A and then B gives "B:A".
  std::string list = PreloadLibrary(name);
  auto existing = options.env.find("LD_PRELOAD");
  if (existing != options.env.end() && existing->second && !existing->second->empty()) {
    list += ":" + *existing->second;
  }
  options.SetEnv("LD_PRELOAD", list);
  // A sanitizer build checks that its runtime is loaded first; a shim in front is fine.
  options.SetEnv("ASAN_OPTIONS", "verify_asan_link_order=0");
  for (const auto& [variable, value] : settings) options.SetEnv(variable, value);
}

bool UseFakeStart(LaunchOptions& options, const std::string& start) {
  std::string shims;
  auto existing = options.env.find("LD_PRELOAD");
  // Taken before UseFaketime, which may set LD_PRELOAD itself; the list is put together again
  // below with the shims ahead of libfaketime.
  if (existing != options.env.end() && existing->second) shims = *existing->second;
  if (!options.UseFaketime(start)) return false;
  // The real monotonic clock, as a system whose wall clock is set sees it.
  options.SetEnv("FAKETIME_DONT_FAKE_MONOTONIC", "1");
  options.SetEnv("ASAN_OPTIONS", "verify_asan_link_order=0");
  if (!shims.empty()) options.SetEnv("LD_PRELOAD", shims + ":" + e2e::FaketimeLibrary().string());
  return true;
}

bool WaitUntilStopped(PtyTerminal& term, std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  while (Clock::now() < deadline) {
    // Zeroed on each pass, because waitid with WNOHANG also returns 0 when nothing has changed;
    // only a filled-in si_pid tells that there is a state to look at.
    siginfo_t info{};
    // WNOWAIT leaves the state for the terminal's own wait.
    if (waitid(P_PID, static_cast<id_t>(term.Pid()), &info,
               WSTOPPED | WEXITED | WNOHANG | WNOWAIT) == 0 &&
        info.si_pid == term.Pid()) {
      if (info.si_code == CLD_STOPPED) return true;
      // Any other state here means the child has ended, so the terminal collects its exit status
      // now.
      term.WaitForExit(std::chrono::milliseconds{1000});
      return false;
    }
    // Keep reading the screen, so the child never blocks on a full terminal.
    term.Pump(std::chrono::milliseconds{5});
  }
  // A timeout also gives false, so false alone doesn't prove that the child ended.
  return false;
}

std::optional<long> PeakResidentKb(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    // The number starts after the six characters of "VmHWM:"; atol skips the blanks and stops at
    // the unit, so "VmHWM:   5124 kB" gives 5124. An ended child that is not yet reaped has no
    // such line.
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  }
  return std::nullopt;
}

PlainRun RunWithoutTerminal(const LaunchOptions& options, OutputTo output,
                            std::chrono::milliseconds timeout) {
  PlainRun run;
  TempFolder outputs;
  const std::string outPath = (outputs.Path() / "stdout").string();
  const std::string errPath = (outputs.Path() / "stderr").string();

  // The strings and pointer arrays are built before the fork, so the child need not allocate
  // memory before execve. The arrays point into the strings, which must stay alive and unchanged
  // until then.
  std::vector<std::string> envStrings = e2e::EnvironmentStrings(e2e::EnvironmentOf(options.env));
  std::vector<char*> envp = e2e::NullTerminated(envStrings);
  std::vector<std::string> argStrings{options.program};
  argStrings.insert(argStrings.end(), options.args.begin(), options.args.end());
  std::vector<char*> argv = e2e::NullTerminated(argStrings);
  const std::string directory = options.workingDirectory.string();

  int pipeFds[2] = {-1, -1};
  // Close-on-exec drops both pipe ends in the new program; the copy that dup2 makes on descriptor
  // 1 stays open.
  if (output == OutputTo::kPipe && pipe2(pipeFds, O_CLOEXEC) != 0) return run;
  const pid_t child = fork();
  if (child < 0) return run;
  if (child == 0) {
    setsid();  // no controlling terminal at all
    const int in = open("/dev/null", O_RDONLY);
    const int out = output == OutputTo::kPipe
                        ? pipeFds[1]
                        : open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Failures in the child come back as exit codes with started true: 126 for the set-up, 127
    // when execve fails.
    if (in < 0 || out < 0 || err < 0) _exit(126);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    // Ignored signals and the signal mask survive execve, so both are reset; otherwise the test
    // runner's own settings would change how the program reacts to signals.
    for (int s = 1; s < NSIG; ++s) {
      if (s != SIGKILL && s != SIGSTOP) signal(s, SIG_DFL);
    }
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    if (!directory.empty() && chdir(directory.c_str()) != 0) _exit(126);
    execve(options.program.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  run.started = true;
  // While the parent held this write end, read could never report the end of the pipe.
  if (pipeFds[1] >= 0) close(pipeFds[1]);

  const auto deadline = Clock::now() + timeout;
  int status = 0;
  for (;;) {
    if (pipeFds[0] >= 0) {
      pollfd fd{pipeFds[0], POLLIN, 0};
      // The 10 ms wait also paces the loop. Reading while the child runs keeps it from blocking on
      // a full pipe.
      if (poll(&fd, 1, 10) > 0) {
        char buffer[4096];
        const ssize_t n = read(pipeFds[0], buffer, sizeof buffer);
        if (n > 0) {
          run.out.append(buffer, static_cast<size_t>(n));
        } else if (n == 0) {
          close(pipeFds[0]);
          pipeFds[0] = -1;
        }
      }
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds{10});
    }
    siginfo_t info{};
    // WNOWAIT leaves the child unreaped, so its process id can't be reused before the clean-up
    // below.
    if (waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOWAIT | WNOHANG) == 0 &&
        info.si_pid == child) {
      break;
    }
    if (Clock::now() >= deadline) {
      run.timedOut = true;
      kill(child, SIGKILL);
      // Waits for the kill to take effect, again without reaping.
      while (waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOWAIT) != 0 &&
             errno == EINTR) {
      }
      break;
    }
  }
  // Ended, not yet reaped: what libfaketime named after its id is this child's.
  e2e::RemoveFaketimeLeftovers(child);
  // This call reaps the child and fills in its resource usage.
  while (wait4(child, &status, 0, &run.usage) < 0 && errno == EINTR) {
  }
  if (pipeFds[0] >= 0) {
    char buffer[4096];
    ssize_t n;
    // Picks up what was still in the pipe when the loop ended. It reads until no process holds the
    // write end, which includes programs the child started.
    while ((n = read(pipeFds[0], buffer, sizeof buffer)) > 0) {
      run.out.append(buffer, static_cast<size_t>(n));
    }
    close(pipeFds[0]);
  }
  // Only one of these two applies, so a run killed at its deadline keeps exitCode -1 and has
  // SIGKILL in signal.
  if (WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) run.signal = WTERMSIG(status);
  if (output == OutputTo::kFile) run.out = ReadAll(outPath);
  run.err = ReadAll(errPath);
  return run;
}

Picture Capture(const PtyTerminal& term) {
  Picture picture;
  picture.rows = term.Rows();
  picture.cols = term.Cols();
  // Terminal cells count from 1, the vectors from 0, row by row: a cell is at (row - 1) * cols +
  // (col - 1).
  for (int row = 1; row <= picture.rows; ++row) {
    for (int col = 1; col <= picture.cols; ++col) {
      const e2e::ScreenCell cell = term.Cell(row, col);
      picture.text.push_back(cell.text);
      picture.fg.push_back(cell.fg);
      picture.bg.push_back(cell.bg);
    }
  }
  return picture;
}

std::string PictureDifference(const Picture& before, const Picture& after) {
  // Past this check both pictures have the same number of cells, so one index serves both.
  if (before.rows != after.rows || before.cols != after.cols) {
    return "size " + std::to_string(before.rows) + "x" + std::to_string(before.cols) + " became " +
           std::to_string(after.rows) + "x" + std::to_string(after.cols);
  }
  std::string out;
  int shown = 0;
  for (size_t i = 0; i < before.text.size(); ++i) {
    if (before.text[i] == after.text[i] && before.fg[i] == after.fg[i] &&
        before.bg[i] == after.bg[i]) {
      continue;
    }
    // Eight differences are written out; a ninth only adds the dots.
    if (++shown > 8) {
      out += "...";
      break;
    }
    // Turns the index back into a screen position: with 80 columns, index 165 is row 3, column 6.
    const int row = static_cast<int>(i) / before.cols + 1;
    const int col = static_cast<int>(i) % before.cols + 1;
    out += "at " + std::to_string(row) + "," + std::to_string(col) + " \"" + before.text[i] +
           "\" " + std::to_string(before.fg[i]) + "/" + std::to_string(before.bg[i]) +
           " became \"" + after.text[i] + "\" " + std::to_string(after.fg[i]) + "/" +
           std::to_string(after.bg[i]) + "; ";
  }
  return out;
}

std::vector<std::string> NamesBesides(const TempFolder& folder,
                                      const std::vector<std::string>& expected) {
  std::vector<std::string> rest;
  for (const std::string& name : folder.Names()) {
    // Expected names that are absent from the folder are not reported.
    if (std::find(expected.begin(), expected.end(), name) == expected.end()) rest.push_back(name);
  }
  return rest;
}

// A missing file shows as (no file) without quotes, an empty one as a pair of quotes.
std::string Shown(const std::optional<std::string>& bytes) {
  if (!bytes) return "(no file)";
  std::string out;
  auto add = [&out](unsigned char c) {
    // The backslash is escaped as well, as \x5c, so that a literal "\x41" in the data can't be
    // mistaken for an escaped byte.
    if (c >= 32 && c < 127 && c != '\\') {
      out += static_cast<char>(c);
    } else {
      char escaped[8];
      snprintf(escaped, sizeof escaped, "\\x%02x", c);
      out += escaped;
    }
  };
  const std::string& b = *bytes;
  if (b.size() <= 400) {
    for (unsigned char c : b) add(c);
  } else {
    // With 1000 bytes the first and last 200 are shown and 600 left out; the number printed is the
    // full size, not the part omitted.
    for (size_t i = 0; i < 200; ++i) add(static_cast<unsigned char>(b[i]));
    out += "...(" + std::to_string(b.size()) + " bytes)...";
    for (size_t i = b.size() - 200; i < b.size(); ++i) add(static_cast<unsigned char>(b[i]));
  }
  return "\"" + out + "\"";
}

}  // namespace lumvex::reliability

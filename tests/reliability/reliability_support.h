// Helpers shared by the fault and bad-input tests: data file texts built independently of the
// program, the preload shims, stopped children, runs without a terminal, screen pictures.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "support/pty_terminal.h"

namespace lumvex::reliability {

using e2e::ExitResult;
using e2e::LaunchOptions;
using e2e::PtyTerminal;
using e2e::TempFolder;

inline constexpr const char* kFile1 = "lumvex.d1";
inline constexpr const char* kFile2 = "lumvex.d2";
inline constexpr const char* kHandOff = "lxshell.bat";

using testing::SecondDataFile;
using testing::SlotFields;

// The run record line from its fields and the ten slot lines, as the program writes them.
std::string FirstFileText(const std::string& date, long day, long time, long cutOff,
                          const std::vector<SlotFields>& slots);
// The six-line batch file that hands item n to the command interpreter.
std::string HandOffText(const std::string& command, int n);

// The shim library built from tests/reliability/preload/<name>.c.
std::string PreloadLibrary(const std::string& name);
// Puts a shim in front of whatever the options already preload (libfaketime, say), with its
// settings.
void AddPreload(LaunchOptions& options, const std::string& name,
                const std::map<std::string, std::string>& settings = {});

// Environment changes that run the real binary under faketime at a fixed start ("@2024-06-15
// 09:00:00" style); false when libfaketime is not installed.
bool UseFakeStart(LaunchOptions& options, const std::string& start);

// Pumps the terminal until the child is stopped by a signal (true) or has ended (false).
bool WaitUntilStopped(PtyTerminal& term, std::chrono::milliseconds timeout);

// The peak resident size of a running child in KiB, from /proc (not its rusage: a child forked
// from the test counts the test's own pages until it runs the program); nullopt once it ended.
std::optional<long> PeakResidentKb(pid_t pid);

// A run of the real binary with no terminal at all: stdin from /dev/null, stdout and stderr into
// files (or stdout into a pipe that is read to the end).
struct PlainRun {
  bool started = false;
  bool timedOut = false;
  int exitCode = -1;  // when it exited
  int signal = 0;     // when a signal ended it
  std::string out;
  std::string err;
  rusage usage{};
};
enum class OutputTo { kFile, kPipe };
PlainRun RunWithoutTerminal(const LaunchOptions& options, OutputTo output,
                            std::chrono::milliseconds timeout);

// Every cell of the terminal: text and colours, to compare two moments of one run.
struct Picture {
  int rows = 0;
  int cols = 0;
  std::vector<std::string> text;
  std::vector<int> fg;
  std::vector<int> bg;
  bool operator==(const Picture&) const = default;
};
Picture Capture(const PtyTerminal& term);
// The first few cells in which two pictures differ; empty when they agree.
std::string PictureDifference(const Picture& before, const Picture& after);

// Names in the folder other than the ones given: temporary files left behind and the like.
std::vector<std::string> NamesBesides(const TempFolder& folder,
                                      const std::vector<std::string>& expected);

// A readable form of bytes for failure messages: printable ASCII as it is, the rest escaped, and
// long texts shortened in the middle.
std::string Shown(const std::optional<std::string>& bytes);

}  // namespace lumvex::reliability

// Runs a real program in a pseudo-terminal and reads its screen back through a libvterm model,
// so end-to-end tests can check text, colours, terminal modes and the exit like a user would.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/data_file_bytes.h"

struct VTerm;
struct VTermScreen;

namespace lumvex::e2e {

// A failure guard only: a healthy run meets every wait long before this.
inline constexpr std::chrono::milliseconds kDefaultTimeout{15000};

// Colour values of a cell that are not one of the 256 palette indexes.
inline constexpr int kDefaultColour = -1;  // the terminal's own default colour
inline constexpr int kDirectColour = -2;   // a 24-bit colour, see rgb
inline constexpr int kAnyColour = -100;    // in CheckSpan: do not look at this colour

struct ScreenCell {
  std::u32string chars;  // the code points of the cell; a blank for a cell never written
  std::string text;      // the same as UTF-8
  int fg = kDefaultColour;
  int bg = kDefaultColour;
  unsigned fgRgb = 0;  // 0xRRGGBB, set when fg is kDirectColour
  unsigned bgRgb = 0;
  bool bold = false;
  bool underline = false;
  bool blink = false;
  bool reverse = false;
};

// Terminal modes the program switched, as the terminal saw them.
struct TermProps {
  bool altScreen = false;
  bool cursorVisible = true;
  bool cursorBlink = true;
  bool reverseVideo = false;
  int cursorShape = 0;
  int mouse = 0;
  std::string title;
};

struct ExitResult {
  enum class Kind { kStillRunning, kExited, kSignalled };
  Kind kind = Kind::kStillRunning;
  int code = 0;    // exit status when kExited
  int signal = 0;  // terminating signal when kSignalled

  bool Exited() const { return kind == Kind::kExited; }
  bool Signalled() const { return kind == Kind::kSignalled; }
  bool ExitedWith(int status) const { return Exited() && code == status; }
  std::string Describe() const;
};

struct LaunchOptions {
  std::string program;  // a path, or a name looked up on the child's PATH
  std::vector<std::string> args;
  std::filesystem::path workingDirectory;  // empty: the test's own
  int rows = 25;
  int cols = 80;
  // Many terminals draw bold text in the bright colours; off, a bold cell keeps its index.
  bool boldIsBright = false;
  // Changes to the test's environment: a value sets the variable, nullopt removes it.
  std::map<std::string, std::optional<std::string>> env;

  // A terminal of the usual kind, UTF-8, with nothing in the environment that would override
  // the window size or the character set.
  LaunchOptions();
  LaunchOptions(std::string program, std::vector<std::string> args);

  LaunchOptions& SetEnv(const std::string& name, std::string value);
  LaunchOptions& UnsetEnv(const std::string& name);
  // Runs the program under libfaketime starting at `faketimeSpec` (e.g. "@1995-01-15 09:05:00").
  // False when the library is not installed.
  bool UseFaketime(const std::string& faketimeSpec);
};

// The libfaketime preload library, or an empty path when it is not installed.
std::filesystem::path FaketimeLibrary();

// "SEM SHM": the names of the semaphore and shared memory that every program this test process
// runs under libfaketime shares (FAKETIME_SHARED); removed when the test process ends. Empty
// when they could not be made.
const std::string& FaketimeSharedPair();

// Removes the semaphore and shared memory that libfaketime names after the first process of a
// run that loads it ("/faketime_sem_<pid>", "/faketime_shm_<pid>"). It removes them itself only
// when that process ends through exit(); one that is killed or replaces itself by exec leaves
// them in /dev/shm for ever, where a later process that happens to get the same id would find
// them. Call it once the child has ended but is not yet reaped: until then no other process
// can have that id.
void RemoveFaketimeLeftovers(pid_t pid);

// Names the fields in which two terminal settings differ; empty when they agree.
std::string TermiosDifference(const termios& before, const termios& after);

class PtyTerminal {
 public:
  PtyTerminal();
  ~PtyTerminal();  // kills and reaps a child that is still running
  PtyTerminal(const PtyTerminal&) = delete;
  PtyTerminal& operator=(const PtyTerminal&) = delete;

  // Starts the program on a fresh pty; false (with Error() saying why) if it could not be run.
  bool Start(const LaunchOptions& options);
  const std::string& Error() const { return error_; }
  pid_t Pid() const { return pid_; }
  bool Running() const { return pid_ > 0 && !exit_.has_value(); }

  // Screen contents, rows and columns counted from 1.
  int Rows() const { return rows_; }
  int Cols() const { return cols_; }
  ScreenCell Cell(int row, int col) const;
  std::string Text(int row, int col, int count) const;  // stops at the end of the row
  std::string RowText(int row) const;                   // the whole row, blanks included
  std::string ScreenDump() const;  // every row, numbered, trailing blanks cut; for messages
  std::pair<int, int> CursorPosition() const;  // (row, col)
  // Empty when `text` stands at (row, col) with every cell in the given colours; otherwise
  // what differs.
  std::string CheckSpan(int row, int col, std::string_view text, int fg, int bg) const;
  // CheckSpan once it holds, or at the timeout: a frame can arrive in several reads, so a
  // part of the screen below the text a test waited for may still be on its way.
  std::string WaitForSpan(int row, int col, std::string_view text, int fg, int bg,
                          std::chrono::milliseconds timeout = std::chrono::milliseconds{5000});

  // Pumps the child's output into the screen until `condition` holds. False on timeout, or
  // once the child has ended and its last output has not made it hold.
  bool WaitFor(const std::function<bool()>& condition,
               std::chrono::milliseconds timeout = kDefaultTimeout);
  bool WaitForText(int row, int col, std::string_view text,
                   std::chrono::milliseconds timeout = kDefaultTimeout);
  bool WaitForTextAnywhere(std::string_view text,
                           std::chrono::milliseconds timeout = kDefaultTimeout);
  // Reads whatever output is already there, waiting at most `timeout` for the first of it.
  void Pump(std::chrono::milliseconds timeout = std::chrono::milliseconds{0});

  // Types bytes at the terminal. False if they could not all be delivered.
  bool SendKeys(std::string_view bytes, std::chrono::milliseconds timeout = kDefaultTimeout);
  bool SendSignal(int signal);
  // Changes the window size; the kernel tells the child with SIGWINCH.
  bool Resize(int rows, int cols);

  // Waits for the child to end, reading its output to the last byte. kStillRunning on timeout.
  // The ended child stays unreaped until the terminal goes, so that anything it left running
  // in its process group can still be found and stopped then.
  ExitResult WaitForExit(std::chrono::milliseconds timeout = kDefaultTimeout);
  const std::optional<ExitResult>& Exit() const { return exit_; }

  // Every byte the child wrote, as received.
  const std::string& Output() const { return output_; }
  // Modes as libvterm holds them. It brings a hidden cursor back when a saved cursor is
  // restored, which the common terminals do not, so ask CursorVisible for the real state.
  const TermProps& Props() const { return props_; }
  // The modes as the last explicit switch in the output left them, as xterm keeps them.
  bool AltScreen() const { return altScreenOn_; }
  bool CursorVisible() const { return cursorShown_; }
  int BellCount() const { return bells_; }

  // The pty's settings just before the child started, and as the child left them.
  const termios& TermiosAtStart() const { return termiosAtStart_; }
  const std::optional<termios>& TermiosAtExit() const { return termiosAtExit_; }
  std::optional<termios> CurrentTermios() const;

 private:
  friend struct PtyTerminalCallbacks;

  bool ReadAvailable();  // true if anything was read
  void Feed(const char* bytes, size_t length);
  void ScanModes();
  void FlushReplies();
  bool NoticeExit(bool block);
  void DrainAfterExit();
  void KillChild();
  void CloseFds();

  VTerm* vt_ = nullptr;
  VTermScreen* screen_ = nullptr;
  int rows_ = 25;
  int cols_ = 80;
  int master_ = -1;
  int slave_ = -1;  // kept open so the settings can still be read once the child is gone
  pid_t pid_ = -1;
  bool reaped_ = false;
  std::optional<ExitResult> exit_;
  std::string output_;
  std::string replies_;  // the terminal's answers to queries, on their way to the child
  TermProps props_;
  bool cursorShown_ = true;
  bool altScreenOn_ = false;
  size_t modeScan_ = 0;  // where ScanModes goes on in output_
  int bells_ = 0;
  termios termiosAtStart_{};
  std::optional<termios> termiosAtExit_;
  std::string error_;
};

// Empty when the child left the terminal as it found it: main screen, cursor shown, the same
// pty settings; otherwise what it left wrong. Meaningful once the child has ended.
std::string RestoreProblems(const PtyTerminal& terminal);

// The name of the file a folder's run lock is taken on.
inline constexpr const char* kRunLockFileName = ".lumvex.lock";

// A scratch folder for one test, removed with everything in it at the end.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& Path() const { return path_; }
  bool Write(const std::string& name, std::string_view bytes) const;  // exact bytes
  bool CopyIn(const std::filesystem::path& source, const std::string& name = "") const;
  std::optional<std::string> Read(const std::string& name) const;
  bool Exists(const std::string& name) const;
  // Sorted, without the run lock's file: any start that locks makes it once and leaves it.
  std::vector<std::string> Names() const;

 private:
  std::filesystem::path path_;
};

#ifdef LUMVEX_BINARY
// The program under test, started in `folder` with `args`.
// This process's environment with changes applied (a value sets, nullopt removes), by name.
std::map<std::string, std::string> EnvironmentOf(
    const std::map<std::string, std::optional<std::string>>& changes);
// NAME=VALUE strings of an environment, and argv/envp-style pointers into strings (the strings
// must outlive the pointers), ended by a null pointer.
std::vector<std::string> EnvironmentStrings(const std::map<std::string, std::string>& env);
std::vector<char*> NullTerminated(std::vector<std::string>& strings);

inline LaunchOptions LumvexIn(const TempFolder& folder, std::vector<std::string> args) {
  LaunchOptions options(LUMVEX_BINARY, std::move(args));
  options.workingDirectory = folder.Path();
  return options;
}
#endif

#if defined(LUMVEX_BINARY) && defined(LXCMD_BINARY)
// The batch interpreter started in `folder` on `args` (the launcher by default), as a login
// starts it, with the program's folder first on the PATH so the launcher finds it by name.
inline LaunchOptions LauncherIn(const TempFolder& folder,
                                std::vector<std::string> args = {"lx.bat"}) {
  LaunchOptions options(LXCMD_BINARY, std::move(args));
  options.workingDirectory = folder.Path();
  const char* path = std::getenv("PATH");
  std::string programFolder = std::filesystem::path(LUMVEX_BINARY).parent_path().string();
  options.SetEnv("PATH",
                 path != nullptr && *path != '\0' ? programFolder + ":" + path : programFolder);
  return options;
}
#endif

// Types `key` until `text` stands at (row, col). A key that arrives while the program is still
// throwing away keys typed ahead is lost, so after a short while the key is typed again.
bool TypeUntilText(PtyTerminal& terminal, std::string_view key, int row, int col,
                   std::string_view text, std::chrono::milliseconds timeout = kDefaultTimeout);

// The data files' bytes, for the suites that lay out a folder for the program.
using testing::FirstDataFile;
using testing::SecondDataFile;
using testing::SlotFields;

}  // namespace lumvex::e2e

// A program run on a fresh pseudo-terminal with every read of its output time-stamped, and a
// libvterm screen to replay that output afterwards, so timing never waits on screen decoding.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct VTerm;
struct VTermScreen;

namespace lumvex::bench {

// CLOCK_MONOTONIC in nanoseconds: the same clock in every process, so stamps taken by the
// spawner and by the reader can be subtracted.
int64_t MonotonicNs();

// One read from the terminal: when it returned and where its bytes end in the output.
struct Chunk {
  int64_t atNs = 0;
  size_t end = 0;
};

// What the spawner reported about the program it started.
struct SpawnReport {
  int64_t forkedAtNs = 0;
  int64_t endedAtNs = 0;
  std::string kind;  // "exit" or "signal"
  int code = 0;
  int64_t userUs = 0;
  int64_t systemUs = 0;
  long maxRssKiB = 0;
  long voluntarySwitches = 0;
  long involuntarySwitches = 0;
  long minorFaults = 0;  // page faults served from memory (the loader's mappings, first touches)
  long majorFaults = 0;

  double CpuMs() const { return static_cast<double>(userUs + systemUs) / 1000.0; }
};

struct Launch {
  std::vector<std::string> argv;  // the measured program and its arguments
  std::filesystem::path folder;   // its working folder
  bool stdinNull = false;         // standard input from /dev/null instead of the terminal
  bool noTerminal = false;        // standard input, output and error all /dev/null
  int rows = 25;
  int cols = 80;
  // Changes to the environment the benchmark itself runs in; nullopt removes a variable.
  std::map<std::string, std::optional<std::string>> env;
  Launch();
};

class PtySession {
 public:
  PtySession() = default;
  ~PtySession();
  PtySession(const PtySession&) = delete;
  PtySession& operator=(const PtySession&) = delete;

  // Starts the spawner on a new terminal, which starts the program; false with Error() set.
  bool Start(const Launch& launch);
  const std::string& Error() const { return error_; }

  // Each returns false on timeout. Reading stops early once the terminal has closed.
  bool ReadUntilBytes(size_t total, int timeoutMs);
  bool ReadUntilQuiet(int quietMs, int timeoutMs);
  bool ReadUntilClosed(int timeoutMs);
  bool Closed() const { return closed_; }

  bool Send(std::string_view bytes);
  // Signals the program's process group; the spawner ignores the stop signals and stays.
  void SignalProgram(int signal);

  // Waits for the spawner and returns its report; nullopt if it did not report.
  std::optional<SpawnReport> Finish(int timeoutMs = 20000);

  // The spawner; the measured program is its only child.
  pid_t SpawnerPid() const { return pid_; }

  const std::string& Output() const { return output_; }
  const std::vector<Chunk>& Chunks() const { return chunks_; }

 private:
  // Reads what is there, waiting at most `waitMs` for it; false when nothing came.
  bool ReadSome(int waitMs);

  int master_ = -1;
  pid_t pid_ = -1;
  bool closed_ = false;
  bool reaped_ = false;
  std::filesystem::path report_;
  std::string output_;
  std::vector<Chunk> chunks_;
  std::string error_;
};

// A libvterm terminal fed with recorded output, read back as text or as a full picture of
// characters and colours to compare two moments.
class ReplayScreen {
 public:
  explicit ReplayScreen(int rows = 25, int cols = 80);
  ~ReplayScreen();
  ReplayScreen(const ReplayScreen&) = delete;
  ReplayScreen& operator=(const ReplayScreen&) = delete;

  void Feed(std::string_view bytes);
  std::string RowText(int row) const;  // counted from 1, UTF-8, trailing blanks kept
  std::string Dump() const;            // every row, trailing blanks cut, for messages
  std::string Picture() const;         // characters and colours of every cell

 private:
  VTerm* vt_ = nullptr;
  VTermScreen* screen_ = nullptr;
  int rows_;
  int cols_;
};

// The index of the first chunk after which the replayed screen equals `picture`, or -1.
int FirstChunkShowing(const std::string& output, const std::vector<Chunk>& chunks,
                      const std::string& picture);

// A scratch folder under the benchmark's build folder, removed at the end.
class ScratchFolder {
 public:
  explicit ScratchFolder(const std::filesystem::path& base);
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::filesystem::path& Path() const { return path_; }
  void Write(const std::string& name, std::string_view bytes) const;
  void CopyIn(const std::filesystem::path& source) const;

 private:
  std::filesystem::path path_;
};

}  // namespace lumvex::bench

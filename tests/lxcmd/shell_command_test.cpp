// Tests for how lxcmd starts a program: which lines count as starting lumvex, and the signal
// handling and run lock a started program gets, whether it starts directly or through the shell.
#include "lxcmd/shell_command.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace lxcmd {
namespace {

namespace fs = std::filesystem;

struct LumvexLineCase {
  const char* line;
  bool startsLumvex;
};

// Given launcher lines, we should count as starting lumvex exactly those whose first word,
// quotes aside, is lumvex or a path ending in /lumvex.
TEST(StartsLumvex, OnlyTheFirstWordCounts) {
  const std::vector<LumvexLineCase> cases = {
      {"lumvex", true},
      {"lumvex '+++3'", true},
      {"  \tlumvex e+++10", true},
      {"/usr/local/bin/lumvex", true},
      {"'lumvex' ''", true},
      {"\"./lumvex\" > out.txt", true},
      {"lumvex; sleep 15 &", false},  // the shell's word is "lumvex;": its lines get no lock
      {"lumvex-desktop", false},
      {"xlumvex", false},
      {"Lumvex", false},
      {"lumvex/ls", false},
      {"sleep 15 & lumvex", false},
      {"./probe lumvex", false},
      {"", false},
      {"   ", false},
  };
  for (const LumvexLineCase& c : cases) {
    EXPECT_EQ(c.startsLumvex, StartsLumvex(c.line)) << "[" << c.line << "]";
  }
}

struct LevelCase {
  lumvex::ProgramEnd end;
  int code;
  int level;
};

// Given each way a program can end, we should take its exit status as the error level, 128
// plus the signal for one a signal ended, and 1 for one that never started or was lost.
TEST(ErrorLevel, ComesFromHowTheProgramEnded) {
  using lumvex::ProgramEnd;
  const std::vector<LevelCase> cases = {
      {ProgramEnd::kExited, 0, 0},         {ProgramEnd::kExited, 7, 7},
      {ProgramEnd::kExited, 255, 255},     {ProgramEnd::kKilled, SIGINT, 130},
      {ProgramEnd::kKilled, SIGKILL, 137}, {ProgramEnd::kNotStarted, 0, 1},
      {ProgramEnd::kLost, 0, 1},
  };
  for (const LevelCase& c : cases) {
    lumvex::ProgramOutcome outcome;
    outcome.end = c.end;
    outcome.code = c.code;
    EXPECT_EQ(c.level, ErrorLevelOf(outcome)) << static_cast<int>(c.end) << " " << c.code;
  }
}

// The SigIgn and SigBlk masks of a /proc/PID/status text, as numbers.
struct SignalMasks {
  std::uint64_t ignored = ~std::uint64_t{0};
  std::uint64_t blocked = ~std::uint64_t{0};
};

SignalMasks MasksOf(const std::string& status) {
  SignalMasks masks;
  std::istringstream lines(status);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("SigIgn:", 0) == 0) masks.ignored = std::stoull(line.substr(7), nullptr, 16);
    if (line.rfind("SigBlk:", 0) == 0) masks.blocked = std::stoull(line.substr(7), nullptr, 16);
  }
  return masks;
}

bool Has(std::uint64_t mask, int signal) {
  return (mask >> (signal - 1)) & 1U;
}

class StartedProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/lxcmd_started.XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    folder_ = name;
    // This process at the defaults, whatever the test runner was started with.
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    sigemptyset(&byDefault.sa_mask);
    sigaction(SIGINT, &byDefault, &oldInt_);
    sigaction(SIGQUIT, &byDefault, &oldQuit_);
    // The probe is a program named lumvex that writes its own status. It reads it as cat, by
    // exec, since a shell blocks signals for moments of its own while it waits for a child.
    fs::create_directories(folder_ + "/bin");
    const std::string probe = folder_ + "/bin/lumvex";
    std::ofstream(probe) << "#!/bin/sh\nexec cat /proc/self/status > \"$1.status\"\n";
    fs::permissions(probe, fs::perms::owner_all);
    oldPath_ = getenv("PATH");
    setenv("PATH", (folder_ + "/bin:/usr/bin:/bin").c_str(), 1);
  }
  void TearDown() override {
    setenv("PATH", oldPath_.c_str(), 1);
    sigaction(SIGINT, &oldInt_, nullptr);
    sigaction(SIGQUIT, &oldQuit_, nullptr);
    fs::remove_all(folder_);
  }
  std::string Read(const std::string& name) const {
    std::ifstream in(folder_ + "/" + name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  std::string folder_;
  std::string oldPath_;
  struct sigaction oldInt_ {};
  struct sigaction oldQuit_ {};
};

// Given lxcmd at the default handling of SIGINT and SIGQUIT (which it catches and ignores while
// a program runs), we should see every program it starts, the launcher's lumvex started
// directly or through the shell and an item's command, with both at their default, neither
// ignored nor blocked; a signal lxcmd itself was started with ignored stays ignored.
TEST_F(StartedProgram, GetsInterruptAndQuitAtTheirDefaults) {
  ChildSetup setup{folder_, -1, nullptr};
  ASSERT_EQ(0, RunCommandLine("lumvex direct", setup).errorLevel);
  ASSERT_EQ(0, RunCommandLine("lumvex shell; true", setup).errorLevel);
  ASSERT_EQ(0, RunShellCommand("exec cat /proc/self/status > item.status", setup).errorLevel);
  for (const char* name : {"direct.status", "shell.status", "item.status"}) {
    const SignalMasks masks = MasksOf(Read(name));
    for (int signal : {SIGINT, SIGQUIT}) {
      EXPECT_FALSE(Has(masks.ignored, signal)) << name << " ignores " << signal;
      EXPECT_FALSE(Has(masks.blocked, signal)) << name << " blocks " << signal;
    }
  }

  signal(SIGQUIT, SIG_IGN);
  ASSERT_EQ(0, RunCommandLine("lumvex kept", setup).errorLevel);
  const SignalMasks kept = MasksOf(Read("kept.status"));
  EXPECT_TRUE(Has(kept.ignored, SIGQUIT));
  EXPECT_FALSE(Has(kept.ignored, SIGINT));
}

// Given a command that kills itself with SIGQUIT, we should see it die of it (131), as it
// would from a shell, although lxcmd ignores SIGQUIT while it waits.
TEST_F(StartedProgram, DiesOfQuit) {
  ChildSetup setup{folder_, -1, nullptr};
  EXPECT_EQ(128 + SIGQUIT, RunShellCommand("kill -QUIT $$", setup).errorLevel);
}

// Given a run lock descriptor, we should hand it (inheritable, and named by the variable) to a
// line that starts lumvex, directly or through the shell, and to no other line: their programs
// see neither the descriptor nor the variable, even when lxcmd's own environment has it.
TEST_F(StartedProgram, OnlyLumvexLinesGetTheRunLock) {
  const int lock = open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(lock, 0);
  setenv("LUMVEX_RUN_LOCK_FD", "0", 1);
  const std::string lockText = std::to_string(lock);
  // Whether descriptor `lock` is open in the program, written after its name.
  const std::string other = "[ -e /proc/$$/fd/" + lockText + " ] && echo open > other.fd; " +
                            "echo \"${LUMVEX_RUN_LOCK_FD-unset}\" > other.variable";
  std::ofstream(folder_ + "/bin/lockprobe")
      << "#!/bin/sh\n[ -e /proc/$$/fd/" << lock << " ] && echo open > \"$1.fd\"\n"
      << "echo \"${LUMVEX_RUN_LOCK_FD-unset}\" > \"$1.variable\"\n";
  fs::permissions(folder_ + "/bin/lockprobe", fs::perms::owner_all);
  std::ofstream(folder_ + "/bin/lumvex")
      << "#!/bin/sh\n[ -e /proc/$$/fd/" << lock << " ] && echo open > \"$1.fd\"\n"
      << "echo \"${LUMVEX_RUN_LOCK_FD-unset}\" > \"$1.variable\"\n";

  ChildSetup setup{folder_, lock, nullptr};
  EXPECT_EQ(0, RunCommandLine("lumvex direct", setup).errorLevel);
  EXPECT_EQ(0, RunCommandLine("lumvex shell; true", setup).errorLevel);
  EXPECT_EQ(0, RunCommandLine("lockprobe plain", setup).errorLevel);
  EXPECT_EQ(0, RunCommandLine("lockprobe viashell; true", setup).errorLevel);
  EXPECT_EQ(0, RunCommandLine(other, setup).errorLevel);
  unsetenv("LUMVEX_RUN_LOCK_FD");
  close(lock);

  for (const char* name : {"direct", "shell"}) {
    EXPECT_EQ("open\n", Read(std::string(name) + ".fd")) << name;
    EXPECT_EQ(lockText + "\n", Read(std::string(name) + ".variable")) << name;
  }
  for (const char* name : {"plain", "viashell", "other"}) {
    EXPECT_EQ("", Read(std::string(name) + ".fd")) << name;
    EXPECT_EQ("unset\n", Read(std::string(name) + ".variable")) << name;
  }
}

}  // namespace
}  // namespace lxcmd

// Programs started and waited for on POSIX: how they ended, where they started, the system's
// shell, the run lock handed on only on purpose, and a Ctrl+C noted while one ran.
#include "platform/processes.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace lumvex {
namespace {

namespace fs = std::filesystem;

class Programs : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/lumvex_programs.XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    folder_ = name;
  }
  void TearDown() override { fs::remove_all(folder_); }
  std::string Read(const std::string& name) const {
    std::ifstream in(folder_ + "/" + name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  ProgramOutcome Shell(const std::string& line, int runLockFd = -1) const {
    return RunAndWait({ShellCommandArguments(line), false, folder_, runLockFd});
  }

  std::string folder_;
};

struct EndCase {
  const char* line;
  ProgramEnd end;
  int code;
};

// Given command lines that end in each way, we should get the exit status or the signal that
// ended each, through the system's shell exactly as it runs a typed line.
TEST_F(Programs, TellsHowTheProgramEnded) {
  const std::vector<EndCase> cases = {
      {"true", ProgramEnd::kExited, 0},
      {"exit 3", ProgramEnd::kExited, 3},
      {"exit 255", ProgramEnd::kExited, 255},
      {"x=4; exit $((x + 1))", ProgramEnd::kExited, 5},
      {"kill -TERM $$", ProgramEnd::kKilled, SIGTERM},
      {"kill -KILL $$", ProgramEnd::kKilled, SIGKILL},
      {"lumvex_no_such_program_anywhere", ProgramEnd::kExited, 127},
  };
  for (const EndCase& c : cases) {
    SCOPED_TRACE(c.line);
    const ProgramOutcome outcome = Shell(c.line);
    EXPECT_EQ(c.end, outcome.end);
    EXPECT_EQ(c.code, outcome.code);
    EXPECT_FALSE(outcome.interruptNoted);
  }
}

// Given a program by name, we should find it on PATH only when asked to, start it in the
// folder given with the arguments given, and say why one that cannot start did not.
TEST_F(Programs, StartsInTheFolderWithTheArgumentsGiven) {
  ProgramOutcome outcome =
      RunAndWait({{"sh", "-c", "pwd > where; printf '%s|' \"$@\" > args", "sh", "one two", "", "*"},
                  true,
                  folder_,
                  -1});
  EXPECT_EQ(ProgramEnd::kExited, outcome.end);
  EXPECT_EQ(fs::canonical(folder_).string() + "\n", Read("where"));
  EXPECT_EQ("one two||*|", Read("args"));

  outcome = RunAndWait({{"sh", "-c", "true"}, false, folder_, -1});
  EXPECT_EQ(ProgramEnd::kNotStarted, outcome.end);
  EXPECT_EQ(ENOENT, outcome.error);
  outcome = RunAndWait({{"/bin/true"}, false, folder_ + "/missing", -1});
  EXPECT_EQ(ProgramEnd::kNotStarted, outcome.end);
  EXPECT_EQ(ENOENT, outcome.error);
}

// Given the run lock's descriptor, we should hand it and its variable to the program only when
// asked to; otherwise the program sees neither, even when this process's environment names it.
TEST_F(Programs, HandsTheRunLockOnlyWhenAsked) {
  const int lock = open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(lock, 0);
  setenv("LUMVEX_RUN_LOCK_FD", "0", 1);
  const std::string probe =
      "[ -e /proc/$$/fd/" + std::to_string(lock) +
      " ] && echo open > $0.fd; echo \"${LUMVEX_RUN_LOCK_FD-unset}\" > $0.var";
  EXPECT_EQ(ProgramEnd::kExited,
            RunAndWait({{"sh", "-c", probe, "with"}, true, folder_, lock}).end);
  EXPECT_EQ(ProgramEnd::kExited,
            RunAndWait({{"sh", "-c", probe, "without"}, true, folder_, -1}).end);
  unsetenv("LUMVEX_RUN_LOCK_FD");
  close(lock);
  EXPECT_EQ("open\n", Read("with.fd"));
  EXPECT_EQ(std::to_string(lock) + "\n", Read("with.var"));
  EXPECT_EQ("", Read("without.fd"));
  EXPECT_EQ("unset\n", Read("without.var"));
}

// Given a Ctrl+C that reaches this process while a program runs, we should note it and go on
// waiting for the program, with this process's own handling of SIGINT back afterwards.
TEST_F(Programs, NotesAnInterruptWhileAProgramRuns) {
  const auto old = std::signal(SIGINT, SIG_IGN);
  std::signal(SIGINT, SIG_DFL);
  const ProgramOutcome outcome = Shell("kill -INT $PPID; sleep 0.2; exit 4");
  EXPECT_EQ(ProgramEnd::kExited, outcome.end);
  EXPECT_EQ(4, outcome.code);
  EXPECT_TRUE(outcome.interruptNoted);
  EXPECT_EQ(SIG_DFL, std::signal(SIGINT, old));

  EXPECT_FALSE(Shell("exit 0").interruptNoted);  // the note is this program's alone
}

}  // namespace
}  // namespace lumvex

// The quiet check as a shell line or a timer runs it: no terminal, standard output and error
// kept apart, the answer in the exit status alone.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <map>

#include "support/pty_terminal.h"

namespace lumvex::e2e {
namespace {

struct PlainRun {
  int status = -1;  // the exit status, -1 when the program did not exit
  std::string out;
  std::string err;
};

// Runs `options` with no terminal at all: standard input from /dev/null, output and error
// into files of a folder of their own.
PlainRun RunWithoutTerminal(const LaunchOptions& options) {
  TempFolder streams;
  const std::string outPath = (streams.Path() / "out").string();
  const std::string errPath = (streams.Path() / "err").string();
  std::vector<std::string> argStrings{options.program};
  argStrings.insert(argStrings.end(), options.args.begin(), options.args.end());
  std::vector<char*> argv = NullTerminated(argStrings);
  std::vector<std::string> envStrings = EnvironmentStrings(EnvironmentOf(options.env));
  std::vector<char*> envp = NullTerminated(envStrings);
  const pid_t pid = fork();
  if (pid == 0) {
    const int in = open("/dev/null", O_RDONLY);
    const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (in < 0 || out < 0 || err < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0 ||
        chdir(options.workingDirectory.c_str()) != 0) {
      _exit(127);
    }
    execve(options.program.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  PlainRun run;
  int status = 0;
  if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status)) {
    run.status = WEXITSTATUS(status);
  }
  run.out = streams.Read("out").value_or("");
  run.err = streams.Read("err").value_or("");
  return run;
}

std::map<std::string, std::string> Contents(const TempFolder& folder) {
  std::map<std::string, std::string> contents;
  for (const std::string& name : folder.Names()) contents[name] = folder.Read(name).value_or("");
  return contents;
}

struct Row {
  const char* name;
  const char* record;   // data file 1's first line; the check runs on 15 June 2024 at 09:00
  const char* status1;  // item 1's status letter
  bool file1;
  int status;
  const char* err;
  friend void PrintTo(const Row& r, std::ostream* os) { *os << r.name; }
};

class DueCheckBinary : public ::testing::TestWithParam<Row> {};

TEST_P(DueCheckBinary, AnswersByStatusAndLeavesTheFolderAlone) {
  // Given a run folder of each kind and no terminal, we should get the status, nothing on
  // standard output, one line on standard error only for a bad pair, and the folder as it was.
  const Row& row = GetParam();
  TempFolder folder;
  if (row.file1) {
    ASSERT_TRUE(folder.Write("lumvex.d1", FirstDataFile(row.record, {{"Backup", "M", row.status1},
                                                                     {"Mail", "L", "D"}})));
  }
  ASSERT_TRUE(folder.Write("lumvex.d2", SecondDataFile({"echo backup", "echo mail"})));
  ASSERT_TRUE(folder.Write("lumvex.log", "earlier line\n"));
  const auto before = Contents(folder);

  LaunchOptions options = LumvexIn(folder, {"--due"});
  if (!options.UseFaketime("@2024-06-15 09:00:00")) GTEST_SKIP() << "libfaketime missing";
  const PlainRun run = RunWithoutTerminal(options);

  EXPECT_EQ(run.status, row.status);
  EXPECT_EQ(run.out, "");
  std::string err = row.err;
  if (const size_t at = err.find("<folder>"); at != std::string::npos) {
    err.replace(at, 8, std::filesystem::canonical(folder.Path()).string());
  }
  EXPECT_EQ(run.err, err);
  EXPECT_EQ(Contents(folder), before);
}

// 15 June 2024 is day 11855 of the program's count; the cut-off is 03:00.
INSTANTIATE_TEST_SUITE_P(
    Folders, DueCheckBinary,
    ::testing::Values(Row{"NewRunDay", "\"06-14-2024\",11854,28800,10800", "D", true, 0, ""},
                      Row{"OpenItem", "\"06-15-2024\",11855,28800,10800", "R", true, 1, ""},
                      Row{"AllDone", "\"06-15-2024\",11855,28800,10800", "D", true, 3, ""},
                      Row{"MissingFile", "", "", false, 4,
                          "lumvex: lumvex.d1 is missing in <folder>; nothing was checked.\n"}),
    [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace lumvex::e2e

// The plain reason after a fatal report, from the real binary with a file step made to fail as
// a read-only folder, a full disk or an unreadable file would: the report, then one line that
// names the file and gives the system's own words.
#include <gtest/gtest.h>

#include <filesystem>

#include "reliability/reliability_support.h"

namespace lumvex::reliability {
namespace {

using namespace std::chrono_literals;

struct ReasonCase {
  const char* name;
  const char* tail;
  const char* op;    // the fault shim's step
  const char* file;  // the file it fails on
  const char* errnoName;
  std::string err;  // standard error, whole
  friend void PrintTo(const ReasonCase& c, std::ostream* os) { *os << c.name; }
};

class PlainReason : public ::testing::TestWithParam<ReasonCase> {};

TEST_P(PlainReason, FollowsTheReportOnStandardError) {
  // Given a start with no terminal whose file step fails, we should end with status 1, the
  // report as it always was, and the reason on the next line.
  const ReasonCase& c = GetParam();
  TempFolder folder;
  ASSERT_TRUE(folder.Write(
      kFile1, FirstFileText("06-14-2024", 11854, 36000, 14400, {{"Backup", "H", "N"}})));
  ASSERT_TRUE(folder.Write(kFile2, SecondDataFile({"echo backup"})));
  LaunchOptions options = e2e::LumvexIn(folder, {c.tail});
  if (c.op != nullptr) {
    AddPreload(options, "fail_file_step",
               {{"LUMVEX_FAIL_OP", c.op},
                {"LUMVEX_FAIL_NAME", c.file},
                {"LUMVEX_FAIL_ERRNO", c.errnoName}});
  } else {
    std::filesystem::remove(folder.Path() / c.file);
    std::filesystem::create_directory(folder.Path() / c.file);
  }
  const PlainRun run = RunWithoutTerminal(options, OutputTo::kFile, 15s);
  ASSERT_TRUE(run.started);
  ASSERT_FALSE(run.timedOut);
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.err, c.err);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, PlainReason,
    ::testing::Values(ReasonCase{"ReadOnlyFolder", "/1", "create", ".lumvex.d1", "EROFS",
                                 "\nError 70  at pgm-ctr: 310 \n"
                                 "lumvex: cannot replace lumvex.d1: Read-only file system\n"},
                      ReasonCase{"NoWritePermission", "/1", "create", ".lumvex.d1", "EACCES",
                                 "\nError 70  at pgm-ctr: 310 \n"
                                 "lumvex: cannot replace lumvex.d1: Permission denied\n"},
                      ReasonCase{"FullDiskAtTheHandOff", "/1", "write", ".lxshell.bat", "ENOSPC",
                                 "\nError 61  at pgm-ctr: 410 \n"
                                 "lumvex: cannot replace lxshell.bat: No space left on device\n"},
                      ReasonCase{"UnreadableCommands", "/L", "open", "lumvex.d2", "EACCES",
                                 "\nError 70  at pgm-ctr: 210 \n"
                                 "lumvex: cannot read lumvex.d2: Permission denied\n"},
                      ReasonCase{"ReadFailsPartWay", "/L", "read", "lumvex.d1", "EIO",
                                 "\nError 57  at pgm-ctr: 110 \n"
                                 "lumvex: cannot read lumvex.d1: Input/output error\n"},
                      ReasonCase{"FolderInPlaceOfDataFile2", "/L", nullptr, "lumvex.d2", "",
                                 "\nError 75  at pgm-ctr: 210 \n"
                                 "lumvex: cannot read lumvex.d2: Is a directory\n"}),
    [](const ::testing::TestParamInfo<ReasonCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace lumvex::reliability

// The quiet check: its exit status for each kind of folder, its one line for a bad pair, and
// that it leaves the folder exactly as it found it.
#include "app/due_check.h"

#include <gtest/gtest.h>
#if !defined(_WIN32)
#include <sys/stat.h>
#endif
#if !defined(_WIN32)
#include <unistd.h>
#endif

#include <cerrno>
#include <filesystem>
#include <map>

#include "app/start_up.h"
#include "store/calendar.h"
#include "store/data_files.h"
#include "support/cut_off_save.h"
#include "support/data_file_bytes.h"
#include "support/fake_platform.h"

namespace lumvex {
namespace {

using testing::FakePlatform;
using testing::FirstDataFile;
using testing::SecondDataFile;
using testing::SlotFields;

constexpr long kHour = 3600;

// Every file of the folder with its bytes (a folder named in it shows as "<folder>").
std::map<std::string, std::string> FolderContents(const FakePlatform& fake) {
  return fake.Contents();
}

struct Folder {
  const char* what;
  bool newRunDay;  // the run record is yesterday's: the check runs after the cut-off
  std::vector<SlotFields> slots;
  int commands;          // commands in data file 2 (out of step when not one per slot)
  bool file1 = true;     // present
  bool file2 = true;     // present
  bool damaged = false;  // data file 1 ends after its run record
  int status = 0;
  std::string stderrLine = "";
};

TEST(DueCheck, StatusForEveryKindOfFolderAndNothingChanged) {
  // Given a folder of each kind, we should answer by the status alone, say one plain line only
  // for a bad pair, and write, lock, log and show nothing.
  const Folder folders[] = {
      {"new run day",
       true,
       {{"Backup", "M", "D"}, {"Mail", "L", "D"}},
       2,
       true,
       true,
       false,
       kDueNewRunDay},
      {"new run day, no items", true, {}, 0, true, true, false, kDueNothing},
      {"same day, one due",
       false,
       {{"Backup", "M", "D"}, {"Mail", "L", "N"}},
       2,
       true,
       true,
       false,
       kDueOpenItems},
      {"same day, one handed off",
       false,
       {{"Backup", "H", "R"}, {"Mail", "L", "D"}},
       2,
       true,
       true,
       false,
       kDueOpenItems},
      {"same day, all done",
       false,
       {{"Backup", "M", "D"}, {"Mail", "L", "D"}},
       2,
       true,
       true,
       false,
       kDueNothing},
      {"same day, no items", false, {}, 0, true, true, false, kDueNothing},
      {"data file 1 missing",
       false,
       {{"Backup", "M", "N"}},
       1,
       false,
       true,
       false,
       kDueBadFiles,
       "lumvex: lumvex.d1 is missing in <folder>; nothing was checked.\n"},
      {"data file 2 missing",
       false,
       {{"Backup", "M", "N"}},
       1,
       true,
       false,
       false,
       kDueBadFiles,
       "lumvex: lumvex.d2 is missing in <folder>; nothing was checked.\n"},
      {"data file 1 damaged",
       false,
       {{"Backup", "M", "N"}},
       1,
       true,
       true,
       true,
       kDueBadFiles,
       "lumvex: lumvex.d1 is damaged: it ends before all its fields; nothing was checked.\n"},
      {"out of step",
       false,
       {{"Backup", "M", "N"}, {"Mail", "L", "N"}},
       1,
       true,
       true,
       false,
       kDueBadFiles,
       "lumvex: lumvex.d1 and lumvex.d2 are out of step (2 names, 1 commands); nothing was "
       "checked.\n"},
  };
  for (const Folder& f : folders) {
    SCOPED_TRACE(f.what);
    FakePlatform fake;
    fake.SetClock(2024, 6, 15, 9 * kHour);
    const long today = static_cast<long>(DayNumber(6, 15, 2024));
    const std::string record =
        f.newRunDay ? testing::RunRecordLine("06-14-2024", today - 1, 8 * kHour, 3 * kHour)
                    : testing::RunRecordLine("06-15-2024", today, 8 * kHour, 3 * kHour);
    std::vector<std::string> commands;
    for (int i = 0; i < f.commands; ++i) commands.push_back("echo " + std::to_string(i));
    if (f.file1) {
      fake.PutFile(kDataFile1, f.damaged ? record + "\r\n" : FirstDataFile(record, f.slots));
    }
    if (f.file2) fake.PutFile(kDataFile2, SecondDataFile(commands));
    fake.PutFile("lumvex.log", "earlier line\n");
    const auto before = FolderContents(fake);

    EXPECT_EQ(RunProgram(fake, fake.runFolder, "--due"), f.status);

    EXPECT_EQ(fake.fatalReport, fake.NamingFolder(f.stderrLine));
    EXPECT_EQ(fake.output, "");
    EXPECT_EQ(FolderContents(fake), before);
    EXPECT_TRUE(fake.history.empty());
    EXPECT_EQ(fake.lock.takes, 0);
    EXPECT_EQ(fake.presents, 0);
    EXPECT_TRUE(fake.waits.empty());
  }
}

TEST(DueCheck, FollowsTheCutOff) {
  // Given yesterday's run after the cut-off, we should see the same run day until the cut-off
  // and a new one from it, as the daily start does.
  struct Case {
    double now;
    int status;
  } cases[] = {{2 * kHour, kDueNothing},
               {3 * kHour - 1, kDueNothing},
               {3 * kHour, kDueNewRunDay},
               {20 * kHour, kDueNewRunDay}};
  for (const Case& c : cases) {
    FakePlatform fake;
    fake.clockStep = 0;
    fake.SetClock(2024, 6, 15, c.now);
    const long today = static_cast<long>(DayNumber(6, 15, 2024));
    fake.PutFile(kDataFile1, FirstDataFile(testing::RunRecordLine("06-14-2024", today - 1,
                                                                  22 * kHour, 3 * kHour),
                                           {{"Backup", "M", "D"}}));
    fake.PutFile(kDataFile2, SecondDataFile({"echo backup"}));
    EXPECT_EQ(RunProgram(fake, fake.runFolder, "--due"), c.status) << c.now;
  }
}

TEST(DueCheck, AWrongClockOnEitherSideOfTheRecord) {
  // Given every item done, we should answer as the daily start decides: a record more than a
  // day ahead of the clock (2031 under 2027) and the never-run record under a clock of 1985
  // are new run days; a record a few hours ahead (a clock put back) is the same run day.
  struct Case {
    const char* what;
    int year;
    std::string record;
    int status;
  } cases[] = {
      {"record of 2031 in 2027", 2027,
       testing::RunRecordLine("03-01-2031", static_cast<long>(DayNumber(3, 1, 2031)), 9 * kHour,
                              3 * kHour),
       kDueNewRunDay},
      {"never run, 1985", 1985, testing::RunRecordLine("", 0, 0, 3 * kHour), kDueNewRunDay},
      {"never run, 2027", 2027, testing::RunRecordLine("", 0, 0, 3 * kHour), kDueNewRunDay},
      {"three hours ahead", 2027,
       testing::RunRecordLine("06-15-2027", static_cast<long>(DayNumber(6, 15, 2027)), 12 * kHour,
                              3 * kHour),
       kDueNothing},
  };
  for (const Case& c : cases) {
    FakePlatform fake;
    fake.clockStep = 0;
    fake.SetClock(c.year, 6, 15, 9 * kHour);
    fake.PutFile(kDataFile1, FirstDataFile(c.record, {{"Backup", "M", "D"}}));
    fake.PutFile(kDataFile2, SecondDataFile({"echo backup"}));
    EXPECT_EQ(RunProgram(fake, fake.runFolder, "--due"), c.status) << c.what;
  }
}

// A folder whose editor's save was cut off after its first rename: data file 1 new with all
// done, data file 2 old, the note of the save whole; with the new and the old copy the note
// needs, as a kill leaves them, unless a case takes one away.
class DueCheckCutOffSave : public ::testing::Test {
 protected:
  void SetUp() override {
    fake.SetClock(2024, 6, 15, 9 * kHour);
    const long today = static_cast<long>(DayNumber(6, 15, 2024));
    const std::string line = testing::RunRecordLine("06-15-2024", today, 8 * kHour, 3 * kHour);
    old1 = FirstDataFile(line, {{"Backup", "M", "N"}});
    new1 = FirstDataFile(line, {{"Backup", "M", "D"}});
    old2 = SecondDataFile({"echo backup"});
    new2 = SecondDataFile({"echo new"});
    fake.PutFile(kDataFile1, new1);
    fake.PutFile(kDataFile2, old2);
    fake.PutFile(testing::kPendingSave,
                 testing::PendingSaveText({{kDataFile1, old1, new1}, {kDataFile2, old2, new2}}));
    fake.PutFile(testing::NewCopyOf(kDataFile2), new2);
    fake.PutFile(testing::OldCopyOf(kDataFile1), old1);
  }
  FakePlatform fake;
  std::string old1, new1, old2, new2;
};

TEST_F(DueCheckCutOffSave, IsWorkForAStartAndLeavesTheFolderAsItIs) {
  // Given the save that can be finished, we should send a start to finish it rather than judge
  // the pair (all done here), and change nothing.
  ASSERT_EQ(fake.runFolder.FindCutOffSave({kDataFile1, kDataFile2}), CutOffSave::kToFinish);
  const auto before = FolderContents(fake);
  EXPECT_EQ(RunProgram(fake, fake.runFolder, "--due"), kDueOpenItems);
  EXPECT_EQ(FolderContents(fake), before);
  EXPECT_EQ(fake.lock.takes, 0);
}

TEST_F(DueCheckCutOffSave, ThatCanBeNeitherFinishedNorUndoneIsADamagedFolder) {
  // Given the new copy of data file 2 and the old copy of data file 1 both gone, no start can
  // make a pair of them: we should answer 4 with one line, as for damaged files.
  fake.RemoveFile(testing::NewCopyOf(kDataFile2));
  fake.RemoveFile(testing::OldCopyOf(kDataFile1));
  EXPECT_EQ(RunProgram(fake, fake.runFolder, "--due"), kDueBadFiles);
  EXPECT_NE(fake.fatalReport.find("cut off"), std::string::npos) << fake.fatalReport;
  EXPECT_EQ(fake.fatalReport.find('\n'), fake.fatalReport.size() - 1) << fake.fatalReport;
}

// Symbolic links and FIFOs in the run folder: a POSIX folder's.
#if !defined(_WIN32)
TEST(DueCheck, ARecordThatIsNoNoteOfOursLeavesTheAnswerToThePair) {
  // Given a folder, a FIFO or a link in the note's place (nothing the program wrote, and
  // nothing a start can remove for good), we should answer for the pair alone: here nothing is
  // due, so no login starts a chain for it.
  for (const char* kind : {"folder", "fifo", "link"}) {
    FakePlatform fake{testing::OnDisk{}};
    fake.SetClock(2024, 6, 15, 9 * kHour);
    const long today = static_cast<long>(DayNumber(6, 15, 2024));
    fake.PutFile(kDataFile1,
                 FirstDataFile(testing::RunRecordLine("06-15-2024", today, 8 * kHour, 3 * kHour),
                               {{"Backup", "M", "D"}}));
    fake.PutFile(kDataFile2, SecondDataFile({"echo backup"}));
    const std::filesystem::path record =
        std::filesystem::path(fake.folder()) / ".lumvex-pending-save";
    if (std::string(kind) == "folder") {
      std::filesystem::create_directories(record / "inside");
    } else if (std::string(kind) == "fifo") {
      ASSERT_EQ(0, mkfifo(record.c_str(), 0600));
    } else {
      std::filesystem::create_symlink(std::filesystem::path(fake.folder()) / kDataFile1, record);
    }
    EXPECT_EQ(RunProgram(fake, fake.runFolder, "--due"), kDueNothing) << kind;
  }
}
#endif

TEST(DueCheck, UnreadableDataFileNamesItAndTheReason) {
  // Given a data file that cannot be read (here a folder in its place), we should name the
  // file and give status 4.
  FakePlatform fake;
  fake.PutFolder(kDataFile1);
  fake.PutFile(kDataFile2, SecondDataFile({}));
  EXPECT_EQ(RunProgram(fake, fake.runFolder, "--due"), kDueBadFiles);
  EXPECT_NE(fake.fatalReport.find("lumvex.d1"), std::string::npos) << fake.fatalReport;
  EXPECT_EQ(fake.fatalReport.find('\n'), fake.fatalReport.size() - 1) << fake.fatalReport;
}

}  // namespace
}  // namespace lumvex

namespace lumvex {
namespace {

TEST(DueCheck, AFolderTheRunCannotSaveInIsOneLineWhenThereIsSomethingToOffer) {
  // Given a folder that cannot be written (a read-only file system), we should answer 4 with
  // one line naming the folder and the reason when a start would have something to offer, and
  // the plain answer when it would not; and a folder that can be written should pass.
  const std::string folder = std::filesystem::current_path().string();
  const std::string line =
      "lumvex: the run cannot save in " + folder + ": Read-only file system.\n";
  struct Case {
    const char* what;
    bool newRunDay;
    const char* status;
    int blocked;
    int answer;
    std::string line;
  } cases[] = {
      {"new run day", true, "D", EROFS, kDueBadFiles, line},
      {"items open", false, "N", EROFS, kDueBadFiles, line},
      {"all done", false, "D", EROFS, kDueNothing, ""},
      {"new run day, writable", true, "D", 0, kDueNewRunDay, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakePlatform fake;
    fake.disk.folderWriteError = c.blocked;
    fake.SetClock(2024, 6, 15, 9 * kHour);
    const long today = static_cast<long>(DayNumber(6, 15, 2024));
    const std::string record =
        c.newRunDay ? testing::RunRecordLine("06-14-2024", today - 1, 8 * kHour, 3 * kHour)
                    : testing::RunRecordLine("06-15-2024", today, 8 * kHour, 3 * kHour);
    fake.PutFile(kDataFile1, FirstDataFile(record, {{"Backup", "H", c.status}}));
    fake.PutFile(kDataFile2, SecondDataFile({"echo backup"}));
    EXPECT_EQ(RunProgram(fake, fake.runFolder, "--due"), c.answer);
    EXPECT_EQ(fake.fatalReport, c.line);
    const DueAnswer answer = AnswerDue(fake, fake.runFolder);
    EXPECT_EQ(answer.cannotSave, !c.line.empty());
  }
}

}  // namespace
}  // namespace lumvex

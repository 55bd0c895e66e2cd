// One run at a time in a folder: which starts take the run lock, what a refused start does
// (nothing at all but its one line), and the clearing of what killed saves left, which only
// the lock's holder may do.
#include <gtest/gtest.h>
#if !defined(_WIN32)
#include <sys/stat.h>
#endif

#include <filesystem>
#include <string>
#include <vector>

#include "app/start_up.h"
#include "run/hand_off.h"
#include "store/calendar.h"
#include "store/data_files.h"
#include "support/cut_off_save.h"
#include "support/fake_platform.h"

namespace lumvex {
namespace {

using testing::FakePlatform;

constexpr const char* kRefusal =
    "lumvex: a run is already going on in this folder; nothing was changed.\n";

class RunLock : public ::testing::Test {
 protected:
  void SetUp() override {
    // Item 1 due in the run day of the last stamp, so a daily start hands it off.
    table.items[0] = Item{"backup", "H", "N", "echo backup"};
    table.items[1] = Item{"mail", "L", "R", "echo mail"};
    Put(table);
  }
  void Put(const ItemTable& t) {
    fake.PutFile(kDataFile1, DataFile1Text(record, t));
    fake.PutFile(kDataFile2, DataFile2Text(t));
  }

  FakePlatform fake;
  ItemTable table;
  RunRecord record{"06-15-2024", DayNumber(6, 15, 2024), 8 * 3600, 4 * 3600};
};

TEST_F(RunLock, EveryModeThatCanSaveIsRefusedWhileAnotherRunHoldsTheLock) {
  // Given another run going on in the folder, a start of any mode that can save should end
  // with status 75 and its one line, and touch neither the screen nor any file.
  for (const char* tail : {"", "/S", "/s", "/F", "/3", "/0", "+++1", "e+++2", "+++h2", "/X"}) {
    FakePlatform f;
    f.PutFile(kDataFile1, fake.FileBytes(kDataFile1));
    f.PutFile(kDataFile2, fake.FileBytes(kDataFile2));
    f.lock.answer = RunLockState::kHeldElsewhere;
    EXPECT_EQ(RunProgram(f, f.runFolder, tail), kExitRunGoingOn) << tail;
    EXPECT_EQ(f.fatalReport, kRefusal) << tail;
    EXPECT_EQ(f.presents, 0) << tail;  // no terminal set-up at all
    EXPECT_TRUE(f.waits.empty()) << tail;
    EXPECT_TRUE(f.beeps.empty()) << tail;
    EXPECT_TRUE(f.output.empty()) << tail;
    EXPECT_EQ(f.FileBytes(kDataFile1), fake.FileBytes(kDataFile1)) << tail;
    EXPECT_EQ(f.FileBytes(kDataFile2), fake.FileBytes(kDataFile2)) << tail;
    EXPECT_FALSE(f.HasFile(kHandOffFile)) << tail;
    ASSERT_EQ(f.history.size(), 1u) << tail;
    EXPECT_EQ(f.history[0].substr(19), " start refused: a run is already going on in this folder");
  }
}

TEST_F(RunLock, ListAndHelpNeedNoLock) {
  for (const char* tail : {"/L", "/l", "/?", "h"}) {
    FakePlatform f;
    f.PutFile(kDataFile1, fake.FileBytes(kDataFile1));
    f.PutFile(kDataFile2, fake.FileBytes(kDataFile2));
    f.lock.answer = RunLockState::kHeldElsewhere;
    f.AddKey('k', 1);
    EXPECT_EQ(RunProgram(f, f.runFolder, tail), 0) << tail;
    EXPECT_EQ(f.lock.takes, 0) << tail;
    EXPECT_TRUE(f.fatalReport.empty()) << tail;
    EXPECT_TRUE(f.history.empty()) << tail;
  }
}

TEST_F(RunLock, ListOfOutOfStepFilesWouldSaveSoItIsRefused) {
  // Given out-of-step files, /L goes on to the setup editor, which saves: refused.
  table.items[1].command.clear();
  Put(table);
  const std::string before = fake.FileBytes(kDataFile1);
  fake.lock.answer = RunLockState::kHeldElsewhere;
  EXPECT_EQ(RunProgram(fake, fake.runFolder, "/L"), kExitRunGoingOn);
  EXPECT_EQ(fake.fatalReport, kRefusal);
  EXPECT_EQ(fake.presents, 0);
  EXPECT_TRUE(fake.waits.empty());  // not even the out-of-step message
  EXPECT_EQ(fake.FileBytes(kDataFile1), before);
}

TEST_F(RunLock, StartsTakeTheLockOnceAndGoOnWhenItIsTheirs) {
  EXPECT_EQ(RunProgram(fake, fake.runFolder, ""), 0);
  EXPECT_EQ(fake.lock.takes, 1);
  EXPECT_EQ(fake.FileBytes(kHandOffFile), HandOffFileText("echo backup", 1));
  EXPECT_TRUE(fake.fatalReport.empty());
}

TEST_F(RunLock, FolderThatCannotBeLockedIsNoReasonToRefuse) {
  // A folder that cannot be opened for the lock at all: the run goes on without it.
  fake.lock.answer = RunLockState::kUnavailable;
  EXPECT_EQ(RunProgram(fake, fake.runFolder, ""), 0);
  EXPECT_EQ(fake.FileBytes(kHandOffFile), HandOffFileText("echo backup", 1));
}

TEST_F(RunLock, HolderClearsWhatKilledSavesLeftAndNobodyElseDoes) {
  // Given the temporary files of killed saves of the data files and the hand-off file, the
  // start that holds the lock should remove them before it does anything else; a start
  // without the lock, even one that saves, leaves them, since another save may own them.
  // Only the names saves make are theirs: a user's copies beside them are not.
  const std::vector<std::string> leftovers = {".lumvex.d1.lumvex-new", ".lumvex.d2.lumvex-new",
                                              ".lxshell.bat.lumvex-new"};
  const std::vector<std::string> notOurs = {
      ".lumvex.d1.notes",  ".lumvex.d3.Ab12Cd",   "lumvex.d1.Ab12Cd",   ".lumvex.d1.backup",
      ".lumvex.d2.backup", ".lxshell.bat.old123", ".lumvex.d1.lumvex-", "lumvex.d1.lumvex-new"};
  struct Case {
    RunLockState lock;
    const char* tail;
    bool cleared;
  } cases[] = {
      {RunLockState::kHeld, "", true},           {RunLockState::kHeld, "+++2", true},
      {RunLockState::kUnavailable, "", false},  // saves (the hand-off) without the lock
      {RunLockState::kHeldElsewhere, "", false}, {RunLockState::kHeldElsewhere, "/L", false},
  };
  for (const Case& c : cases) {
    FakePlatform f;
    f.PutFile(kDataFile1, fake.FileBytes(kDataFile1));
    f.PutFile(kDataFile2, fake.FileBytes(kDataFile2));
    for (const auto& name : leftovers) f.PutFile(name, "half a save");
    for (const auto& name : notOurs) f.PutFile(name, "keep");
    f.lock.answer = c.lock;
    f.AddKey('k', 1);
    RunProgram(f, f.runFolder, c.tail);
    for (const auto& name : leftovers) {
      // Without the lock the hand-off still saves data file 1 and the hand-off file, through
      // these very names.
      if (c.lock == RunLockState::kUnavailable && name != ".lumvex.d2.lumvex-new") continue;
      EXPECT_EQ(f.HasFile(name), !c.cleared) << name << " after \"" << c.tail << '"';
    }
    for (const auto& name : notOurs) EXPECT_EQ(f.FileBytes(name), "keep") << name;
  }
}

// A save of both data files cut off by a kill after its record of pending renames was whole:
// data file 1 renamed into place, data file 2 still in its temporary. Item 2's command is gone
// from the new pair, so a mix would give item 2 item 3's command with equal counts.
class CutOffPairSave : public RunLock {
 protected:
  void SetUp() override {
    RunLock::SetUp();
    table.items[2] = Item{"news", "L", "N", "echo news"};
    Put(table);
    newTable = table;
    newTable.items[1] = newTable.items[2];
    newTable.items[2] = Item{};
    fake.PutFile(kDataFile1, DataFile1Text(record, newTable));
    fake.PutFile(".lumvex.d2.lumvex-new", DataFile2Text(newTable));
    fake.PutFile(".lumvex.d1.lumvex-old", DataFile1Text(record, table));
  }
  std::string Record(bool whole) const {
    return testing::PendingSaveText(
        {{kDataFile1, DataFile1Text(record, table), DataFile1Text(record, newTable)},
         {kDataFile2, DataFile2Text(table), DataFile2Text(newTable)}},
        whole);
  }
  ItemTable newTable;
};

TEST_F(CutOffPairSave, TheNextListOrRunCompletesItBeforeReadingThePair) {
  // Given the whole record, a list start (which otherwise needs no lock) and a daily start
  // should each complete the save first, so they show and run the new pair.
  for (const char* tail : {"/L", ""}) {
    FakePlatform f;
    f.PutFile(kDataFile1, fake.FileBytes(kDataFile1));
    f.PutFile(kDataFile2, fake.FileBytes(kDataFile2));
    f.PutFile(".lumvex.d2.lumvex-new", fake.FileBytes(".lumvex.d2.lumvex-new"));
    f.PutFile(".lumvex-pending-save", Record(true));
    f.AddKey('q', 1);
    RunProgram(f, f.runFolder, tail);
    EXPECT_EQ(f.lock.takes, 1) << tail;
    EXPECT_EQ(f.FileBytes(kDataFile2), DataFile2Text(newTable)) << tail;
    EXPECT_FALSE(f.HasFile(".lumvex-pending-save")) << tail;
    EXPECT_FALSE(f.HasFile(".lumvex.d2.lumvex-new")) << tail;
  }
}

TEST_F(CutOffPairSave, ATornRecordIsUndoneAndTheOldPairStays) {
  // Given the record cut off while it was written, no rename has happened yet (here both
  // temporaries are still there): the lock's holder removes them and the record.
  fake.PutFile(kDataFile1, DataFile1Text(record, table));
  fake.PutFile(".lumvex.d1.lumvex-new", DataFile1Text(record, newTable));
  fake.PutFile(".lumvex-pending-save", Record(false));
  const std::string old1 = fake.FileBytes(kDataFile1);
  const std::string old2 = fake.FileBytes(kDataFile2);
  fake.AddKey('q', 1);
  RunProgram(fake, fake.runFolder, "/L");
  EXPECT_EQ(fake.FileBytes(kDataFile1), old1);
  EXPECT_EQ(fake.FileBytes(kDataFile2), old2);
  for (const char* gone :
       {".lumvex-pending-save", ".lumvex.d1.lumvex-new", ".lumvex.d2.lumvex-new"}) {
    EXPECT_FALSE(fake.HasFile(gone)) << gone;
  }
}

TEST_F(CutOffPairSave, APlantedNoteThatNamesOtherPathsRenamesNothing) {
  // Given a note in an earlier shape that names paths of its own (one absolute, one through
  // "../"), each with a new copy beside it, we should rename and remove nothing but the
  // program's own names: the files it names stay, and so do the copies beside them.
  namespace fs = std::filesystem;
  Put(table);
  const fs::path elsewhere = fs::path(fake.folder()) / "elsewhere";
  fake.PutFolder("elsewhere");
  fake.PutFile("elsewhere/victim.txt", "precious\n");
  fake.PutFile("elsewhere/.victim.txt.lumvex-new", "id > pwned.txt\n");
  fake.PutFile("elsewhere/other.txt", "also precious\n");
  fake.PutFile("elsewhere/.other.txt.lumvex-new", "id > pwned.txt\n");
  const std::string up =
      "../" + fs::path(fake.folder()).filename().string() + "/elsewhere/other.txt";
  fake.PutFile(".lumvex-pending-save", "lumvex pending renames\n" +
                                           (elsewhere / "victim.txt").string() + "\n" +
                                           fake.folder() + "/" + up + "\nend\n");
  fake.AddKey('q', 1);
  RunProgram(fake, fake.runFolder, "/L");
  EXPECT_EQ(fake.FileBytes("elsewhere/victim.txt"), "precious\n");
  EXPECT_EQ(fake.FileBytes("elsewhere/other.txt"), "also precious\n");
  EXPECT_TRUE(fake.HasFile("elsewhere/.victim.txt.lumvex-new"));
  EXPECT_TRUE(fake.HasFile("elsewhere/.other.txt.lumvex-new"));
  EXPECT_FALSE(fake.HasFile(".lumvex-pending-save"));
}

TEST_F(CutOffPairSave, FilesEditedByHandSinceStayAndWhatTheSaveLeftIsSetAside) {
  // Given the cut-off save and then both data files edited by hand (neither version of the
  // save), we should keep the edit and run from it, move the new and old copies aside under
  // visible names rather than delete them, and say so in one line.
  ItemTable edited = table;
  edited.items[0].command = "echo fixed by hand";
  fake.PutFile(kDataFile1, DataFile1Text(record, edited) + "\r\n");
  fake.PutFile(kDataFile2, DataFile2Text(edited));
  fake.PutFile(".lumvex-pending-save", Record(true));
  const std::string mine1 = fake.FileBytes(kDataFile1);
  const std::string mine2 = fake.FileBytes(kDataFile2);
  fake.AddKey('q', 1);
  RunProgram(fake, fake.runFolder, "/L");
  EXPECT_EQ(fake.FileBytes(kDataFile1), mine1);
  EXPECT_EQ(fake.FileBytes(kDataFile2), mine2);
  EXPECT_EQ(fake.FileBytes("lumvex.d2.new.set-aside"), DataFile2Text(newTable));
  EXPECT_EQ(fake.FileBytes("lumvex.d1.old.set-aside"), DataFile1Text(record, table));
  for (const char* gone :
       {".lumvex-pending-save", ".lumvex.d2.lumvex-new", ".lumvex.d1.lumvex-old"}) {
    EXPECT_FALSE(fake.HasFile(gone)) << gone;
  }
  EXPECT_EQ(fake.fatalReport,
            "lumvex: the save of lumvex.d1 and lumvex.d2 was cut off, and lumvex.d1 and lumvex.d2 "
            "were changed since, so they stay as they are; what the save left was moved aside: "
            "lumvex.d1.old.set-aside, lumvex.d2.new.set-aside.\n");
}

TEST_F(CutOffPairSave, ANewCopyThatIsNotWholeIsUndoneFromTheOldCopy) {
  // Given the new copy of data file 2 cut short (not the version the note names), we should
  // not put it in place but undo the save: data file 1 back to its old bytes, both copies and
  // the note gone, and one line saying so.
  fake.PutFile(".lumvex.d2.lumvex-new", DataFile2Text(newTable).substr(0, 5));
  fake.PutFile(".lumvex-pending-save", Record(true));
  fake.AddKey('q', 1);
  RunProgram(fake, fake.runFolder, "/L");
  EXPECT_EQ(fake.FileBytes(kDataFile1), DataFile1Text(record, table));
  EXPECT_EQ(fake.FileBytes(kDataFile2), DataFile2Text(table));
  for (const char* gone :
       {".lumvex-pending-save", ".lumvex.d2.lumvex-new", ".lumvex.d1.lumvex-old"}) {
    EXPECT_FALSE(fake.HasFile(gone)) << gone;
  }
  EXPECT_NE(fake.fatalReport.find("so it was undone"), std::string::npos) << fake.fatalReport;
}

TEST_F(CutOffPairSave, APairThatCanBeNeitherFinishedNorUndoneIsNotRun) {
  // Given the new copy of data file 2 and the old copy of data file 1 both gone, the pair is
  // one table's names with another's commands: a daily start should run nothing from it, end
  // in the fatal report with the reason, and leave the folder for the user to mend.
  fake.PutFile(".lumvex-pending-save", Record(true));
  fake.RemoveFile(".lumvex.d2.lumvex-new");
  fake.RemoveFile(".lumvex.d1.lumvex-old");
  EXPECT_EQ(RunProgram(fake, fake.runFolder, ""), 1);
  EXPECT_FALSE(fake.HasFile(kHandOffFile));
  EXPECT_TRUE(fake.HasFile(".lumvex-pending-save"));
  EXPECT_NE(fake.fatalReport.find("Error 75  at pgm-ctr: 110"), std::string::npos)
      << fake.fatalReport;
  EXPECT_NE(fake.fatalReport.find("lumvex: lumvex.d1 and lumvex.d2 are in the middle of a save"),
            std::string::npos)
      << fake.fatalReport;
}

// Symbolic links and FIFOs in the run folder: a POSIX folder's.
#if !defined(_WIN32)
TEST(CutOffNote, ThatIsNoNoteOfOursIsMovedAsideAndReportedOnce) {
  // Given a folder, a FIFO or a link in the note's place, a start should say once that it is
  // not one of ours and move it aside, so that the next start has nothing to say about it.
  for (const char* kind : {"folder", "fifo", "link"}) {
    FakePlatform fake{testing::OnDisk{}};
    ItemTable table;
    table.items[0] = Item{"backup", "H", "D", "echo backup"};
    const RunRecord record{"06-15-2024", DayNumber(6, 15, 2024), 8 * 3600, 4 * 3600};
    fake.PutFile(kDataFile1, DataFile1Text(record, table));
    fake.PutFile(kDataFile2, DataFile2Text(table));
    const std::filesystem::path note =
        std::filesystem::path(fake.folder()) / ".lumvex-pending-save";
    if (std::string(kind) == "folder") {
      std::filesystem::create_directories(note / "inside");
    } else if (std::string(kind) == "fifo") {
      ASSERT_EQ(0, mkfifo(note.c_str(), 0600));
    } else {
      std::filesystem::create_symlink(std::filesystem::path(fake.folder()) / kDataFile1, note);
    }
    fake.AddKey('q', 1);
    RunProgram(fake, fake.runFolder, "/L");
    EXPECT_NE(fake.fatalReport.find("moved aside as lumvex-pending-save.set-aside"),
              std::string::npos)
        << kind << ": " << fake.fatalReport;
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(
        std::filesystem::path(fake.folder()) / "lumvex-pending-save.set-aside")))
        << kind;
    EXPECT_EQ(fake.FileBytes(kDataFile1), DataFile1Text(record, table)) << kind;
    fake.fatalReport.clear();
    fake.AddKey('q', 2);
    RunProgram(fake, fake.runFolder, "/L");
    EXPECT_EQ(fake.fatalReport, "") << kind;
  }
}
#endif

}  // namespace
}  // namespace lumvex

// File faults met by the real binary (full disk, read-only folder, failing steps, odd files): each
// ends in the fatal report with a non-zero status, files as they were and nothing left behind.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <regex>
#include <set>

#include "reliability/reliability_support.h"
#include "support/unprivileged.h"

namespace lumvex::reliability {
namespace {

using namespace std::chrono_literals;

// How the start is brought to the file step that fails.
enum class Start {
  kList,     // "/L": only the loading touches files
  kCancel,   // "/1" on a low item and a key: data file 1
  kHandOff,  // "/1" on a high item: data file 1, then the batch file
  kSetup,    // "/S" and Esc: data file 1, then data file 2
};

const std::string& Commands() {
  static const std::string text = SecondDataFile({"echo backup", "echo mail"});
  return text;
}

// Every start that saves changes data file 1: the cancel and the hand-off by a status, Esc in
// the editor by dropping the item without a status.
std::string FirstFileFor(Start start) {
  const std::string priority = start == Start::kHandOff ? "H" : "L";
  const std::string mailStatus = start == Start::kSetup ? "" : "N";
  return FirstFileText("06-14-2024", 11854, 36000, 14400,
                       {{"Backup", priority, "N"}, {"Mail", "M", mailStatus}});
}

const std::string& EarlierHandOff() {
  static const std::string text = HandOffText("echo from an earlier hand-off", 2);
  return text;
}

// The files each start saves, in order.
std::vector<std::string> SavesOf(Start start) {
  switch (start) {
    case Start::kList:
      return {};
    case Start::kCancel:
      return {kFile1};
    case Start::kHandOff:
      return {kFile1, kHandOff};
    case Start::kSetup:
      return {kFile1, kFile2};
  }
  return {};
}

LaunchOptions StartIn(const TempFolder& folder, Start start) {
  return e2e::LumvexIn(folder, {start == Start::kList    ? "/L"
                                : start == Start::kSetup ? "/S"
                                                         : "/1"});
}

// Brings the start to its saving; false if the screen never got there.
bool DriveToSave(PtyTerminal& term, Start start) {
  switch (start) {
    case Start::kList:
    case Start::kHandOff:
      return true;
    case Start::kCancel:
      if (!term.WaitForTextAnywhere("(Press any key within 10 seconds to cancel.)", 15s)) {
        return false;
      }
      for (int i = 0; i < 5 && term.SendKeys("x"); ++i) {
        if (term.WaitFor([&] { return term.Exit().has_value(); }, 1500ms)) break;
      }
      return true;
    case Start::kSetup:
      if (!term.WaitForText(3, 50, "mins.", 15s)) return false;
      term.SendKeys("\033");
      return true;
  }
  return false;
}

// The row that holds the fatal report with this error and location, or 0.
int ReportRow(const PtyTerminal& term, int error, int location) {
  const std::regex report("Error " + std::to_string(error) +
                          "  at pgm-ctr: " + std::to_string(location) + " +");
  for (int row = 1; row <= term.Rows(); ++row) {
    if (std::regex_match(term.RowText(row), report)) return row;
  }
  return 0;
}

struct FaultCase {
  const char* name;
  Start start;
  // Settings of the fault shim; none: the folder itself holds the fault.
  std::map<std::string, std::string> fault;
  // Changes the folder before the start (a directory in place of a file, and the like).
  std::function<void(const TempFolder&)> arrange;
  int error;
  int location;
  // How many of the start's saves are done before the one that fails.
  size_t savesDone;
  // The plain line that names the file and the step that failed (none: not checked).
  const char* says = nullptr;
  friend void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }
};

std::map<std::string, std::string> Fail(const std::string& op, const std::string& name,
                                        const std::string& error,
                                        const std::string& afterBytes = "") {
  std::map<std::string, std::string> settings{
      {"LUMVEX_FAIL_OP", op}, {"LUMVEX_FAIL_NAME", name}, {"LUMVEX_FAIL_ERRNO", error}};
  if (!afterBytes.empty()) settings["LUMVEX_FAIL_AFTER_BYTES"] = afterBytes;
  return settings;
}

void MakeDirectory(const TempFolder& folder, const std::string& name) {
  std::filesystem::remove(folder.Path() / name);
  std::filesystem::create_directory(folder.Path() / name);
}

class FileFault : public ::testing::TestWithParam<FaultCase> {};

TEST_P(FileFault, EndsInTheFatalReportAndLeavesTheFilesAsTheyWere) {
  // Given a file step that fails, we should see the fatal report with its error number and
  // location on the restored terminal, a non-zero exit status, every file that had not been
  // saved before the fault exactly as it was, and no temporary file left in the folder.
  const FaultCase& c = GetParam();
  TempFolder folder;
  TempFolder logs;
  std::map<std::string, std::string> before{{kFile1, FirstFileFor(c.start)}, {kFile2, Commands()}};
  if (c.start == Start::kHandOff) before[kHandOff] = EarlierHandOff();
  for (const auto& [name, bytes] : before) ASSERT_TRUE(folder.Write(name, bytes));
  if (c.arrange) c.arrange(folder);
  const std::vector<std::string> namesBefore = folder.Names();
  std::map<std::string, std::optional<std::string>> contents;
  for (const std::string& name : namesBefore) {
    // Only plain files are read back: a fifo would hold the test up as it holds the program.
    if (std::filesystem::is_regular_file(folder.Path() / name)) contents[name] = folder.Read(name);
  }

  LaunchOptions options = StartIn(folder, c.start);
  const std::string log = (logs.Path() / "faults").string();
  if (!c.fault.empty()) {
    auto settings = c.fault;
    settings["LUMVEX_FAIL_LOG"] = log;
    AddPreload(options, "fail_file_step", settings);
  }
  PtyTerminal term;
  ASSERT_TRUE(term.Start(options)) << term.Error();
  ASSERT_TRUE(DriveToSave(term, c.start)) << term.ScreenDump();
  const ExitResult exit = term.WaitForExit(20s);
  ASSERT_TRUE(exit.Exited()) << exit.Describe() << term.ScreenDump();
  EXPECT_NE(0, exit.code);
  EXPECT_NE(0, ReportRow(term, c.error, c.location))
      << "no \"Error " << c.error << "  at pgm-ctr: " << c.location << " \"" << term.ScreenDump();
  EXPECT_EQ("", e2e::RestoreProblems(term));
  if (c.says != nullptr) {
    EXPECT_NE(term.Output().find(std::string("lumvex: ") + c.says + "\r\n"), std::string::npos)
        << "no \"" << c.says << "\"" << term.ScreenDump();
  }
  if (!c.fault.empty()) {
    std::ifstream in(log);
    std::string injected((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_FALSE(injected.empty()) << "the fault was never met";
  }

  // The run history may have the opening of the run day that a save before the fault stored.
  std::vector<std::string> namesAfter = folder.Names();
  std::erase(namesAfter, "lumvex.log");
  EXPECT_EQ(namesBefore, namesAfter) << "a file appeared or went";
  const std::vector<std::string> saves = SavesOf(c.start);
  for (const auto& [name, bytes] : contents) {
    const auto position = std::find(saves.begin(), saves.end(), name);
    const bool savedBeforeTheFault =
        position != saves.end() && static_cast<size_t>(position - saves.begin()) < c.savesDone;
    if (savedBeforeTheFault) {
      EXPECT_NE(bytes, folder.Read(name)) << name << " should hold the save made before the fault";
    } else if (bytes) {
      EXPECT_EQ(Shown(bytes), Shown(folder.Read(name))) << name << " changed";
    }
  }
}

const FaultCase kFaultCases[] = {
    {"DiskFullWhileWritingDataFile1", Start::kCancel, Fail("write", ".lumvex.d1", "ENOSPC", "40"),
     nullptr, 61, 310, 0},
    {"QuotaFullOnTheFirstByte", Start::kCancel, Fail("write", ".lumvex.d1", "EDQUOT"), nullptr, 61,
     310, 0},
    {"ReadOnlyFolderAtTheCancelSave", Start::kCancel, Fail("create", ".lumvex.d1", "EROFS"),
     nullptr, 70, 310, 0},
    {"NoWritePermissionInTheFolder", Start::kCancel, Fail("create", ".lumvex.d1", "EACCES"),
     nullptr, 70, 310, 0},
    {"FsyncFails", Start::kCancel, Fail("fsync", ".lumvex.d1", "EIO"), nullptr, 57, 310, 0},
    {"CloseReportsALateWriteError", Start::kCancel, Fail("close", ".lumvex.d1", "EIO"), nullptr, 57,
     310, 0},
    {"RenameFails", Start::kCancel, Fail("rename", ".lumvex.d1", "EIO"), nullptr, 57, 310, 0},
    // The editor saves its two files as one: a failure at the second leaves the first old too.
    {"DiskFullWhileWritingDataFile2", Start::kSetup, Fail("write", ".lumvex.d2", "ENOSPC", "12"),
     nullptr, 61, 320, 0,
     "cannot write the new lumvex.d2 (.lumvex.d2.lumvex-new): No space left on device; nothing "
     "was saved"},
    {"DiskFullForTheRecordOfPendingRenames", Start::kSetup,
     Fail("write", ".lumvex-pending-save", "ENOSPC"), nullptr, 61, 310, 0,
     "cannot write .lumvex-pending-save: No space left on device; nothing was saved"},
    {"FsyncOfTheRecordOfPendingRenamesFails", Start::kSetup,
     Fail("fsync", ".lumvex-pending-save", "EIO"), nullptr, 57, 310, 0,
     "cannot write .lumvex-pending-save: Input/output error; nothing was saved"},
    {"SecondTemporaryCannotBeMade", Start::kSetup, Fail("create", ".lumvex.d2", "EIO"), nullptr, 57,
     320, 0},
    {"OldCopyCannotBeKept", Start::kSetup, Fail("create", ".lumvex.d1.lumvex-old", "ENOSPC"),
     nullptr, 61, 310, 0,
     "cannot keep a copy of the old lumvex.d1 (.lumvex.d1.lumvex-old): No space left on device; "
     "nothing was saved"},
    {"FirstRenameOfThePairFails", Start::kSetup, Fail("rename", ".lumvex.d1", "EIO"), nullptr, 57,
     310, 0, "cannot replace lumvex.d1: Input/output error; nothing was saved"},
    // A data file that cannot be replaced (a bind mount over it gives EBUSY, as in containers):
    // the file renamed before it goes back, so the pair stays the old one.
    {"SecondRenameOfThePairFails", Start::kSetup, Fail("rename", ".lumvex.d2.lumvex-new", "EBUSY"),
     nullptr, 57, 320, 0,
     "cannot replace lumvex.d2: Device or resource busy; the files replaced before it were put "
     "back, so nothing was saved"},
    {"SecondDataFileIsImmutable", Start::kSetup, Fail("rename", ".lumvex.d2.lumvex-new", "EPERM"),
     nullptr, 70, 320, 0,
     "cannot replace lumvex.d2: Operation not permitted; the files replaced before it were put "
     "back, so nothing was saved"},
    {"ReadOnlyFolderAtTheSetupSave", Start::kSetup, Fail("create", ".lumvex.d1", "EROFS"), nullptr,
     70, 310, 0},
    {"HandOffFileOnAFullDisk", Start::kHandOff, Fail("write", ".lxshell.bat", "ENOSPC", "20"),
     nullptr, 61, 410, 1},
    {"HandOffFileInAReadOnlyFolder", Start::kHandOff, Fail("create", ".lxshell.bat", "EROFS"),
     nullptr, 70, 410, 1},
    {"HandOffFileIsADirectory",
     Start::kHandOff,
     {},
     [](const TempFolder& f) { MakeDirectory(f, kHandOff); },
     75,
     410,
     1},
    {"DataFile1Unreadable", Start::kList, Fail("open", "lumvex.d1", "EACCES"), nullptr, 70, 110, 0},
    {"DataFile2Unreadable", Start::kList, Fail("open", "lumvex.d2", "EACCES"), nullptr, 70, 210, 0},
    {"DataFile1ReadFailsWithAnIoError", Start::kList, Fail("open", "lumvex.d1", "EIO"), nullptr, 57,
     110, 0},
    {"DataFile2ReadFailsPartWay", Start::kList, Fail("read", "lumvex.d2", "EIO"), nullptr, 57, 210,
     0},
    {"DataFile1IsAFifo",
     Start::kList,
     {},
     [](const TempFolder& f) {
       std::filesystem::remove(f.Path() / kFile1);
       mkfifo((f.Path() / kFile1).c_str(), 0644);
     },
     75,
     110,
     0},
    {"DataFile2IsADevice",
     Start::kList,
     {},
     [](const TempFolder& f) {
       std::filesystem::remove(f.Path() / kFile2);
       std::filesystem::create_symlink("/dev/zero", f.Path() / kFile2);
     },
     75,
     210,
     0},
    {"DataFile1IsADirectory",
     Start::kList,
     {},
     [](const TempFolder& f) { MakeDirectory(f, kFile1); },
     75,
     110,
     0},
    {"DataFile2IsADirectory",
     Start::kList,
     {},
     [](const TempFolder& f) { MakeDirectory(f, kFile2); },
     75,
     210,
     0},
    {"DataFile1IsADanglingLink",
     Start::kList,
     {},
     [](const TempFolder& f) {
       std::filesystem::remove(f.Path() / kFile1);
       std::filesystem::create_symlink(f.Path() / "gone", f.Path() / kFile1);
     },
     53,
     110,
     0},
};

INSTANTIATE_TEST_SUITE_P(Faults, FileFault, ::testing::ValuesIn(kFaultCases),
                         [](const ::testing::TestParamInfo<FaultCase>& info) {
                           return std::string(info.param.name);
                         });

TEST(FileFaultSymlink, SaveReplacesTheLinkedFileAndKeepsTheLink) {
  // Given data file 1 as a link to a file in another folder (kept in a repository, say), a
  // save should replace that file, through a temporary beside it, and keep the link.
  TempFolder folder;
  TempFolder elsewhere;
  const std::string before = FirstFileFor(Start::kCancel);
  ASSERT_TRUE(elsewhere.Write("shared.d1", before));
  std::filesystem::create_symlink(elsewhere.Path() / "shared.d1", folder.Path() / kFile1);
  ASSERT_TRUE(folder.Write(kFile2, Commands()));

  PtyTerminal term;
  ASSERT_TRUE(term.Start(StartIn(folder, Start::kCancel))) << term.Error();
  ASSERT_TRUE(DriveToSave(term, Start::kCancel)) << term.ScreenDump();
  const ExitResult exit = term.WaitForExit(15s);
  ASSERT_TRUE(exit.ExitedWith(0)) << exit.Describe() << term.ScreenDump();

  EXPECT_TRUE(std::filesystem::is_symlink(folder.Path() / kFile1));
  const std::optional<std::string> saved = elsewhere.Read("shared.d1");
  ASSERT_TRUE(saved.has_value());
  EXPECT_NE(std::string::npos, saved->find("\"Backup\",\"L\",\"D\"\r\n")) << Shown(saved);
  EXPECT_EQ((std::vector<std::string>{kFile1, kFile2, "lumvex.log"}), folder.Names());
  EXPECT_EQ((std::vector<std::string>{"shared.d1"}), elsewhere.Names());
}

TEST(FileFaultSymlink, SaveKeepsThePermissionsOfTheFileItReplaces) {
  // Given data file 1 readable by its owner only, the save should keep it so: the atomic
  // replace must not widen who can read the user's items.
  TempFolder folder;
  ASSERT_TRUE(folder.Write(kFile1, FirstFileFor(Start::kCancel)));
  ASSERT_TRUE(folder.Write(kFile2, Commands()));
  ASSERT_EQ(0, chmod((folder.Path() / kFile1).c_str(), 0600));

  PtyTerminal term;
  ASSERT_TRUE(term.Start(StartIn(folder, Start::kCancel))) << term.Error();
  ASSERT_TRUE(DriveToSave(term, Start::kCancel)) << term.ScreenDump();
  ASSERT_TRUE(term.WaitForExit(15s).ExitedWith(0)) << term.ScreenDump();
  struct stat st {};
  ASSERT_EQ(0, stat((folder.Path() / kFile1).c_str(), &st));
  EXPECT_EQ(0600u, st.st_mode & 07777);
  EXPECT_NE(FirstFileFor(Start::kCancel), folder.Read(kFile1)) << "the save did not happen";
}

std::string ReadWhole(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A small tmpfs, filled to the last page before the start.
class FullTmpfs : public ::testing::Test {
 protected:
  void SetUp() override {
    mountPoint_ = holder_.Path() / "disk";
    std::filesystem::create_directory(mountPoint_);
    if (mount("tmpfs", mountPoint_.c_str(), "tmpfs", 0, "size=64k") != 0) {
      GTEST_SKIP() << "cannot mount a small tmpfs here: " << strerror(errno);
    }
    mounted_ = true;
  }
  void TearDown() override {
    if (mounted_) umount2(mountPoint_.c_str(), MNT_DETACH);
  }
  // Writes a filler file until the disk refuses more.
  void FillUp() {
    std::FILE* filler = std::fopen((mountPoint_ / "filler").c_str(), "wb");
    ASSERT_NE(nullptr, filler);
    std::setvbuf(filler, nullptr, _IONBF, 0);
    const std::string block(512, 'x');
    while (std::fwrite(block.data(), 1, block.size(), filler) == block.size()) {
    }
    std::fclose(filler);
  }
  TempFolder holder_;
  std::filesystem::path mountPoint_;
  bool mounted_ = false;
};

TEST_F(FullTmpfs, SaveOnAFullDiskEndsInErrorAndKeepsTheOldFile) {
  // Given the data files on a disk with no room left, the cancel's save should fail with the
  // disk-full report, keep data file 1 as it was and leave no temporary file on the disk.
  const std::filesystem::path data = mountPoint_ / "items";
  std::filesystem::create_directory(data);
  const std::string before = FirstFileFor(Start::kCancel);
  {
    std::ofstream(data / kFile1, std::ios::binary) << before;
    std::ofstream(data / kFile2, std::ios::binary) << Commands();
  }
  FillUp();

  LaunchOptions options(LUMVEX_BINARY, {"/1"});
  options.workingDirectory = data;
  PtyTerminal term;
  ASSERT_TRUE(term.Start(options)) << term.Error();
  ASSERT_TRUE(DriveToSave(term, Start::kCancel)) << term.ScreenDump();
  const ExitResult exit = term.WaitForExit(15s);
  ASSERT_TRUE(exit.Exited()) << exit.Describe();
  EXPECT_NE(0, exit.code);
  EXPECT_NE(0, ReportRow(term, 61, 310)) << term.ScreenDump();
  EXPECT_EQ("", e2e::RestoreProblems(term));

  std::ifstream in(data / kFile1, std::ios::binary);
  const std::string after((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(before, after);
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(data)) {
    if (entry.path().filename() != e2e::kRunLockFileName) {
      names.push_back(entry.path().filename().string());
    }
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ((std::vector<std::string>{kFile1, kFile2}), names);
}

TEST_F(FullTmpfs, TheEditorsPairStaysAPairWhereverTheDiskFillsUp) {
  // Given the data files on a disk with room for none, one, two... more small files (each
  // takes a page), the editor's save should run out of room at each of its writes in turn: at
  // the temporary of data file 1, at that of data file 2, at the record of the renames; and
  // each time leave the old pair, with nothing of the save on the disk. With room enough it
  // saves the new pair.
  const long page = sysconf(_SC_PAGESIZE);
  const std::string before1 = FirstFileFor(Start::kSetup);
  const std::string after2 = SecondDataFile({"echo backup"});
  std::set<int> failedAt;
  bool saved = false;
  for (int room = 0; room <= 4; ++room) {
    const std::filesystem::path data = mountPoint_ / ("items" + std::to_string(room));
    std::filesystem::create_directory(data);
    {
      std::ofstream(data / kFile1, std::ios::binary) << before1;
      std::ofstream(data / kFile2, std::ios::binary) << Commands();
      // Room for the run history's line too, so that only the save meets the full disk.
      std::ofstream(data / "lumvex.log", std::ios::binary) << "";
    }
    const std::filesystem::path fillers = mountPoint_ / ("fill" + std::to_string(room));
    std::filesystem::create_directory(fillers);
    // One page per file until the disk is full, then as many taken back as there is to be room.
    std::vector<std::filesystem::path> pages;
    for (int i = 0;; ++i) {
      const std::filesystem::path name = fillers / std::to_string(i);
      std::FILE* f = std::fopen(name.c_str(), "wb");
      if (f == nullptr) break;
      const std::string block(static_cast<size_t>(page), 'x');
      const bool whole = std::fwrite(block.data(), 1, block.size(), f) == block.size();
      if (std::fclose(f) != 0 || !whole) {
        std::filesystem::remove(name);
        break;
      }
      pages.push_back(name);
    }
    for (int i = 0; i < room + 1 && !pages.empty(); ++i) {  // one page for the history
      std::filesystem::remove(pages.back());
      pages.pop_back();
    }

    LaunchOptions options(LUMVEX_BINARY, {"/S"});
    options.workingDirectory = data;
    PtyTerminal term;
    ASSERT_TRUE(term.Start(options)) << term.Error();
    ASSERT_TRUE(DriveToSave(term, Start::kSetup)) << term.ScreenDump();
    const ExitResult exit = term.WaitForExit(15s);
    ASSERT_TRUE(exit.Exited()) << exit.Describe();
    const std::string now1 = ReadWhole(data / kFile1);
    const std::string now2 = ReadWhole(data / kFile2);
    if (exit.code == 0) {
      saved = true;
      EXPECT_NE(before1, now1) << room;
      EXPECT_EQ(after2, now2) << room;
    } else {
      for (const int location : {310, 320}) {
        if (ReportRow(term, 61, location) != 0) failedAt.insert(location);
      }
      EXPECT_TRUE(ReportRow(term, 61, 310) != 0 || ReportRow(term, 61, 320) != 0)
          << room << term.ScreenDump();
      EXPECT_EQ(Shown(before1), Shown(now1)) << room;
      EXPECT_EQ(Shown(Commands()), Shown(now2)) << room;
    }
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(data)) {
      if (entry.path().filename() != e2e::kRunLockFileName) {
        names.push_back(entry.path().filename().string());
      }
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ((std::vector<std::string>{kFile1, kFile2, "lumvex.log"}), names) << room;
    for (const auto& name : pages) std::filesystem::remove(name);
  }
  EXPECT_TRUE(saved) << "no room was enough for the save";
  EXPECT_EQ((std::set<int>{310, 320}), failedAt) << "the disk never filled at both files";
}

TEST(FileFaultPermissions, ReadOnlyFolderRefusesTheSaveForAnOrdinaryUser) {
  // Given a folder without write permission, the save should end in the permission report and
  // keep data file 1. Root passes every mode, so as root the program runs as nobody, who owns
  // the folder and its files.
  TempFolder folder;
  const std::string before = FirstFileFor(Start::kCancel);
  ASSERT_TRUE(folder.Write(kFile1, before));
  ASSERT_TRUE(folder.Write(kFile2, Commands()));
  for (const std::string name : {"", kFile1, kFile2}) {
    ASSERT_TRUE(testing::GiveToUnprivileged((folder.Path() / name).string())) << name;
  }
  ASSERT_EQ(0, chmod(folder.Path().c_str(), 0555));
  LaunchOptions options = StartIn(folder, Start::kCancel);
  testing::StartUnprivileged(options.program, options.args);
  PtyTerminal term;
  ASSERT_TRUE(term.Start(options)) << term.Error();
  ASSERT_TRUE(DriveToSave(term, Start::kCancel)) << term.ScreenDump();
  const ExitResult exit = term.WaitForExit(15s);
  chmod(folder.Path().c_str(), 0755);
  ASSERT_TRUE(exit.Exited()) << exit.Describe();
  EXPECT_NE(0, exit.code);
  EXPECT_NE(0, ReportRow(term, 70, 310)) << term.ScreenDump();
  EXPECT_EQ(before, folder.Read(kFile1));
  EXPECT_EQ((std::vector<std::string>{kFile1, kFile2}), folder.Names());
}

TEST(FileFaultReport, GoesToStandardErrorWithoutATerminal) {
  // Given no terminal and an unreadable data file, the report should still reach standard
  // error, and standard output should carry no escape codes.
  TempFolder folder;
  ASSERT_TRUE(folder.Write(kFile1, FirstFileFor(Start::kList)));
  ASSERT_TRUE(folder.Write(kFile2, Commands()));
  LaunchOptions options = StartIn(folder, Start::kList);
  AddPreload(options, "fail_file_step", Fail("open", "lumvex.d2", "EACCES"));
  const PlainRun run = RunWithoutTerminal(options, OutputTo::kPipe, 15s);
  ASSERT_TRUE(run.started);
  ASSERT_FALSE(run.timedOut);
  EXPECT_NE(0, run.exitCode);
  EXPECT_NE(std::string::npos, run.err.find("Error 70  at pgm-ctr: 210 ")) << Shown(run.err);
  EXPECT_EQ(std::string::npos, run.out.find('\033')) << Shown(run.out);
}

}  // namespace
}  // namespace lumvex::reliability

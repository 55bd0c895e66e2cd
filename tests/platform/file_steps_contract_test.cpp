// The same cases against the run folder over the memory steps and lock of the tests, and over
// the system's own on a real temporary folder, so that the double the whole-mode tests and the
// fuzzers save to cannot drift from the real steps: reads, replaces, the two-file save and its
// failures, the history, the run lock, and the plain answers of the steps the store relies on.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/file_steps.h"
#include "platform/run_lock.h"
#include "store/hand_off_file.h"
#include "store/history_file.h"
#include "store/run_folder.h"
#include "support/fake_platform.h"
#include "support/memory_file_steps.h"

namespace lumvex {
namespace {

namespace fs = std::filesystem;
using testing::Step;
using FaultRule = std::function<int(Step, const std::string& path)>;
using namespace std::string_literals;

// Fails the steps `fail` names, for the double and the system's steps alike.
class Faults final : public testing::StepObserver {
 public:
  // Returns the errno a step should fail with, or 0 to let it go ahead. While it is empty, Fault
  // answers 0 for every step, so a subject starts without faults and SetFault(nullptr) ends them.
  FaultRule fail;
  int Fault(Step step, const std::string& path) override { return fail ? fail(step, path) : 0; }
};

// The run folder over the double: files in a map, the lock in memory.
class Memory {
 public:
  static constexpr bool kReal = false;
  // The double keeps the address of this object's own faults, so a Memory has to stay where it was
  // built.
  Memory() { disk.observer = &faults; }
  // Members are built in the order they are declared, so folder, faults, disk and lock stand
  // before run, which is made from disk, lock and folder.
  const std::string folder = testing::FakePlatform::kMemoryFolder;
  Faults faults;
  testing::MemoryFileSteps disk;
  testing::MemoryRunLock lock;
  RunFolder run{disk, lock, folder};

  FileSteps& steps() { return disk; }
  std::string Path(const std::string& name) const { return folder + "/" + name; }
  void SetFault(FaultRule fault) { faults.fail = std::move(fault); }

  void PutFile(const std::string& name, const std::string& bytes) {
    disk.entries[Path(name)] = {FileKind::kRegular, bytes, testing::MemoryFileSteps::kUser, 1};
  }
  void PutFolder(const std::string& name) {
    disk.entries[Path(name)] = {FileKind::kFolder, "", testing::MemoryFileSteps::kUser, 1};
  }
  // A symbolic link at `name`; the double keeps no target, and reads nothing through it.
  void PutLink(const std::string& name, const std::string&) {
    disk.entries[Path(name)] = {FileKind::kLink, "", testing::MemoryFileSteps::kUser, 1};
  }
  void PutFifo(const std::string& name) {
    disk.entries[Path(name)] = {FileKind::kFifo, "", testing::MemoryFileSteps::kUser, 1};
  }
  // A second name of the file `name`; both names then count two.
  void PutSecondName(const std::string& name, const std::string& other) {
    // at throws if the first name is missing. The entry is copied, so the two names hold equal
    // bytes and a count of two but do not share later writes, as the two names of a hard link
    // would.
    auto& entry = disk.entries.at(Path(name));
    entry.links = 2;
    disk.entries[Path(other)] = entry;
  }
  std::optional<std::string> Bytes(const std::string& name) const {
    const auto it = disk.entries.find(Path(name));
    if (it == disk.entries.end() || it->second.kind != FileKind::kRegular) return std::nullopt;
    return it->second.bytes;
  }
  FileKind Kind(const std::string& name) const {
    const auto it = disk.entries.find(Path(name));
    return it == disk.entries.end() ? FileKind::kMissing : it->second.kind;
  }
  // Cuts the folder and its slash off each path, so folder/lumvex.d1 is listed as lumvex.d1.
  // Hidden names are included, which lets a test see a temporary left behind.
  std::set<std::string> Names() const {
    std::set<std::string> names;
    const std::string prefix = folder + "/";
    for (const auto& [path, entry] : disk.entries) {
      if (path.starts_with(prefix)) names.insert(path.substr(prefix.size()));
    }
    return names;
  }
};

// The run folder over the system's steps and lock, on a temporary folder removed afterwards.
class System {
 public:
  static constexpr bool kReal = true;
  System() {
    // mkdtemp writes the chosen letters over the six X's in place, so it needs a string of our own
    // that it may change.
    std::string pattern = (fs::temp_directory_path() / "lumvex-steps-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("no temporary folder");
    // The temporary directory may lie behind a symbolic link. canonical resolves it, so the run
    // folder's FolderName can be compared with this string.
    folder = fs::canonical(pattern).string();  // as its absolute name gives it
    run.emplace(steps(), SystemRunLock(), folder);
  }
  ~System() {
    // The run folder goes before its files do. The error_code form of remove_all reports a failure
    // instead of throwing, since an exception leaving a destructor would end the whole test
    // program.
    run.reset();
    std::error_code ignored;
    fs::remove_all(folder, ignored);
  }

  std::string folder;
  Faults faults;
  testing::ObservedSystemSteps observed{faults};
  // Made once the folder is.
  std::optional<RunFolder> run;

  FileSteps& steps() { return observed; }
  std::string Path(const std::string& name) const { return folder + "/" + name; }
  void SetFault(FaultRule fault) { faults.fail = std::move(fault); }

  void PutFile(const std::string& name, const std::string& bytes) {
    std::ofstream(Path(name), std::ios::binary | std::ios::trunc) << bytes;
  }
  void PutFolder(const std::string& name) { fs::create_directory(Path(name)); }
  void PutLink(const std::string& name, const std::string& target) {
    fs::create_symlink(target, Path(name));
  }
  // ASSERT_EQ returns from PutFifo alone: if mkfifo fails, the failure is recorded but the calling
  // test goes on.
  void PutFifo(const std::string& name) { ASSERT_EQ(::mkfifo(Path(name).c_str(), 0600), 0); }
  void PutSecondName(const std::string& name, const std::string& other) {
    fs::create_hard_link(Path(name), Path(other));
  }
  std::optional<std::string> Bytes(const std::string& name) const {
    // symlink_status looks at the name itself. A link to a regular file therefore gives no bytes
    // here, as in the double, instead of those of its target.
    if (!fs::is_regular_file(fs::symlink_status(Path(name)))) return std::nullopt;
    std::ifstream in(Path(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  FileKind Kind(const std::string& name) const {
    const fs::file_status status = fs::symlink_status(Path(name));
    switch (status.type()) {
      case fs::file_type::not_found:
        return FileKind::kMissing;
      case fs::file_type::regular:
        return FileKind::kRegular;
      case fs::file_type::directory:
        return FileKind::kFolder;
      case fs::file_type::symlink:
        return FileKind::kLink;
      case fs::file_type::fifo:
        return FileKind::kFifo;
      default:
        return FileKind::kOther;
    }
  }
  std::set<std::string> Names() const {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
      names.insert(entry.path().filename().string());
    }
    return names;
  }
};

// System keeps its run folder in an optional, Memory as a plain member. if constexpr drops the
// other branch for each subject, which is needed because *s.run would not compile for Memory.
template <typename Subject>
RunFolder& RunOf(Subject& s) {
  if constexpr (Subject::kReal) {
    return *s.run;
  } else {
    return s.run;
  }
}

// googletest builds a new fixture for each test, so each starts on an empty folder with no lock
// taken and no fault set. The fixture is a template, so test bodies must reach its members through
// this->.
template <typename Subject>
class FileStepsContract : public ::testing::Test {
 protected:
  Subject s;
  RunFolder& run() { return RunOf(s); }
  // What the folder holds besides the run lock's file, which the system makes beside the files
  // and the double keeps apart from them.
  std::set<std::string> FileNames() const {
    std::set<std::string> names = s.Names();
    names.erase(kRunLockFile);
    return names;
  }
};
using Subjects = ::testing::Types<Memory, System>;
// Makes the tests read as FileStepsContract/Memory and FileStepsContract/System instead of by
// index. kReal already tells the two apart, so the index passed in is not used.
class SubjectNames {
 public:
  template <typename T>
  static std::string GetName(int) {
    return T::kReal ? "System" : "Memory";
  }
};
TYPED_TEST_SUITE(FileStepsContract, Subjects, SubjectNames);

// Comparing the whole set also catches stray temporaries, old copies and notes. Once a test has
// taken the run lock it has to compare FileNames, since Names may then list the lock's file as
// well.
const std::set<std::string> kPairOnly{kDataFile1, kDataFile2};

TYPED_TEST(FileStepsContract, AReadOfAMissingFileFindsNoneAndKeepsNothingFromBefore) {
  // Starts with text so that a read which fails without clearing its output is caught. The same
  // word is used for this in the tests below.
  std::string bytes = "stale";
  EXPECT_EQ(this->run().ReadFile(kDataFile1, bytes), FileError::kFileNotFound);
  EXPECT_EQ(bytes, "");
  EXPECT_EQ(this->run().LastFileFailure().name, kDataFile1);
  EXPECT_EQ(this->run().LastFileFailure().step, "read");
  EXPECT_EQ(this->run().LastFileFailure().error, ENOENT);
  EXPECT_EQ(this->s.Names(), std::set<std::string>{});
}

TYPED_TEST(FileStepsContract, ReplacedFilesReadBackWholeLongerThenShorterAndBinary) {
  // The s suffix makes this a std::string with its full length; as a plain C string it would end
  // at the zero byte and the bytes after it would go untested.
  const std::string longer = "\"a\",\"H\",\"N\"\r\n\0\xFF\x1A end\r\n"s;
  // Each replace goes over the result of the one before, so order matters: the short text would
  // show a tail left from the longer one, then come an empty file and one of exactly the largest
  // size a read accepts.
  for (const std::string& bytes :
       {longer, "short\r\n"s, ""s, std::string(kMaxFolderFileBytes, '\0')}) {
    EXPECT_EQ(this->run().ReplaceFile(kDataFile1, bytes), FileError::kOk);
    std::string read = "stale";
    EXPECT_EQ(this->run().ReadFile(kDataFile1, read), FileError::kOk);
    EXPECT_EQ(read, bytes);
    EXPECT_EQ(this->s.Bytes(kDataFile1), bytes) << "the file itself holds the bytes";
    EXPECT_EQ(this->run().LastFileFailure().name, "");
    EXPECT_EQ(this->s.Names(), std::set<std::string>{kDataFile1}) << "no temporary stays";
  }
}

TYPED_TEST(FileStepsContract, AFolderInADataFilesPlaceIsNeitherReadNorReplaced) {
  this->s.PutFolder(kDataFile2);
  std::string bytes = "stale";
  EXPECT_EQ(this->run().ReadFile(kDataFile2, bytes), FileError::kPathFileAccessError);
  EXPECT_EQ(bytes, "");
  EXPECT_EQ(this->run().LastFileFailure().error, EISDIR);

  // The new bytes are written to a temporary before the replace is refused, and that temporary
  // must be removed again. The exact FileError is left open here; the step and errno are pinned.
  EXPECT_NE(this->run().ReplaceFile(kDataFile2, "x\r\n"), FileError::kOk);
  EXPECT_EQ(this->run().LastFileFailure().step, "replace");
  EXPECT_EQ(this->run().LastFileFailure().error, EISDIR);
  EXPECT_EQ(this->s.Kind(kDataFile2), FileKind::kFolder);
  EXPECT_EQ(this->s.Names(), std::set<std::string>{kDataFile2}) << "the temporary went again";
}

TYPED_TEST(FileStepsContract, AFifoInADataFilesPlaceIsNotReadNorWaitedOn) {
  this->s.PutFifo(kDataFile1);  // nobody writes to it: a read that waited would never end
  std::string bytes = "stale";
  EXPECT_EQ(this->run().ReadFile(kDataFile1, bytes), FileError::kPathFileAccessError);
  EXPECT_EQ(bytes, "");
  EXPECT_EQ(this->run().LastFileFailure().error, EINVAL);
  EXPECT_EQ(this->s.Kind(kDataFile1), FileKind::kFifo);
}

TYPED_TEST(FileStepsContract, AFileOverTheBoundIsRefusedUnread) {
  // The bound itself is still allowed: kMaxFolderFileBytes bytes are read, while one more gives
  // EFBIG and leaves the output empty.
  const struct {
    size_t size;
    FileError result;
    int error;
  } cases[] = {
      {kMaxFolderFileBytes, FileError::kOk, 0},
      {kMaxFolderFileBytes + 1, FileError::kPathFileAccessError, EFBIG},
      {4 * kMaxFolderFileBytes, FileError::kPathFileAccessError, EFBIG},
  };
  for (const auto& c : cases) {
    this->s.PutFile(kDataFile1, std::string(c.size, 'x'));
    std::string bytes = "stale";
    EXPECT_EQ(this->run().ReadFile(kDataFile1, bytes), c.result) << c.size;
    EXPECT_EQ(bytes.size(), c.result == FileError::kOk ? c.size : 0) << c.size;
    EXPECT_EQ(this->run().LastFileFailure().error, c.error) << c.size;
  }
}

TYPED_TEST(FileStepsContract, TheTwoFileSaveLeavesBothNewAndNothingElse) {
  const struct {
    const char* what;
    std::optional<std::string> old1, old2;
  } cases[] = {
      {"both there", "old one\r\n", "old two\r\n"},
      {"neither there", std::nullopt, std::nullopt},
      {"only the first there", "old one\r\n", std::nullopt},
      {"only the second there", std::nullopt, "old two\r\n"},
  };
  for (const auto& c : cases) {
    // Clears what the row before left. The answers are ignored, since in the first row there is
    // nothing yet and Remove returns ENOENT.
    for (const std::string name : {kDataFile1, kDataFile2})
      this->s.steps().Remove(this->s.Path(name));
    if (c.old1) this->s.PutFile(kDataFile1, *c.old1);
    if (c.old2) this->s.PutFile(kDataFile2, *c.old2);
    const std::string new1 = "new one\r\n\0\xFF"s;
    const std::string new2 = "a longer new two\r\n";
    size_t failed = 99;
    EXPECT_EQ(this->run().ReplaceFiles({{kDataFile1, new1}, {kDataFile2, new2}}, failed),
              FileError::kOk)
        << c.what;
    EXPECT_EQ(this->s.Bytes(kDataFile1), new1) << c.what;
    EXPECT_EQ(this->s.Bytes(kDataFile2), new2) << c.what;
    EXPECT_EQ(this->s.Names(), kPairOnly) << c.what << ": no temporary, copy or note stays";
    EXPECT_EQ(this->run().FindCutOffSave({kDataFile1, kDataFile2}), CutOffSave::kNone) << c.what;
  }
}

// A fault on the `nth` step `step` whose path ends in `/name`, with `error`.
FaultRule FailOn(Step step, std::string name, int error, int nth = 1) {
  // The count is shared because std::function copies the closure: with a count held by value, each
  // copy would go on counting by itself.
  auto seen = std::make_shared<int>(0);
  return [=](Step at, const std::string& path) {
    // The slash makes the whole last name match: lumvex.d1 matches folder/lumvex.d1 but not
    // folder/.lumvex.d1. With an empty name any path matches.
    const std::string end = "/" + name;
    const bool match = at == step && (name.empty() || path.ends_with(end));
    // Steps that do not match are not counted, and only the nth match fails. With nth 2 the first
    // match passes, the second gets error, and a third passes again.
    return match && ++*seen == nth ? error : 0;
  };
}

TYPED_TEST(FileStepsContract, AFailedStepOfTheTwoFileSaveLeavesTheOldPair) {
  // Each row fails one step of the save. failedFile is the index of the file the failure is
  // charged to; the note and the folder sync belong to neither file and are charged to the first,
  // index 0.
  const struct {
    const char* what;
    Step step;
    const char* path;  // the end of the path the step works on; empty for the folder
    size_t failedFile;
    const char* reason;  // a piece of the plain reason
  } cases[] = {
      {"reading the second before", Step::kRead, "lumvex.d2", 1, "cannot read lumvex.d2"},
      {"writing the second's new bytes", Step::kWrite, ".lumvex.d2.lumvex-new", 1,
       "cannot write the new lumvex.d2"},
      {"keeping the first's old bytes", Step::kWrite, ".lumvex.d1.lumvex-old", 0,
       "cannot keep a copy of the old lumvex.d1"},
      {"writing the note", Step::kWrite, ".lumvex-pending-save", 0, "cannot write"},
      {"syncing the folder", Step::kSync, "", 0, "cannot sync"},
      {"the first rename", Step::kRename, "lumvex.d1", 0, "nothing was saved"},
      {"the second rename", Step::kRename, "lumvex.d2", 1, "were put back"},
  };
  for (const auto& c : cases) {
    this->s.SetFault(nullptr);
    this->s.PutFile(kDataFile1, "old one\r\n");
    this->s.PutFile(kDataFile2, "old two\r\n");
    // The rule fires once. In the last row the second file's rename fails, but the later rename
    // that puts the first file's old copy back goes through, so the old pair is whole again.
    this->s.SetFault(FailOn(c.step, c.path, EIO));
    size_t failed = 99;
    EXPECT_EQ(this->run().ReplaceFiles({{kDataFile1, "new one\r\n"}, {kDataFile2, "new two\r\n"}},
                                       failed),
              FileError::kDeviceIoError)
        << c.what;
    this->s.SetFault(nullptr);
    EXPECT_EQ(failed, c.failedFile) << c.what;
    const FileFailure& failure = this->run().LastFileFailure();
    EXPECT_EQ(failure.name, c.failedFile == 0 ? kDataFile1 : kDataFile2) << c.what;
    EXPECT_EQ(failure.error, EIO) << c.what;
    EXPECT_NE(failure.reason.find(c.reason), std::string::npos) << c.what << ": " << failure.reason;
    EXPECT_EQ(this->s.Bytes(kDataFile1), "old one\r\n") << c.what;
    EXPECT_EQ(this->s.Bytes(kDataFile2), "old two\r\n") << c.what;
    EXPECT_EQ(this->s.Names(), kPairOnly) << c.what << ": what the save made went again";
  }
}

TYPED_TEST(FileStepsContract, AFailedWriteLeavesNoTemporaryNotEvenOneFromBefore) {
  // The name is the one ReplaceFile gives its own temporary, so the failed write must take this
  // older one away too. The data file was missing before and is not made.
  this->s.PutFile(".lumvex.d1.lumvex-new", "left by a save that was killed");
  this->s.SetFault(FailOn(Step::kWrite, ".lumvex.d1.lumvex-new", ENOSPC));
  EXPECT_EQ(this->run().ReplaceFile(kDataFile1, "new\r\n"), FileError::kDiskFull);
  EXPECT_EQ(this->run().LastFileFailure().error, ENOSPC);
  EXPECT_EQ(this->s.Names(), std::set<std::string>{});
}

TYPED_TEST(FileStepsContract, AFaultedStepAnswersAsTheFailingSystemWould) {
  this->s.PutFile("note", "ours\n");
  this->s.PutFile("taken", "taken\n");
  // Fails any step that asks, whatever its path. The calls below go to the steps directly, so what
  // is tested is each step's own answer and not the run folder's handling of it.
  this->s.SetFault([](Step, const std::string&) { return EIO; });
  std::string bytes = "stale";
  int error = 0;
  EXPECT_EQ(this->s.steps().ReadBounded(this->s.Path("note"), bytes, error),
            FileError::kDeviceIoError);
  EXPECT_EQ(error, EIO);
  EXPECT_EQ(bytes, "") << "a failed read keeps nothing from before";
  bytes = "stale";
  EXPECT_FALSE(this->s.steps().ReadOwnFile(this->s.Path("note"), this->s.folder, bytes));
  EXPECT_EQ(bytes, "");
  // A taken name is seen before any rename is tried.
  EXPECT_EQ(this->s.steps().RenameNoReplace(this->s.Path("note"), this->s.Path("taken"), error),
            NoReplace::kTaken);
  EXPECT_EQ(error, EEXIST);
  // The target is free this time, so the rename itself is reached and its EIO comes back as
  // kFailed.
  EXPECT_EQ(this->s.steps().RenameNoReplace(this->s.Path("note"), this->s.Path("free"), error),
            NoReplace::kFailed);
  EXPECT_EQ(error, EIO);
  this->s.SetFault(nullptr);
  EXPECT_EQ(this->s.Names(), (std::set<std::string>{"note", "taken"}));
}

TYPED_TEST(FileStepsContract, ASaveThatCannotBePutBackIsFinishedByTheLocksNextHolder) {
  this->s.PutFile(kDataFile1, "old one\r\n");
  this->s.PutFile(kDataFile2, "old two\r\n");
  // The second rename fails, and so does putting the first file's old copy back.
  const FaultRule second = FailOn(Step::kRename, kDataFile2, EIO);
  // The first rename onto the first data file is the save's own and must pass; the second, which
  // brings its old copy back, is the one to fail.
  const FaultRule putBack = FailOn(Step::kRename, kDataFile1, EIO, 2);
  // Both rules see each step so that both keep their counts. They name different files, so at most
  // one of them answers with an error.
  this->s.SetFault([=](Step step, const std::string& path) {
    const int a = second(step, path);
    const int b = putBack(step, path);
    return a != 0 ? a : b;
  });
  size_t failed = 99;
  EXPECT_EQ(
      this->run().ReplaceFiles({{kDataFile1, "new one\r\n"}, {kDataFile2, "new two\r\n"}}, failed),
      FileError::kDeviceIoError);
  this->s.SetFault(nullptr);
  EXPECT_EQ(failed, 1u);
  EXPECT_NE(this->run().LastFileFailure().reason.find("the next start finishes or undoes"),
            std::string::npos)
      << this->run().LastFileFailure().reason;
  EXPECT_EQ(this->s.Bytes(kDataFile1), "new one\r\n");
  EXPECT_EQ(this->s.Bytes(kDataFile2), "old two\r\n");
  EXPECT_EQ(this->run().FindCutOffSave({kDataFile1, kDataFile2}), CutOffSave::kToFinish);

  // Without the lock nothing is touched; its holder finishes the save.
  EXPECT_EQ(this->run().RemoveLeftoverTemporaries({kDataFile1, kDataFile2}), "");
  EXPECT_EQ(this->s.Bytes(kDataFile2), "old two\r\n");
  ASSERT_EQ(this->run().TakeRunLock(), RunLockState::kHeld);
  EXPECT_EQ(this->run().RemoveLeftoverTemporaries({kDataFile1, kDataFile2}), "");
  EXPECT_EQ(this->s.Bytes(kDataFile1), "new one\r\n");
  EXPECT_EQ(this->s.Bytes(kDataFile2), "new two\r\n");
  EXPECT_EQ(this->FileNames(), kPairOnly);
}

TYPED_TEST(FileStepsContract, HistoryLinesGoToTheLogEscaped) {
  ASSERT_EQ(this->run().TakeRunLock(), RunLockState::kHeld);
  this->run().AppendToHistory("2024-06-15 09:00:00 item 1 \"a\": done");
  this->run().AppendToHistory("line\nbreak\x1b[2J\x7f");
  // Control bytes are written as \x and two hex digits, so one call adds exactly one line: the
  // newline inside the text becomes \x0a, escape \x1b and delete \x7f. Quotes and printable text
  // stay as they are.
  EXPECT_EQ(this->s.Bytes(kHistoryFile),
            "2024-06-15 09:00:00 item 1 \"a\": done\nline\\x0abreak\\x1b[2J\\x7f\n");
}

TYPED_TEST(FileStepsContract, WithoutTheLockAHistoryIsStartedOnlyInARunFolder) {
  this->run().AppendToHistory("not a run folder");
  EXPECT_EQ(this->s.Kind(kHistoryFile), FileKind::kMissing);
  // An empty first data file is enough to make this a run folder. The lock is still not taken, yet
  // the history is now started.
  this->s.PutFile(kDataFile1, "");
  this->run().AppendToHistory("a run folder");
  EXPECT_EQ(this->s.Bytes(kHistoryFile), "a run folder\n");
}

TYPED_TEST(FileStepsContract, AFifoOrFolderInTheHistorysPlaceIsLeftAlone) {
  // With the lock held, the refusals below come from what stands in the history's place and not
  // from a missing lock.
  ASSERT_EQ(this->run().TakeRunLock(), RunLockState::kHeld);
  for (const FileKind kind : {FileKind::kFifo, FileKind::kFolder}) {
    if (kind == FileKind::kFifo) {
      this->s.PutFifo(kHistoryFile);
    } else {
      this->s.PutFolder(kHistoryFile);
    }
    // A FIFO with nobody reading it would hold a waiting append for ever.
    this->run().AppendToHistory("not written");
    EXPECT_EQ(this->s.Kind(kHistoryFile), kind);
    EXPECT_EQ(this->s.Kind(kOldHistoryFile), FileKind::kMissing);
    EXPECT_EQ(this->FileNames(), std::set<std::string>{kHistoryFile});
    // Remove takes the FIFO away but refuses a folder with EISDIR, so the FIFO comes first and the
    // folder is left for the end of the test.
    if (kind == FileKind::kFifo) this->s.steps().Remove(this->s.Path(kHistoryFile));
  }
}

TYPED_TEST(FileStepsContract, AHistoryWithASecondNameIsNeitherWrittenNorRotated) {
  ASSERT_EQ(this->run().TakeRunLock(), RunLockState::kHeld);
  // At this size the lock's holder would rotate the log, so the test shows that a second name
  // stops the rotation as well as the append.
  const std::string old(static_cast<size_t>(kHistoryRotateBytes), 'h');
  this->s.PutFile(kHistoryFile, old);
  this->s.PutSecondName(kHistoryFile, "somebody's file");
  this->run().AppendToHistory("not written");
  EXPECT_EQ(this->s.Bytes(kHistoryFile), old);
  EXPECT_EQ(this->s.Bytes("somebody's file"), old);
  EXPECT_EQ(this->s.Kind(kOldHistoryFile), FileKind::kMissing);
}

TYPED_TEST(FileStepsContract, TheHistoryIsRotatedAtItsBoundOnlyByTheLocksHolder) {
  // The size is compared before the append. One byte under the bound, adding the 5 bytes of next
  // and its newline leaves the file 4 bytes over it, still unrotated. Without the lock the file
  // just grows, at the bound and past it.
  const struct {
    long long size;
    bool lockHeld;
    bool rotated;
  } cases[] = {
      {kHistoryRotateBytes - 1, true, false},
      {kHistoryRotateBytes, true, true},
      {kHistoryRotateBytes, false, false},
      {kHistoryRotateBytes + 5, false, false},
  };
  for (const auto& c : cases) {
    const std::string label =
        std::to_string(c.size) + (c.lockHeld ? " with the lock" : " without the lock");
    TypeParam fresh;  // a run folder of its own, so the lock is held only where asked
    RunFolder& run = RunOf(fresh);
    fresh.PutFile(kDataFile1, "");
    const std::string old(static_cast<size_t>(c.size), 'h');
    fresh.PutFile(kHistoryFile, old);
    if (c.lockHeld) {
      ASSERT_EQ(run.TakeRunLock(), RunLockState::kHeld);
    }
    run.AppendToHistory("next");
    if (c.rotated) {
      EXPECT_EQ(fresh.Bytes(kOldHistoryFile), old) << label;
      EXPECT_EQ(fresh.Bytes(kHistoryFile), "next\n") << label;
    } else {
      EXPECT_EQ(fresh.Kind(kOldHistoryFile), FileKind::kMissing) << label;
      EXPECT_EQ(fresh.Bytes(kHistoryFile), old + "next\n") << label;
    }
  }
}

// Whether a take of the system's lock in another process finds it held elsewhere.
bool HeldElsewhereForAnotherProcess(const std::string& folder) {
  const pid_t pid = ::fork();
  // The child ends with _exit, so it neither runs the exit handlers nor writes out buffered test
  // output it inherited from the parent. Its status 0 stands for held elsewhere.
  if (pid == 0) {
    const TakenRunLock taken =
        SystemRunLock().Take(folder + "/" + kRunLockFile, folder + "/" + kHandOffFile);
    ::_exit(taken.state == RunLockState::kHeldElsewhere ? 0 : 1);
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TYPED_TEST(FileStepsContract, TheFirstTakeHoldsTheRunLock) {
  EXPECT_FALSE(this->run().HoldsRunLock());
  EXPECT_EQ(this->run().TakeRunLock(), RunLockState::kHeld);
  EXPECT_TRUE(this->run().HoldsRunLock());
  // Another process is a real one only: the double plays its answer through `answer`, which
  // the whole-mode tests of a refused start set.
  if constexpr (TypeParam::kReal) {
    EXPECT_TRUE(HeldElsewhereForAnotherProcess(this->s.folder));
    // Other steps leave it held.
    EXPECT_EQ(this->run().ReplaceFile(kDataFile1, "x\r\n"), FileError::kOk);
    this->run().AppendToHistory("a line");
    EXPECT_TRUE(HeldElsewhereForAnotherProcess(this->s.folder));
  }
}

TYPED_TEST(FileStepsContract, LookTellsMissingFromARegularFile) {
  FileFacts facts;
  // A size from before, which Look has to reset. A missing name is an answer and not an error: the
  // result is 0 and kind says kMissing.
  facts.size = 7;
  EXPECT_EQ(this->s.steps().Look(this->s.Path(kDataFile1), facts), 0);
  EXPECT_EQ(facts.kind, FileKind::kMissing);
  EXPECT_EQ(facts.size, 0u);

  this->s.PutFile(kDataFile1, "12345");
  EXPECT_EQ(this->s.steps().Look(this->s.Path(kDataFile1), facts), 0);
  EXPECT_EQ(facts.kind, FileKind::kRegular);
  EXPECT_EQ(facts.size, 5u);
  EXPECT_EQ(facts.links, 1u);
  EXPECT_TRUE(this->s.steps().OwnerTrusted(facts.owner, this->s.folder)) << "one of ours";

  this->s.PutFolder("sub");
  EXPECT_EQ(this->s.steps().Look(this->s.Path("sub"), facts), 0);
  EXPECT_EQ(facts.kind, FileKind::kFolder);
  this->s.PutFifo("pipe");
  EXPECT_EQ(this->s.steps().Look(this->s.Path("pipe"), facts), 0);
  EXPECT_EQ(facts.kind, FileKind::kFifo);
}

TYPED_TEST(FileStepsContract, RenameNoReplaceLeavesATakenNameAlone) {
  this->s.PutFile("from", "from\n");
  this->s.PutFile("to", "to\n");
  int error = 0;
  // A plain rename would replace the target silently. Here a taken target gives kTaken with
  // EEXIST, and both files keep their bytes.
  EXPECT_EQ(this->s.steps().RenameNoReplace(this->s.Path("from"), this->s.Path("to"), error),
            NoReplace::kTaken);
  EXPECT_EQ(error, EEXIST);
  EXPECT_EQ(this->s.Bytes("from"), "from\n");
  EXPECT_EQ(this->s.Bytes("to"), "to\n");

  error = 0;
  EXPECT_EQ(this->s.steps().RenameNoReplace(this->s.Path("from"), this->s.Path("free"), error),
            NoReplace::kDone);
  EXPECT_EQ(this->s.Bytes("free"), "from\n");
  EXPECT_EQ(this->s.Kind("from"), FileKind::kMissing);
}

TYPED_TEST(FileStepsContract, RenameNoReplaceOfAMissingFileFails) {
  int error = 0;
  EXPECT_EQ(this->s.steps().RenameNoReplace(this->s.Path("nothing"), this->s.Path("free"), error),
            NoReplace::kFailed);
  EXPECT_EQ(error, ENOENT);
  EXPECT_EQ(this->s.Names(), std::set<std::string>{});
}

TYPED_TEST(FileStepsContract, AFreshFolderOfOurOwnIsTrustedAndTakesASave) {
  this->s.PutFile(kDataFile1, "");
  EXPECT_EQ(this->run().CheckTrust({kDataFile1, kDataFile2}), std::nullopt);
  EXPECT_EQ(this->run().SaveBlockedError(), 0);
  EXPECT_EQ(this->run().FolderName(), this->s.folder) << "the folder as a person finds it";
}

TYPED_TEST(FileStepsContract, RemoveTakesAFileAndSaysWhyNotAnythingElse) {
  EXPECT_EQ(this->s.steps().Remove(this->s.Path("nothing")), ENOENT);
  this->s.PutFolder("sub");
  // Linux answers unlink of a folder with EISDIR where POSIX names EPERM, and the double gives the
  // Linux answer.
  EXPECT_EQ(this->s.steps().Remove(this->s.Path("sub")), EISDIR);
  EXPECT_EQ(this->s.Kind("sub"), FileKind::kFolder);
  this->s.PutFile("something", "");
  EXPECT_EQ(this->s.steps().Remove(this->s.Path("something")), 0);
  EXPECT_EQ(this->s.Names(), std::set<std::string>{"sub"});
}

TYPED_TEST(FileStepsContract, ReadOwnFileTakesOnlyAPlainFileOfOneName) {
  this->s.PutFile("note", "ours\n");
  std::string bytes;
  EXPECT_TRUE(this->s.steps().ReadOwnFile(this->s.Path("note"), this->s.folder, bytes));
  EXPECT_EQ(bytes, "ours\n");

  // Both names now count two links, so the file that was read a moment ago is refused under either
  // of them.
  this->s.PutSecondName("note", "other name");
  for (const char* name : {"note", "other name", "missing"}) {
    bytes = "stale";
    EXPECT_FALSE(this->s.steps().ReadOwnFile(this->s.Path(name), this->s.folder, bytes)) << name;
    EXPECT_EQ(bytes, "") << name << ": nothing read";
  }
  this->s.PutFifo("pipe");
  this->s.PutFolder("sub");
  for (const char* name : {"pipe", "sub"}) {
    EXPECT_FALSE(this->s.steps().ReadOwnFile(this->s.Path(name), this->s.folder, bytes)) << name;
  }
}

TYPED_TEST(FileStepsContract, AppendNoWaitWritesOnlyARegularFileOfOneName) {
  EXPECT_EQ(this->s.steps().AppendNoWait(this->s.Path("log"), "one\n"), 0);
  EXPECT_EQ(this->s.steps().AppendNoWait(this->s.Path("log"), "two\n"), 0);
  EXPECT_EQ(this->s.Bytes("log"), "one\ntwo\n");

  // What stands in its place and the system's answer: never a wait, never a write through.
  this->s.PutFifo("pipe");  // nobody reads it
  this->s.PutFolder("sub");
  // The target does not exist, so an append that followed the link would create it.
  this->s.PutLink("link", "elsewhere");
  this->s.PutSecondName("log", "log2");
  // ENXIO is what a non-waiting open for writing gets on a FIFO without a reader, and ELOOP what
  // an open that refuses links gets on one. The log took two lines above and is now refused with
  // EINVAL because it has a second name.
  const struct {
    const char* name;
    int error;
  } cases[] = {{"pipe", ENXIO}, {"sub", EISDIR}, {"link", ELOOP}, {"log", EINVAL}};
  for (const auto& c : cases) {
    EXPECT_EQ(this->s.steps().AppendNoWait(this->s.Path(c.name), "not written\n"), c.error)
        << c.name;
  }
  EXPECT_EQ(this->s.Bytes("log"), "one\ntwo\n");
  EXPECT_EQ(this->s.Kind("pipe"), FileKind::kFifo);
  EXPECT_EQ(this->s.Kind("sub"), FileKind::kFolder);
  EXPECT_EQ(this->s.Kind("link"), FileKind::kLink);
  EXPECT_EQ(this->s.Kind("elsewhere"), FileKind::kMissing) << "nothing made through the link";
}

}  // namespace
}  // namespace lumvex

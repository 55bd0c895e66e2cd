// The system's file steps and run lock played in memory, for the in-process tests and the
// fuzzers: a folder of plain files in a map, which a million starts can save to without a disk
// flush. Both these and the system's own steps, for the tests that need a real folder, tell an
// observer of every step, which can make any of them fail as the disk can. The memory steps are
// held to the system's by tests/platform/file_steps_contract_test.cpp.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_steps.h"
#include "platform/run_lock.h"

namespace lumvex::testing {

// The steps a fault can be put on.
enum class Step { kRead, kLook, kWrite, kRename, kRemove, kSync, kAppend };

class StepObserver {
 public:
  virtual ~StepObserver() = default;
  // The errno the step on `path` is to fail with, or 0 to let it go ahead.
  virtual int Fault(Step, const std::string& /*path*/) { return 0; }
  // After each step that did what it was asked, with the path it worked on (a rename's new
  // name) and the bytes it wrote (a write's or an append's; empty for the others).
  virtual void Done(Step, const std::string& /*path*/, std::string_view /*bytes*/) {}
};

// The system's own steps, each told to the observer.
class ObservedSystemSteps final : public FileSteps {
 public:
  explicit ObservedSystemSteps(StepObserver& observer) : observer_(observer) {}

  FileError ReadBounded(const std::string& path, std::string& bytes, int& error) override;
  bool ReadOwnFile(const std::string& path, const std::string& folder, std::string& bytes) override;
  int Look(const std::string& path, FileFacts& facts) override;
  bool OwnerTrusted(UserId owner, const std::string& folder) override {
    return system_.OwnerTrusted(owner, folder);
  }
  int WriteTemporary(const std::string& temporary, const std::string& target,
                     std::string_view bytes) override;
  int RenameOver(const std::string& from, const std::string& to) override;
  NoReplace RenameNoReplace(const std::string& from, const std::string& to, int& error) override;
  int Remove(const std::string& path) override;
  int SyncFolder(const std::string& folder) override;
  std::string LinkTarget(const std::string& path) override { return system_.LinkTarget(path); }
  int AppendNoWait(const std::string& path, std::string_view bytes) override;
  std::optional<Distrust> CheckRunFolder(const std::string& folder,
                                         const std::vector<std::string>& names) override {
    return system_.CheckRunFolder(folder, names);
  }
  int FolderWriteError(const std::string& folder) override {
    return system_.FolderWriteError(folder);
  }
  std::string AbsoluteName(const std::string& folder) override {
    return system_.AbsoluteName(folder);
  }
  FileError Meaning(int error) override { return system_.Meaning(error); }
  std::string Words(int error) override { return system_.Words(error); }

 private:
  StepObserver& observer_;
  FileSteps& system_ = SystemFileSteps();
};

class MemoryFileSteps final : public FileSteps {
 public:
  struct Entry {
    FileKind kind = FileKind::kRegular;
    std::string bytes;
    UserId owner = 0;
    std::uint64_t links = 1;
  };

  // The user the steps run as; files it makes are its own.
  static constexpr UserId kUser = 1000;

  // What stands at each path, by the path as the steps are given it.
  std::map<std::string, Entry> entries;
  // Answers for the checks that read the system's accounts and modes: the distrust that the
  // run folder check finds, and the errno a save in a folder would fail with.
  std::optional<Distrust> distrust;
  int folderWriteError = 0;
  // Told of every step; none for steps that nobody watches.
  StepObserver* observer = nullptr;

  FileError ReadBounded(const std::string& path, std::string& bytes, int& error) override;
  bool ReadOwnFile(const std::string& path, const std::string& folder, std::string& bytes) override;
  int Look(const std::string& path, FileFacts& facts) override;
  bool OwnerTrusted(UserId owner, const std::string& folder) override;
  int WriteTemporary(const std::string& temporary, const std::string& target,
                     std::string_view bytes) override;
  int RenameOver(const std::string& from, const std::string& to) override;
  NoReplace RenameNoReplace(const std::string& from, const std::string& to, int& error) override;
  int Remove(const std::string& path) override;
  int SyncFolder(const std::string& folder) override;
  std::string LinkTarget(const std::string& path) override { return path; }
  int AppendNoWait(const std::string& path, std::string_view bytes) override;
  std::optional<Distrust> CheckRunFolder(const std::string&,
                                         const std::vector<std::string>&) override {
    return distrust;
  }
  int FolderWriteError(const std::string&) override { return folderWriteError; }
  std::string AbsoluteName(const std::string& folder) override { return folder; }
  FileError Meaning(int error) override;
  std::string Words(int error) override;

 private:
  int Fault(Step step, const std::string& path) const {
    return observer != nullptr ? observer->Fault(step, path) : 0;
  }
  void Done(Step step, const std::string& path, std::string_view bytes = {}) const {
    if (observer != nullptr) observer->Done(step, path, bytes);
  }
};

// The run lock in memory: held by this start unless `answer` says otherwise.
class MemoryRunLock final : public RunLockSteps {
 public:
  std::optional<RunLockState> answer;
  int takes = 0;

  TakenRunLock Take(const std::string&, const std::string&) override {
    ++takes;
    return {answer.value_or(RunLockState::kHeld), -1};
  }
};

}  // namespace lumvex::testing

// The file steps that differ from one system to another, each a single call on a path: the run
// folder (store/run_folder.h), its two-file save and its history are built from them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/owner_check.h"

namespace lumvex {

// What a file step can fail with, each as the error number the fatal report shows; kOk for
// success.
enum class FileError : int {
  kOk = 0,
  kFileNotFound = 53,
  kDeviceIoError = 57,
  kDiskFull = 61,
  kPermissionDenied = 70,
  kPathFileAccessError = 75,
};

// The most any file of the run folder may hold: far above what the program writes or a hand
// edit needs. A larger one is damaged, and is refused without being read.
inline constexpr size_t kMaxFolderFileBytes = 64 * 1024;

// What stands at a name, the name itself (a symbolic link is not followed).
enum class FileKind { kMissing, kRegular, kFolder, kLink, kFifo, kOther };

struct FileFacts {
  FileKind kind = FileKind::kMissing;
  std::uint64_t size = 0;
  std::uint64_t links = 1;  // names the file has
  UserId owner = 0;
};

// What a rename that must not replace anything did.
enum class NoReplace { kDone, kTaken, kFailed };

// Each step that can fail returns the system's error number, 0 for success.
class FileSteps {
 public:
  virtual ~FileSteps() = default;

  // Reads the regular file at `path` (through symbolic links) whole, never waiting on a FIFO
  // in its place; anything but a regular file, and one larger than kMaxFolderFileBytes, is
  // refused unread (kPathFileAccessError), and a missing one is kFileNotFound. A failure sets
  // `error` too.
  virtual FileError ReadBounded(const std::string& path, std::string& bytes, int& error) = 0;
  // Reads a file this program made: a regular file of one name at `path` itself, not through a
  // link, owned by the owner of `folder`, by the user running this or by root, and within the
  // bound. False, and nothing read, for anything else.
  virtual bool ReadOwnFile(const std::string& path, const std::string& folder,
                           std::string& bytes) = 0;
  // The facts of what stands at `path` itself; kMissing when nothing does, and then 0.
  virtual int Look(const std::string& path, FileFacts& facts) = 0;
  // Whether a file of `owner` counts as one of this user's own in `folder`: the folder's owner,
  // the user running this, or root.
  virtual bool OwnerTrusted(UserId owner, const std::string& folder) = 0;
  // Writes `bytes` whole to a new file at `temporary` and syncs them to the disk, with the
  // permissions of the file at `target` (the usual ones when there is none), never writable
  // by its group or by others. Whatever stood at `temporary` goes first and is never written
  // through. A failure leaves no temporary.
  virtual int WriteTemporary(const std::string& temporary, const std::string& target,
                             std::string_view bytes) = 0;
  // Renames `from` over `to` in one step: `to` is the old file or the new, never neither.
  virtual int RenameOver(const std::string& from, const std::string& to) = 0;
  // Renames `from` to `to` only where nothing stands at `to` yet; `error` gets the system's
  // error when the name is taken or the rename failed.
  virtual NoReplace RenameNoReplace(const std::string& from, const std::string& to, int& error) = 0;
  virtual int Remove(const std::string& path) = 0;
  // Makes the renames and removals in `folder` durable.
  virtual int SyncFolder(const std::string& folder) = 0;
  // The file `path` names once symbolic links are followed (a link whose target is missing
  // gives that target), so that a save replaces that file and the links stay.
  virtual std::string LinkTarget(const std::string& path) = 0;
  // Appends `bytes` to the regular file of one name at `path` itself, made when missing: never
  // through a link, never to anything else that stands there, and never waiting (a FIFO put in
  // its place meanwhile is not written). One write as a rule, so that the lines of two
  // processes do not mix.
  virtual int AppendNoWait(const std::string& path, std::string_view bytes) = 0;

  // The first thing that keeps `folder` from being trusted: the folder itself, or one of
  // `names` in it that is there, a link at every file it leads to (platform/owner_check.h).
  virtual std::optional<Distrust> CheckRunFolder(const std::string& folder,
                                                 const std::vector<std::string>& names) = 0;
  // 0 when this process may make files in `folder`; otherwise the errno that says why not.
  virtual int FolderWriteError(const std::string& folder) = 0;
  // `folder` as a person would look for it: its absolute path where it can be found.
  virtual std::string AbsoluteName(const std::string& folder) = 0;

  // The error number a fatal report shows for an error of these steps.
  virtual FileError Meaning(int error) = 0;
  // The system's words for it.
  virtual std::string Words(int error) = 0;
};

// The steps of the system the program is built for.
FileSteps& SystemFileSteps();

}  // namespace lumvex

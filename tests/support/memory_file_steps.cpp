// The file steps in memory, failing as the system's do: the same errno for the same case.
#include "support/memory_file_steps.h"

#include <cerrno>
#include <cstring>

#include "platform/files.h"

namespace lumvex::testing {

// Injected faults and failures found in the map both leave their errno in `error` and share the
// mapping at the end; the early return is the one success, with `error` 0.
FileError MemoryFileSteps::ReadBounded(const std::string& path, std::string& bytes, int& error) {
  bytes.clear();  // a failed read leaves nothing from before
  error = Fault(Step::kRead, path);
  if (error == 0) {
    const auto it = entries.find(path);
    if (it == entries.end()) {
      error = ENOENT;
    } else if (it->second.kind != FileKind::kRegular) {
      error = it->second.kind == FileKind::kFolder ? EISDIR : EINVAL;
    } else if (it->second.bytes.size() > kMaxFolderFileBytes) {
      // The limit itself is allowed: a file of exactly kMaxFolderFileBytes is read, one byte more
      // gives EFBIG.
      error = EFBIG;
    } else {
      // The copy is taken before Done, because the observer may change the entries there; the
      // caller still gets the bytes as they stood at the read.
      bytes = it->second.bytes;
      Done(Step::kRead, path);
      return FileError::kOk;
    }
  }
  // These errnos get a fixed result whether the map or an injected fault produced them; any other,
  // such as an injected EACCES, goes through Meaning.
  if (error == ENOENT) return FileError::kFileNotFound;
  if (error == EFBIG || error == EISDIR || error == EINVAL) return FileError::kPathFileAccessError;
  return Meaning(error);
}

// Gives only yes or no, so an injected errno is not passed on. The observer is asked for a fault
// but gets no Done when the read succeeds.
bool MemoryFileSteps::ReadOwnFile(const std::string& path, const std::string& folder,
                                  std::string& bytes) {
  bytes.clear();
  if (Fault(Step::kRead, path) != 0) return false;
  const auto it = entries.find(path);
  // A second hard link is enough to refuse the file, as is an owner other than kUser or 0: with
  // owner 1001 the read fails even for a plain file within the size limit.
  if (it == entries.end() || it->second.kind != FileKind::kRegular || it->second.links != 1 ||
      !OwnerTrusted(it->second.owner, folder) || it->second.bytes.size() > kMaxFolderFileBytes) {
    return false;
  }
  bytes = it->second.bytes;
  return true;
}

// A missing path is not an error: the result is 0 and `facts` stays at its defaults, so callers
// must look at the kind and not only at the return value.
int MemoryFileSteps::Look(const std::string& path, FileFacts& facts) {
  facts = FileFacts{};
  if (const int error = Fault(Step::kLook, path); error != 0) return error;
  const auto it = entries.find(path);
  if (it == entries.end()) return 0;
  facts.kind = it->second.kind;
  facts.size = it->second.bytes.size();
  facts.links = it->second.links;
  facts.owner = it->second.owner;
  return 0;
}

bool MemoryFileSteps::OwnerTrusted(UserId owner, const std::string&) {
  return owner == kUser || owner == 0;
}

int MemoryFileSteps::WriteTemporary(const std::string& temporary, const std::string&,
                                    std::string_view bytes) {
  // Erased before the fault is asked for, so a write made to fail also leaves no older temporary
  // behind.
  entries.erase(temporary);
  if (const int error = Fault(Step::kWrite, temporary); error != 0) return error;
  entries[temporary] = Entry{FileKind::kRegular, std::string(bytes), kUser, 1};
  Done(Step::kWrite, temporary, bytes);
  return 0;
}

// Faults and Done go by the new name, so a test that wants this rename to fail must match `to`,
// not `from`.
int MemoryFileSteps::RenameOver(const std::string& from, const std::string& to) {
  if (const int error = Fault(Step::kRename, to); error != 0) return error;
  const auto it = entries.find(from);
  if (it == entries.end()) return ENOENT;
  // A file does not replace a folder, nor a folder a file.
  if (const auto there = entries.find(to); there != entries.end()) {
    const bool fromFolder = it->second.kind == FileKind::kFolder;
    const bool toFolder = there->second.kind == FileKind::kFolder;
    if (toFolder && !fromFolder) return EISDIR;
    if (fromFolder && !toFolder) return ENOTDIR;
  }
  // The entry is moved out before the erase destroys it, and erased before the insert so that
  // renaming a path onto itself keeps the file.
  Entry moved = std::move(it->second);
  entries.erase(it);
  entries[to] = std::move(moved);
  Done(Step::kRename, to);
  return 0;
}

// A taken name, whatever its kind, answers EEXIST before any fault is asked for. Otherwise
// RenameOver does the asking and the Done, so the observer hears of the rename once.
NoReplace MemoryFileSteps::RenameNoReplace(const std::string& from, const std::string& to,
                                           int& error) {
  if (entries.count(to) != 0) {
    error = EEXIST;
    return NoReplace::kTaken;
  }
  error = RenameOver(from, to);
  return error == 0 ? NoReplace::kDone : NoReplace::kFailed;
}

int MemoryFileSteps::Remove(const std::string& path) {
  if (const int error = Fault(Step::kRemove, path); error != 0) return error;
  const auto it = entries.find(path);
  if (it == entries.end()) return ENOENT;
  if (it->second.kind == FileKind::kFolder) return EISDIR;  // a folder is no file to remove
  entries.erase(it);
  Done(Step::kRemove, path);
  return 0;
}

// Memory has nothing to flush, so this can only pass on an injected errno; success is not reported
// through Done.
int MemoryFileSteps::SyncFolder(const std::string& folder) {
  return Fault(Step::kSync, folder);
}

int MemoryFileSteps::AppendNoWait(const std::string& path, std::string_view bytes) {
  if (const int error = Fault(Step::kAppend, path); error != 0) return error;
  const auto it = entries.find(path);
  if (it == entries.end()) {
    // A missing file is created by the append, owned by kUser and with one link, so ReadOwnFile
    // accepts it afterwards if its size is within the limit.
    entries[path] = Entry{FileKind::kRegular, std::string(bytes), kUser, 1};
  } else {
    // As the system answers a non-blocking open that follows no link: a FIFO here has nobody
    // reading it.
    switch (it->second.kind) {
      case FileKind::kFolder:
        return EISDIR;
      case FileKind::kFifo:
        return ENXIO;
      case FileKind::kLink:
        return ELOOP;
      default:
        break;
    }
    // Reached by a regular file too: one with a second link is refused with EINVAL and keeps its
    // bytes.
    if (it->second.kind != FileKind::kRegular || it->second.links != 1) return EINVAL;
    it->second.bytes.append(bytes);
  }
  // The observer gets just the appended bytes, not the whole file.
  Done(Step::kAppend, path, bytes);
  return 0;
}

FileError MemoryFileSteps::Meaning(int error) {
  return FileErrorFromErrno(error);
}

std::string MemoryFileSteps::Words(int error) {
  // Copied into a string at once, since a later strerror call may overwrite the text it returned.
  return std::strerror(error);
}

FileError ObservedSystemSteps::ReadBounded(const std::string& path, std::string& bytes,
                                           int& error) {
  // An injected fault keeps the disk untouched, and `bytes` is emptied so that the caller sees no
  // stale content.
  if ((error = observer_.Fault(Step::kRead, path)) != 0) {
    bytes.clear();
    return system_.Meaning(error);
  }
  const FileError result = system_.ReadBounded(path, bytes, error);
  if (result == FileError::kOk) observer_.Done(Step::kRead, path, {});
  return result;
}

bool ObservedSystemSteps::ReadOwnFile(const std::string& path, const std::string& folder,
                                      std::string& bytes) {
  if (observer_.Fault(Step::kRead, path) != 0) {
    bytes.clear();
    return false;
  }
  // As in the memory steps, a successful read here brings no Done.
  return system_.ReadOwnFile(path, folder, bytes);
}

int ObservedSystemSteps::Look(const std::string& path, FileFacts& facts) {
  if (const int error = observer_.Fault(Step::kLook, path); error != 0) return error;
  return system_.Look(path, facts);
}

int ObservedSystemSteps::WriteTemporary(const std::string& temporary, const std::string& target,
                                        std::string_view bytes) {
  if (const int error = observer_.Fault(Step::kWrite, temporary); error != 0) {
    // The system's write clears the temporary's place before it can fail.
    system_.Remove(temporary);
    // The removal above goes straight to the system's steps, so the observer hears of no kRemove,
    // and its result is dropped in favour of the injected errno.
    return error;
  }
  const int error = system_.WriteTemporary(temporary, target, bytes);
  // Told only after the system's write has succeeded, so an observer acting here finds the
  // finished temporary on the disk.
  if (error == 0) observer_.Done(Step::kWrite, temporary, bytes);
  return error;
}

int ObservedSystemSteps::RenameOver(const std::string& from, const std::string& to) {
  if (const int error = observer_.Fault(Step::kRename, to); error != 0) return error;
  const int error = system_.RenameOver(from, to);
  if (error == 0) observer_.Done(Step::kRename, to, {});
  return error;
}

NoReplace ObservedSystemSteps::RenameNoReplace(const std::string& from, const std::string& to,
                                               int& error) {
  if ((error = observer_.Fault(Step::kRename, to)) != 0) {
    // A taken name is seen before any rename is tried, as in the memory steps.
    FileFacts facts;
    // With EIO injected, a taken name still gives kTaken and EEXIST, while a free one gives
    // kFailed and EIO. If the look itself fails, the injected errno stands.
    if (system_.Look(to, facts) == 0 && facts.kind != FileKind::kMissing) {
      error = EEXIST;
      return NoReplace::kTaken;
    }
    return NoReplace::kFailed;
  }
  const NoReplace result = system_.RenameNoReplace(from, to, error);
  if (result == NoReplace::kDone) observer_.Done(Step::kRename, to, {});
  return result;
}

int ObservedSystemSteps::Remove(const std::string& path) {
  if (const int error = observer_.Fault(Step::kRemove, path); error != 0) return error;
  const int error = system_.Remove(path);
  if (error == 0) observer_.Done(Step::kRemove, path, {});
  return error;
}

int ObservedSystemSteps::SyncFolder(const std::string& folder) {
  if (const int error = observer_.Fault(Step::kSync, folder); error != 0) return error;
  // Success is not reported through Done, the same as for the memory folder.
  return system_.SyncFolder(folder);
}

int ObservedSystemSteps::AppendNoWait(const std::string& path, std::string_view bytes) {
  if (const int error = observer_.Fault(Step::kAppend, path); error != 0) return error;
  const int error = system_.AppendNoWait(path, bytes);
  if (error == 0) observer_.Done(Step::kAppend, path, bytes);
  return error;
}

}  // namespace lumvex::testing

// Whole-file reads and crash-safe replacement of files on POSIX.
#include <fcntl.h>
#include <poll.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/platform.h"

namespace lumvex {
namespace {

std::string BaseOf(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

mode_t CurrentUmask() {
  const mode_t m = ::umask(0);
  ::umask(m);
  return m;
}

// Names this program alone makes: the dot, the file's name and a suffix of its own. The new
// bytes wait in the first; a save of several files keeps the old bytes in the second until
// every file stands new, so that it can always go back.
constexpr const char* kTemporarySuffix = ".lumvex-new";
constexpr const char* kOldCopySuffix = ".lumvex-old";
// The note that a save of several files is under way: which of the given files, and the size
// and hash of the old and the new bytes of each, so that whoever finds it can tell those
// versions from anything written since. It never says where a file is: the names are the
// program's own, and their places follow from them.
constexpr const char* kPendingSaveRecord = ".lumvex-pending-save";
constexpr std::string_view kRecordHeader = "lumvex cut-off save\n";
constexpr std::string_view kRecordEnd = "end\n";
// What was left of a cut-off save beside files changed since goes under this visible name.
constexpr const char* kSetAsideSuffix = ".set-aside";

std::string TemporaryFor(const std::string& path) {
  return FolderOf(path) + "/." + BaseOf(path) + kTemporarySuffix;
}

std::string OldCopyFor(const std::string& path) {
  return FolderOf(path) + "/." + BaseOf(path) + kOldCopySuffix;
}

// The file a path names once symbolic links are followed (a link whose target is missing
// gives that target), so a save replaces it and the links stay.
std::string LinkTarget(std::string path) {
  for (int hop = 0; hop < kMaxLinkHops; ++hop) {
    std::optional<std::string> next = LinkDestination(path);
    if (!next) break;
    path = std::move(*next);
  }
  return path;
}

bool SyncFolder(const std::string& folder) {
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return false;
  const bool ok = ::fsync(dir) == 0;
  ::close(dir);
  return ok;
}

// Syncs each folder the paths are in, once; false when one of them could not be synced.
bool SyncFoldersOf(const std::vector<std::string>& paths) {
  std::vector<std::string> folders;
  for (const std::string& path : paths) {
    std::string folder = FolderOf(path);
    if (std::find(folders.begin(), folders.end(), folder) == folders.end()) {
      folders.push_back(std::move(folder));
    }
  }
  bool ok = true;
  for (const std::string& folder : folders) ok = SyncFolder(folder) && ok;
  return ok;
}

// Removes a file a failed step made, keeping the failure's errno for the reason a fatal report
// gives.
void Discard(const std::string& path) {
  const int failure = errno;
  ::unlink(path.c_str());
  errno = failure;
}

// Writes `bytes` whole to `temp` and syncs them, with the permissions of `target` (the usual
// ones for a new file). A failure removes the temporary again.
FileError WriteTemporary(const std::string& temp, const std::string& target,
                         std::string_view bytes) {
  struct stat old {};
  // Never writable by its group or by others, whatever the umask or the old file allowed: a
  // run folder's files are trusted only so.
  const mode_t mode =
      (::stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode) ? (old.st_mode & 07777)
                                                                 : (0666 & ~CurrentUmask())) &
      ~static_cast<mode_t>(S_IWGRP | S_IWOTH);
  // A file of our own making: whatever is in the temporary's place (a link, another name of
  // someone's file, a FIFO) goes first and is never written through.
  if (Exists(temp)) ::unlink(temp.c_str());
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return FileErrorFromErrno(errno);
  FileError err = FileError::kOk;
  if (::fchmod(fd, mode) != 0 || !WriteAll(fd, bytes) || ::fsync(fd) != 0) {
    err = FileErrorFromErrno(errno);
  }
  if (::close(fd) != 0 && err == FileError::kOk) err = FileErrorFromErrno(errno);
  if (err != FileError::kOk) Discard(temp);
  return err;
}

// Reads an open regular file, at most kMaxFolderFileBytes: a larger one is refused unread
// (EFBIG), so a huge or growing file costs neither time nor memory.
FileError ReadOpenFile(int fd, const struct stat& st, std::string& bytes) {
  if (st.st_size > static_cast<off_t>(kMaxFolderFileBytes)) {
    errno = EFBIG;
    return FileError::kPathFileAccessError;
  }
  // Sized by the file, with one byte to spare to see its end; a file that grows meanwhile is
  // read on, up to one byte past the bound.
  size_t used = 0;
  bytes.resize(static_cast<size_t>(std::max<off_t>(st.st_size, 0)) + 1);
  for (;;) {
    if (used == bytes.size()) bytes.resize(std::min(bytes.size() * 2, kMaxFolderFileBytes + 1));
    const ssize_t n = ::read(fd, bytes.data() + used, bytes.size() - used);
    if (n < 0) {
      if (errno == EINTR) continue;
      bytes.clear();
      return FileErrorFromErrno(errno);
    }
    if (n == 0) break;
    used += static_cast<size_t>(n);
    if (used > kMaxFolderFileBytes) {
      bytes.clear();
      errno = EFBIG;
      return FileError::kPathFileAccessError;
    }
  }
  bytes.resize(used);
  return FileError::kOk;
}

// 64-bit FNV-1a: with the size, enough to tell one version of a small file from another that
// someone wrote by hand; the note it goes into is trusted only as its owner's file.
uint64_t HashOf(std::string_view bytes) {
  uint64_t hash = 14695981039346656037ull;
  for (const char c : bytes) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 1099511628211ull;
  }
  return hash;
}

// One version of a file's bytes, or its absence.
struct Version {
  bool present = false;
  size_t size = 0;
  uint64_t hash = 0;
  bool operator==(const Version&) const = default;
};

Version VersionOf(std::string_view bytes) {
  return {true, bytes.size(), HashOf(bytes)};
}

std::string VersionText(const Version& v) {
  if (!v.present) return "none";
  char hash[17];
  std::snprintf(hash, sizeof hash, "%016llx", static_cast<unsigned long long>(v.hash));
  return std::to_string(v.size) + " " + hash;
}

// The next word of a record line, taken off `line`.
std::string_view TakeWord(std::string_view& line) {
  const size_t space = line.find(' ');
  const std::string_view word = line.substr(0, space);
  line.remove_prefix(space == std::string_view::npos ? line.size() : space + 1);
  return word;
}

bool ParseNumber(std::string_view word, int base, unsigned long long& value) {
  if (word.empty() || word.size() > 20) return false;
  char* end = nullptr;
  const std::string text(word);
  errno = 0;
  value = std::strtoull(text.c_str(), &end, base);
  return errno == 0 && *end == '\0' && text.front() != '-' && text.front() != '+';
}

bool ParseVersion(std::string_view& line, Version& v) {
  const std::string_view first = TakeWord(line);
  if (first == "none") {
    v = {};
    return true;
  }
  unsigned long long size = 0;
  unsigned long long hash = 0;
  const std::string_view hashWord = TakeWord(line);
  if (!ParseNumber(first, 10, size) || hashWord.size() != 16 || !ParseNumber(hashWord, 16, hash) ||
      size > kMaxFolderFileBytes) {
    return false;
  }
  v = {true, static_cast<size_t>(size), static_cast<uint64_t>(hash)};
  return true;
}

// A file of the pair a cut-off save was replacing: its place and the versions involved.
struct PairFile {
  std::string name;
  std::string target;
  Version before;
  Version after;
};

std::string RecordText(const std::vector<PairFile>& files) {
  std::string text(kRecordHeader);
  for (const PairFile& f : files) {
    text += f.name + " old " + VersionText(f.before) + " new " + VersionText(f.after) + "\n";
  }
  text += kRecordEnd;
  return text;
}

// The files a whole record names, each one of `names` and each once; false for anything else
// (a record cut off while it was written, or not one of ours).
bool ParseRecord(std::string_view text, const std::vector<std::string>& names,
                 std::vector<PairFile>& files) {
  files.clear();
  if (!text.starts_with(kRecordHeader) || !text.ends_with(kRecordEnd)) return false;
  text.remove_prefix(kRecordHeader.size());
  text.remove_suffix(kRecordEnd.size());
  while (!text.empty()) {
    const size_t end = text.find('\n');
    if (end == std::string_view::npos) return false;
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end + 1);
    PairFile f;
    f.name = std::string(TakeWord(line));
    if (std::find(names.begin(), names.end(), f.name) == names.end()) return false;
    for (const PairFile& other : files) {
      if (other.name == f.name) return false;
    }
    if (TakeWord(line) != "old" || !ParseVersion(line, f.before)) return false;
    if (TakeWord(line) != "new" || !ParseVersion(line, f.after) || !line.empty()) return false;
    files.push_back(std::move(f));
  }
  return files.size() > 1;
}

uid_t OwnerOf(const std::string& folder) {
  struct stat st {};
  return ::stat(folder.c_str(), &st) == 0 ? st.st_uid : ::geteuid();
}

// What stands at one of the names a save works with.
enum class Found { kNothing, kOwn, kForeign };

// Reads a file a save of ours made: a regular file, not a link, of one name, owned by the
// folder's owner, the user running this or root. Anything else there is foreign and unread.
Found ReadOwnFile(const std::string& path, uid_t folderOwner, std::string& bytes) {
  bytes.clear();
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return errno == ENOENT ? Found::kNothing : Found::kForeign;
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return Found::kForeign;
  Found found = Found::kForeign;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 1 &&
      (st.st_uid == folderOwner || st.st_uid == ::geteuid() || st.st_uid == 0) &&
      ReadOpenFile(fd, st, bytes) == FileError::kOk) {
    found = Found::kOwn;
  }
  ::close(fd);
  return found;
}

// A file's present version; false when it cannot be read (then it is neither version).
bool PresentVersion(const std::string& path, Version& v) {
  std::string bytes;
  const FileError err = ReadWholeFile(path, bytes);
  if (err == FileError::kFileNotFound) {
    v = {};
    return true;
  }
  if (err != FileError::kOk) return false;
  v = VersionOf(bytes);
  return true;
}

// True when a copy of ours at `path` holds version `v`.
bool OwnCopyHolds(const std::string& path, uid_t folderOwner, const Version& v) {
  std::string bytes;
  return v.present && ReadOwnFile(path, folderOwner, bytes) == Found::kOwn && VersionOf(bytes) == v;
}

std::string ErrorText(int err) {
  return std::strerror(err);
}

// "lumvex.d1 and lumvex.d2", or with commas for more.
std::string NamesText(const std::vector<PairFile>& files) {
  std::string text;
  for (size_t i = 0; i < files.size(); ++i) {
    if (i > 0) text += i + 1 == files.size() ? " and " : ", ";
    text += files[i].name;
  }
  return text;
}

// Renames `path` to a visible name beside it that nothing holds yet; the name, or empty.
std::string SetAside(const std::string& path, const std::string& visible, int& err) {
  const std::string folder = FolderOf(path);
  for (int n = 1; n <= 9; ++n) {
    const std::string name = visible + kSetAsideSuffix + (n > 1 ? "." + std::to_string(n) : "");
    const std::string to = folder + "/" + name;
    if (::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
      return name;
    }
    if (errno == EINVAL && !Exists(to) && ::rename(path.c_str(), to.c_str()) == 0) return name;
    if (errno != EEXIST && errno != EINVAL) break;
  }
  err = errno;
  return "";
}

// What is to become of a cut-off save, from the files as they stand.
enum class Plan { kFinish, kUndo, kChangedSince, kStuck };

struct CutOffState {
  std::vector<PairFile> files;
  std::vector<Version> now;
  std::vector<bool> newCopyOk;
  std::vector<bool> oldCopyOk;
  Plan plan = Plan::kStuck;
};

// The files a whole record of our own names, their present versions and copies, and the plan.
// False when there is no such record.
bool ReadCutOffState(const std::string& folder, const std::vector<std::string>& names,
                     CutOffState& state) {
  const uid_t owner = OwnerOf(folder);
  std::string text;
  if (ReadOwnFile(folder + "/" + kPendingSaveRecord, owner, text) != Found::kOwn ||
      !ParseRecord(text, names, state.files)) {
    return false;
  }
  bool changedSince = false;
  bool canFinish = true;
  bool canUndo = true;
  for (PairFile& f : state.files) {
    f.target = LinkTarget(folder + "/" + f.name);
    Version now;
    const bool readable = PresentVersion(f.target, now);
    const bool isOld = readable && now == f.before;
    const bool isNew = readable && now == f.after;
    const bool newCopy = OwnCopyHolds(TemporaryFor(f.target), owner, f.after);
    const bool oldCopy = OwnCopyHolds(OldCopyFor(f.target), owner, f.before);
    state.now.push_back(now);
    state.newCopyOk.push_back(newCopy);
    state.oldCopyOk.push_back(oldCopy);
    if (!isOld && !isNew) changedSince = true;
    canFinish = canFinish && (isNew || newCopy);
    canUndo = canUndo && (isOld || oldCopy);
  }
  state.plan = changedSince ? Plan::kChangedSince
               : canFinish  ? Plan::kFinish
               : canUndo    ? Plan::kUndo
                            : Plan::kStuck;
  return true;
}

// Puts the old copy back over each file that does not hold its old version; false (with the
// first failure's errno in `err`) when one could not be put back.
bool PutOldCopiesBack(const CutOffState& state, int& err) {
  bool ok = true;
  for (const PairFile& f : state.files) {
    Version now;
    if (PresentVersion(f.target, now) && now == f.before) continue;
    if (::rename(OldCopyFor(f.target).c_str(), f.target.c_str()) != 0 && ok) {
      err = errno;
      ok = false;
    }
  }
  return ok;
}

// Removes the copies and then the record, once the pair stands whole.
void RemoveSaveLeftovers(const std::string& folder, const std::vector<PairFile>& files) {
  std::vector<std::string> places{folder + "/" + kPendingSaveRecord};
  for (const PairFile& f : files) {
    for (const std::string& copy : {TemporaryFor(f.target), OldCopyFor(f.target)}) {
      if (Exists(copy)) ::unlink(copy.c_str());
    }
    places.push_back(f.target);
  }
  SyncFoldersOf(places);
  ::unlink((folder + "/" + kPendingSaveRecord).c_str());
  SyncFolder(folder);
}

const char* KindOf(const struct stat& st) {
  if (S_ISDIR(st.st_mode)) return "a folder";
  if (S_ISLNK(st.st_mode)) return "a symbolic link";
  if (S_ISFIFO(st.st_mode)) return "a FIFO";
  if (!S_ISREG(st.st_mode)) return "a device or socket";
  return "a file";
}

// A record that is no note of ours: moved aside unread, or left where it is when it cannot be.
std::string SetAsideForeignRecord(const std::string& folder) {
  const std::string record = folder + "/" + kPendingSaveRecord;
  struct stat st {};
  if (::lstat(record.c_str(), &st) != 0) return "";
  std::string what = KindOf(st);
  if (S_ISREG(st.st_mode)) {
    const uid_t owner = OwnerOf(folder);
    if (st.st_uid != owner && st.st_uid != ::geteuid() && st.st_uid != 0) {
      what = "a file of user " + std::to_string(st.st_uid);
    } else if (st.st_size > static_cast<off_t>(kMaxFolderFileBytes)) {
      what = "a file larger than any note of a save";
    } else if (st.st_nlink != 1) {
      what = "another name of a file";
    } else {
      return "";  // one of ours, cut off while it was written
    }
  }
  int err = 0;
  const std::string aside = SetAside(record, &kPendingSaveRecord[1], err);
  const std::string head = std::string("lumvex: ") + kPendingSaveRecord + " is " + what +
                           ", not a note this program left, so nothing was done after it; ";
  if (aside.empty()) {
    return head + "it cannot be moved aside (" + ErrorText(err) + "), so it stays where it is.\n";
  }
  return head + "it was moved aside as " + aside + ".\n";
}

}  // namespace

FileError FileErrorFromErrno(int err) {
  switch (err) {
    case ENOENT:
    case ENOTDIR:
      return FileError::kFileNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
      return FileError::kPermissionDenied;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return FileError::kDiskFull;
    case EISDIR:
    case ELOOP:
    case ENAMETOOLONG:
      return FileError::kPathFileAccessError;
    default:
      return FileError::kDeviceIoError;
  }
}

bool WriteAll(int fd, std::string_view bytes, const volatile std::sig_atomic_t* stop) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      if (stop != nullptr && *stop != 0) return false;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd p{fd, POLLOUT, 0};
      ::poll(&p, 1, 100);
    } else {
      return false;
    }
  }
  return true;
}

bool Exists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

std::string FolderOf(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::optional<std::string> LinkDestination(const std::string& path) {
  // readlink on anything but a link fails with EINVAL: no lstat is needed first.
  std::string to(PATH_MAX, '\0');
  const ssize_t n = ::readlink(path.c_str(), to.data(), to.size());
  if (n <= 0 || static_cast<size_t>(n) >= to.size()) return std::nullopt;
  to.resize(static_cast<size_t>(n));
  return to.front() == '/' ? to : FolderOf(path) + "/" + to;
}

FileError ReadWholeFile(const std::string& path, std::string& bytes) {
  bytes.clear();
  // Non-blocking, so that a FIFO in a data file's place cannot hold the start up; only a
  // regular file is read.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return FileErrorFromErrno(errno);
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    const FileError err = FileErrorFromErrno(errno);
    ::close(fd);
    return err;
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;  // the reason a fatal report gives
    return FileError::kPathFileAccessError;
  }
  const FileError err = ReadOpenFile(fd, st, bytes);
  const int failure = errno;
  ::close(fd);
  errno = failure;
  return err;
}

FileError ReplaceFileAtomically(const std::string& path, std::string_view bytes) {
  const std::string temp = TemporaryFor(path);
  FileError err = WriteTemporary(temp, path, bytes);
  if (err == FileError::kOk && ::rename(temp.c_str(), path.c_str()) != 0) {
    err = FileErrorFromErrno(errno);
    Discard(temp);
  }
  if (err != FileError::kOk) return err;
  SyncFolder(FolderOf(path));  // make the rename itself durable
  return FileError::kOk;
}

FileError ReplaceFilesTogether(const std::string& folder, const std::vector<FileReplacement>& files,
                               size_t& failedFile, std::string& reason) {
  failedFile = 0;
  reason.clear();
  std::vector<PairFile> pair;
  for (const FileReplacement& file : files) {
    pair.push_back({file.name, LinkTarget(folder + "/" + file.name), {}, VersionOf(file.bytes)});
  }
  if (files.size() == 1) {
    const std::string temp = TemporaryFor(pair[0].target);
    FileError err = WriteTemporary(temp, pair[0].target, files[0].bytes);
    if (err == FileError::kOk && ::rename(temp.c_str(), pair[0].target.c_str()) != 0) {
      err = FileErrorFromErrno(errno);
      Discard(temp);
    }
    if (err == FileError::kOk) SyncFolder(FolderOf(pair[0].target));
    return err;
  }

  // Whatever a step below made goes again when a later one fails before the renames.
  std::vector<std::string> made;
  const std::string record = folder + "/" + kPendingSaveRecord;
  auto fail = [&](size_t i, FileError err, const std::string& what) {
    const int failure = errno;
    for (const std::string& path : made) ::unlink(path.c_str());
    errno = failure;
    failedFile = i;
    reason = what + ": " + ErrorText(failure) + "; nothing was saved";
    return err;
  };
  for (size_t i = 0; i < files.size(); ++i) {
    std::string old;
    const FileError err = ReadWholeFile(pair[i].target, old);
    if (err == FileError::kOk) {
      pair[i].before = VersionOf(old);
    } else if (err != FileError::kFileNotFound) {
      return fail(i, err, "cannot read " + files[i].name + " before replacing it");
    }
    const std::string temp = TemporaryFor(pair[i].target);
    if (const FileError w = WriteTemporary(temp, pair[i].target, files[i].bytes);
        w != FileError::kOk) {
      return fail(i, w, "cannot write the new " + files[i].name + " (" + BaseOf(temp) + ")");
    }
    made.push_back(temp);
    if (!pair[i].before.present) continue;
    // The old bytes stay beside the file until the whole set stands new.
    const std::string oldCopy = OldCopyFor(pair[i].target);
    if (const FileError w = WriteTemporary(oldCopy, pair[i].target, old); w != FileError::kOk) {
      return fail(i, w,
                  "cannot keep a copy of the old " + files[i].name + " (" + BaseOf(oldCopy) + ")");
    }
    made.push_back(oldCopy);
  }

  // Every copy is whole on the disk now. The record says that these files are being replaced,
  // so that a kill between two renames is finished or undone by the next start.
  if (FileError err = WriteTemporary(record, record, RecordText(pair)); err != FileError::kOk) {
    return fail(0, err, std::string("cannot write ") + kPendingSaveRecord);
  }
  made.push_back(record);
  std::vector<std::string> places{record};
  for (const PairFile& f : pair) places.push_back(f.target);
  if (!SyncFoldersOf(places)) {
    return fail(0, FileErrorFromErrno(errno), "cannot sync the folder of " + files[0].name);
  }

  for (size_t i = 0; i < files.size(); ++i) {
    if (::rename(TemporaryFor(pair[i].target).c_str(), pair[i].target.c_str()) == 0) continue;
    const int failure = errno;
    const FileError err = FileErrorFromErrno(failure);
    failedFile = i;
    const std::string cannot = "cannot replace " + files[i].name + ": " + ErrorText(failure);
    if (i == 0) {
      for (const std::string& path : made) ::unlink(path.c_str());
      reason = cannot + "; nothing was saved";
      errno = failure;
      return err;
    }
    // The files renamed so far go back to their old copies: the old set stands again.
    CutOffState state;
    state.files = pair;
    int backFailure = 0;
    if (PutOldCopiesBack(state, backFailure)) {
      RemoveSaveLeftovers(folder, pair);
      reason = cannot + "; the files replaced before it were put back, so nothing was saved";
    } else {
      // The record stays: the next start finishes or undoes the save.
      reason = cannot + ", and the files replaced before it cannot be put back (" +
               ErrorText(backFailure) + "); the next start finishes or undoes the save";
    }
    errno = failure;
    return err;
  }
  RemoveSaveLeftovers(folder, pair);
  return FileError::kOk;
}

CutOffSave FindCutOffSave(const std::string& folder, const std::vector<std::string>& names) {
  CutOffState state;
  if (!ReadCutOffState(folder, names, state)) {
    return Exists(folder + "/" + kPendingSaveRecord) ? CutOffSave::kLeftOver : CutOffSave::kNone;
  }
  return state.plan == Plan::kStuck ? CutOffSave::kUnfinishable : CutOffSave::kToFinish;
}

std::string CompleteCutOffSave(const std::string& folder, const std::vector<std::string>& names) {
  const std::string record = folder + "/" + kPendingSaveRecord;
  if (!Exists(record)) return "";
  if (std::string foreign = SetAsideForeignRecord(folder); !foreign.empty()) return foreign;
  CutOffState state;
  if (!ReadCutOffState(folder, names, state)) {
    // Cut off while it was written, before any rename: the files are the old ones. The copies
    // go before the note, so that a kill in between leaves the note for the next start.
    RemoveLeftoverTemporaries(folder, names);
    ::unlink(record.c_str());
    SyncFolder(folder);
    return "";
  }
  const std::string saveOf = "lumvex: the save of " + NamesText(state.files) + " was cut off";
  switch (state.plan) {
    case Plan::kFinish: {
      for (size_t i = 0; i < state.files.size(); ++i) {
        const PairFile& f = state.files[i];
        if (state.now[i] == f.after) continue;
        if (::rename(TemporaryFor(f.target).c_str(), f.target.c_str()) == 0) continue;
        // It cannot be finished: back to the old set, which the copies still hold.
        const std::string cannot = "cannot replace " + f.name + ": " + ErrorText(errno);
        int backFailure = 0;
        if (PutOldCopiesBack(state, backFailure)) {
          RemoveSaveLeftovers(folder, state.files);
          return saveOf + " and cannot be finished (" + cannot +
                 "), so it was undone: the files are as they were before it.\n";
        }
        return saveOf + " and can be neither finished (" + cannot + ") nor undone (" +
               ErrorText(backFailure) + "); its items are not run until it is.\n";
      }
      RemoveSaveLeftovers(folder, state.files);
      return "";
    }
    case Plan::kUndo: {
      int backFailure = 0;
      if (!PutOldCopiesBack(state, backFailure)) {
        return saveOf + " and can be neither finished nor undone (" + ErrorText(backFailure) +
               "); its items are not run until it is.\n";
      }
      RemoveSaveLeftovers(folder, state.files);
      return saveOf + " and its new files are not whole, so it was undone: the files are as " +
             "they were before it.\n";
    }
    case Plan::kChangedSince: {
      // The files hold neither version: somebody edited them since, and the edit stands. What
      // the save left is kept where the user can see it.
      std::string moved;
      std::string stuck;
      for (const PairFile& f : state.files) {
        for (const auto& [copy, kind] :
             {std::pair{TemporaryFor(f.target), ".new"}, std::pair{OldCopyFor(f.target), ".old"}}) {
          if (!Exists(copy)) continue;
          int err = 0;
          const std::string aside = SetAside(copy, BaseOf(f.target) + kind, err);
          if (aside.empty()) {
            stuck += (stuck.empty() ? "" : ", ") + BaseOf(copy) + " (" + ErrorText(err) + ")";
          } else {
            moved += (moved.empty() ? "" : ", ") + aside;
          }
        }
      }
      if (!stuck.empty()) {
        return saveOf + ", and " + NamesText(state.files) +
               " were changed since; what it left cannot be moved aside: " + stuck +
               "; its items are not run until it is.\n";
      }
      ::unlink(record.c_str());
      SyncFolder(folder);
      return saveOf + ", and " + NamesText(state.files) +
             " were changed since, so they stay as they are" +
             (moved.empty() ? "" : "; what the save left was moved aside: " + moved) + ".\n";
    }
    case Plan::kStuck:
      break;
  }
  return saveOf + " and can be neither finished nor undone: the copies it needs are missing or " +
         "not this user's own; its items are not run until " + kPendingSaveRecord +
         " is removed by hand.\n";
}

void RemoveLeftoverTemporaries(const std::string& folder, const std::vector<std::string>& names) {
  // A save still waiting to be finished keeps what it needs.
  const CutOffSave found = FindCutOffSave(folder, names);
  if (found == CutOffSave::kToFinish || found == CutOffSave::kUnfinishable) return;
  // Each file has its copies of fixed names, so the clean-up looks up those few names and
  // never reads the folder, however many files it holds; and it cannot take a user's file
  // for one of ours.
  for (const std::string& name : names) {
    const std::string path = folder + "/" + name;
    const std::string target = LinkTarget(path);
    for (const std::string& copy :
         {TemporaryFor(path), TemporaryFor(target), OldCopyFor(path), OldCopyFor(target)}) {
      if (Exists(copy)) ::unlink(copy.c_str());
    }
  }
}

}  // namespace lumvex

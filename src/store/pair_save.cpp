// The run folder's saves and their completion after a kill, built from the system's file steps.
#include "store/pair_save.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "platform/files.h"

namespace lumvex {
namespace {

std::string BaseOf(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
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

bool Exists(FileSteps& steps, const std::string& path) {
  FileFacts facts;
  return steps.Look(path, facts) == 0 && facts.kind != FileKind::kMissing;
}

// Syncs each folder the paths are in, once; the last failure's error, or 0.
int SyncFoldersOf(FileSteps& steps, const std::vector<std::string>& paths) {
  std::vector<std::string> folders;
  for (const std::string& path : paths) {
    std::string folder = FolderOf(path);
    if (std::find(folders.begin(), folders.end(), folder) == folders.end()) {
      folders.push_back(std::move(folder));
    }
  }
  int error = 0;
  for (const std::string& folder : folders) {
    if (const int e = steps.SyncFolder(folder); e != 0) error = e;
  }
  return error;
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
  std::string hash(16, '0');
  for (size_t i = 0; i < hash.size(); ++i) {
    hash[hash.size() - 1 - i] = "0123456789abcdef"[(v.hash >> (4 * i)) & 0xf];
  }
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

// A file's present version; false when it cannot be read (then it is neither version).
bool PresentVersion(FileSteps& steps, const std::string& path, Version& v) {
  std::string bytes;
  int error = 0;
  const FileError err = steps.ReadBounded(path, bytes, error);
  if (err == FileError::kFileNotFound) {
    v = {};
    return true;
  }
  if (err != FileError::kOk) return false;
  v = VersionOf(bytes);
  return true;
}

// True when a copy of ours at `path` holds version `v`.
bool OwnCopyHolds(FileSteps& steps, const std::string& path, const std::string& folder,
                  const Version& v) {
  std::string bytes;
  return v.present && steps.ReadOwnFile(path, folder, bytes) && VersionOf(bytes) == v;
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
std::string SetAside(FileSteps& steps, const std::string& path, const std::string& visible,
                     int& err) {
  const std::string folder = FolderOf(path);
  for (int n = 1; n <= 9; ++n) {
    const std::string name = visible + kSetAsideSuffix + (n > 1 ? "." + std::to_string(n) : "");
    switch (steps.RenameNoReplace(path, folder + "/" + name, err)) {
      case NoReplace::kDone:
        return name;
      case NoReplace::kTaken:
        continue;
      case NoReplace::kFailed:
        return "";
    }
  }
  return "";  // every name taken: `err` says so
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
bool ReadCutOffState(FileSteps& steps, const std::string& folder,
                     const std::vector<std::string>& names, CutOffState& state) {
  std::string text;
  if (!steps.ReadOwnFile(folder + "/" + kPendingSaveRecord, folder, text) ||
      !ParseRecord(text, names, state.files)) {
    return false;
  }
  bool changedSince = false;
  bool canFinish = true;
  bool canUndo = true;
  for (PairFile& f : state.files) {
    f.target = steps.LinkTarget(folder + "/" + f.name);
    Version now;
    const bool readable = PresentVersion(steps, f.target, now);
    const bool isOld = readable && now == f.before;
    const bool isNew = readable && now == f.after;
    const bool newCopy = OwnCopyHolds(steps, TemporaryFor(f.target), folder, f.after);
    const bool oldCopy = OwnCopyHolds(steps, OldCopyFor(f.target), folder, f.before);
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
// first failure's error in `err`) when one could not be put back.
bool PutOldCopiesBack(FileSteps& steps, const CutOffState& state, int& err) {
  bool ok = true;
  for (const PairFile& f : state.files) {
    Version now;
    if (PresentVersion(steps, f.target, now) && now == f.before) continue;
    if (const int e = steps.RenameOver(OldCopyFor(f.target), f.target); e != 0 && ok) {
      err = e;
      ok = false;
    }
  }
  return ok;
}

// Removes the copies and then the record, once the pair stands whole.
void RemoveSaveLeftovers(FileSteps& steps, const std::string& folder,
                         const std::vector<PairFile>& files) {
  std::vector<std::string> places{folder + "/" + kPendingSaveRecord};
  for (const PairFile& f : files) {
    for (const std::string& copy : {TemporaryFor(f.target), OldCopyFor(f.target)}) {
      if (Exists(steps, copy)) steps.Remove(copy);
    }
    places.push_back(f.target);
  }
  SyncFoldersOf(steps, places);
  steps.Remove(folder + "/" + kPendingSaveRecord);
  steps.SyncFolder(folder);
}

const char* KindText(FileKind kind) {
  switch (kind) {
    case FileKind::kFolder:
      return "a folder";
    case FileKind::kLink:
      return "a symbolic link";
    case FileKind::kFifo:
      return "a FIFO";
    case FileKind::kOther:
      return "a device or socket";
    case FileKind::kRegular:
    case FileKind::kMissing:
      break;
  }
  return "a file";
}

// A record that is no note of ours: moved aside unread, or left where it is when it cannot be.
std::string SetAsideForeignRecord(FileSteps& steps, const std::string& folder) {
  const std::string record = folder + "/" + kPendingSaveRecord;
  FileFacts facts;
  if (steps.Look(record, facts) != 0 || facts.kind == FileKind::kMissing) return "";
  std::string what = KindText(facts.kind);
  if (facts.kind == FileKind::kRegular) {
    if (!steps.OwnerTrusted(facts.owner, folder)) {
      what = "a file of user " + std::to_string(facts.owner);
    } else if (facts.size > kMaxFolderFileBytes) {
      what = "a file larger than any note of a save";
    } else if (facts.links != 1) {
      what = "another name of a file";
    } else {
      return "";  // one of ours, cut off while it was written
    }
  }
  int err = 0;
  const std::string aside = SetAside(steps, record, &kPendingSaveRecord[1], err);
  const std::string head = std::string("lumvex: ") + kPendingSaveRecord + " is " + what +
                           ", not a note this program left, so nothing was done after it; ";
  if (aside.empty()) {
    return head + "it cannot be moved aside (" + steps.Words(err) + "), so it stays where it is.\n";
  }
  return head + "it was moved aside as " + aside + ".\n";
}

}  // namespace

FileError PairSave::Read(const std::string& name, std::string& bytes, int& error) {
  error = 0;
  return steps_.ReadBounded(folder_ + "/" + name, bytes, error);
}

FileError PairSave::Replace(const std::string& name, std::string_view bytes, int& error) {
  const std::string path = folder_ + "/" + name;
  const std::string temp = TemporaryFor(path);
  error = steps_.WriteTemporary(temp, path, bytes);
  if (error == 0) {
    error = steps_.RenameOver(temp, path);
    if (error != 0) steps_.Remove(temp);
  }
  if (error != 0) return steps_.Meaning(error);
  steps_.SyncFolder(FolderOf(path));  // make the rename itself durable
  return FileError::kOk;
}

FileError PairSave::ReplaceTogether(const std::vector<FileReplacement>& files, size_t& failedFile,
                                    int& error, std::string& reason) {
  failedFile = 0;
  error = 0;
  reason.clear();
  std::vector<PairFile> pair;
  for (const FileReplacement& file : files) {
    pair.push_back(
        {file.name, steps_.LinkTarget(folder_ + "/" + file.name), {}, VersionOf(file.bytes)});
  }
  if (files.size() == 1) {
    const std::string temp = TemporaryFor(pair[0].target);
    error = steps_.WriteTemporary(temp, pair[0].target, files[0].bytes);
    if (error == 0) {
      error = steps_.RenameOver(temp, pair[0].target);
      if (error != 0) steps_.Remove(temp);
    }
    if (error != 0) return steps_.Meaning(error);
    steps_.SyncFolder(FolderOf(pair[0].target));
    return FileError::kOk;
  }

  // Whatever a step below made goes again when a later one fails before the renames.
  std::vector<std::string> made;
  const std::string record = folder_ + "/" + kPendingSaveRecord;
  auto fail = [&](size_t i, FileError err, int failure, const std::string& what) {
    for (const std::string& path : made) steps_.Remove(path);
    error = failure;
    failedFile = i;
    reason = what + ": " + steps_.Words(failure) + "; nothing was saved";
    return err;
  };
  for (size_t i = 0; i < files.size(); ++i) {
    std::string old;
    int readError = 0;
    const FileError err = steps_.ReadBounded(pair[i].target, old, readError);
    if (err == FileError::kOk) {
      pair[i].before = VersionOf(old);
    } else if (err != FileError::kFileNotFound) {
      return fail(i, err, readError, "cannot read " + files[i].name + " before replacing it");
    }
    const std::string temp = TemporaryFor(pair[i].target);
    if (const int w = steps_.WriteTemporary(temp, pair[i].target, files[i].bytes); w != 0) {
      return fail(i, steps_.Meaning(w), w,
                  "cannot write the new " + files[i].name + " (" + BaseOf(temp) + ")");
    }
    made.push_back(temp);
    if (!pair[i].before.present) continue;
    // The old bytes stay beside the file until the whole set stands new.
    const std::string oldCopy = OldCopyFor(pair[i].target);
    if (const int w = steps_.WriteTemporary(oldCopy, pair[i].target, old); w != 0) {
      return fail(i, steps_.Meaning(w), w,
                  "cannot keep a copy of the old " + files[i].name + " (" + BaseOf(oldCopy) + ")");
    }
    made.push_back(oldCopy);
  }

  // Every copy is whole on the disk now. The record says that these files are being replaced,
  // so that a kill between two renames is finished or undone by the next start.
  if (const int w = steps_.WriteTemporary(record, record, RecordText(pair)); w != 0) {
    return fail(0, steps_.Meaning(w), w, std::string("cannot write ") + kPendingSaveRecord);
  }
  made.push_back(record);
  std::vector<std::string> places{record};
  for (const PairFile& f : pair) places.push_back(f.target);
  if (const int s = SyncFoldersOf(steps_, places); s != 0) {
    return fail(0, steps_.Meaning(s), s, "cannot sync the folder of " + files[0].name);
  }

  for (size_t i = 0; i < files.size(); ++i) {
    const int failure = steps_.RenameOver(TemporaryFor(pair[i].target), pair[i].target);
    if (failure == 0) continue;
    const FileError err = steps_.Meaning(failure);
    failedFile = i;
    error = failure;
    const std::string cannot = "cannot replace " + files[i].name + ": " + steps_.Words(failure);
    if (i == 0) {
      for (const std::string& path : made) steps_.Remove(path);
      reason = cannot + "; nothing was saved";
      return err;
    }
    // The files renamed so far go back to their old copies: the old set stands again.
    CutOffState state;
    state.files = pair;
    int backFailure = 0;
    if (PutOldCopiesBack(steps_, state, backFailure)) {
      RemoveSaveLeftovers(steps_, folder_, pair);
      reason = cannot + "; the files replaced before it were put back, so nothing was saved";
    } else {
      // The record stays: the next start finishes or undoes the save.
      reason = cannot + ", and the files replaced before it cannot be put back (" +
               steps_.Words(backFailure) + "); the next start finishes or undoes the save";
    }
    return err;
  }
  RemoveSaveLeftovers(steps_, folder_, pair);
  return FileError::kOk;
}

CutOffSave PairSave::FindCutOffSave(const std::vector<std::string>& names) {
  // Every start asks this: with no note, which is the rule, one look answers it.
  if (!Exists(steps_, folder_ + "/" + kPendingSaveRecord)) return CutOffSave::kNone;
  CutOffState state;
  if (!ReadCutOffState(steps_, folder_, names, state)) return CutOffSave::kLeftOver;
  return state.plan == Plan::kStuck ? CutOffSave::kUnfinishable : CutOffSave::kToFinish;
}

std::string PairSave::Tidy(const std::vector<std::string>& names) {
  std::string lines = CompleteCutOffSave(names);
  RemoveLeftoverTemporaries(names);
  return lines;
}

std::string PairSave::CompleteCutOffSave(const std::vector<std::string>& names) {
  const std::string record = folder_ + "/" + kPendingSaveRecord;
  if (!Exists(steps_, record)) return "";
  if (std::string foreign = SetAsideForeignRecord(steps_, folder_); !foreign.empty()) {
    return foreign;
  }
  CutOffState state;
  if (!ReadCutOffState(steps_, folder_, names, state)) {
    // Cut off while it was written, before any rename: the files are the old ones. The copies
    // go before the note, so that a kill in between leaves the note for the next start.
    RemoveLeftoverTemporaries(names);
    steps_.Remove(record);
    steps_.SyncFolder(folder_);
    return "";
  }
  const std::string saveOf = "lumvex: the save of " + NamesText(state.files) + " was cut off";
  switch (state.plan) {
    case Plan::kFinish: {
      for (size_t i = 0; i < state.files.size(); ++i) {
        const PairFile& f = state.files[i];
        if (state.now[i] == f.after) continue;
        const int failure = steps_.RenameOver(TemporaryFor(f.target), f.target);
        if (failure == 0) continue;
        // It cannot be finished: back to the old set, which the copies still hold.
        const std::string cannot = "cannot replace " + f.name + ": " + steps_.Words(failure);
        int backFailure = 0;
        if (PutOldCopiesBack(steps_, state, backFailure)) {
          RemoveSaveLeftovers(steps_, folder_, state.files);
          return saveOf + " and cannot be finished (" + cannot +
                 "), so it was undone: the files are as they were before it.\n";
        }
        return saveOf + " and can be neither finished (" + cannot + ") nor undone (" +
               steps_.Words(backFailure) + "); its items are not run until it is.\n";
      }
      RemoveSaveLeftovers(steps_, folder_, state.files);
      return "";
    }
    case Plan::kUndo: {
      int backFailure = 0;
      if (!PutOldCopiesBack(steps_, state, backFailure)) {
        return saveOf + " and can be neither finished nor undone (" + steps_.Words(backFailure) +
               "); its items are not run until it is.\n";
      }
      RemoveSaveLeftovers(steps_, folder_, state.files);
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
          if (!Exists(steps_, copy)) continue;
          int err = 0;
          const std::string aside = SetAside(steps_, copy, BaseOf(f.target) + kind, err);
          if (aside.empty()) {
            stuck += (stuck.empty() ? "" : ", ") + BaseOf(copy) + " (" + steps_.Words(err) + ")";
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
      steps_.Remove(record);
      steps_.SyncFolder(folder_);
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

void PairSave::RemoveLeftoverTemporaries(const std::vector<std::string>& names) {
  // A save still waiting to be finished keeps what it needs.
  const CutOffSave found = FindCutOffSave(names);
  if (found == CutOffSave::kToFinish || found == CutOffSave::kUnfinishable) return;
  // Each file has its copies of fixed names, so the clean-up looks up those few names and
  // never reads the folder, however many files it holds; and it cannot take a user's file
  // for one of ours.
  for (const std::string& name : names) {
    const std::string path = folder_ + "/" + name;
    const std::string target = steps_.LinkTarget(path);
    for (const std::string& copy :
         {TemporaryFor(path), TemporaryFor(target), OldCopyFor(path), OldCopyFor(target)}) {
      if (Exists(steps_, copy)) steps_.Remove(copy);
    }
  }
}

}  // namespace lumvex

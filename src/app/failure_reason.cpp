/*
 * Turns a fatal error into one plain sentence, trying the most specific source first: the reason
 * the error carries, its code, the folder's record of its last file failure, then a general
 * meaning of the code. The failing step picks the file name, and the folder's record is used for
 * its reason or errno only when it names that same file.
 */
#include "app/failure_reason.h"

#include <cerrno>
#include <cstring>

#include "run/hand_off.h"
#include "store/data_files.h"
#include "store/run_folder.h"

namespace lumvex {

const char* FileOfStep(FailStep step) {
  switch (step) {
    case kStepOpenDataFile1:
    case kStepReadDataFile1:
    case kStepSaveDataFile1:
    case kStepCheckDataFile1:
      return kDataFile1;
    case kStepOpenDataFile2:
    case kStepReadDataFile2:
    case kStepSaveDataFile2:
    case kStepCheckDataFile2:
      return kDataFile2;
    case kStepWriteHandOffFile:
      return kHandOffFile;
    case kStepSlotOutOfRange:
      // A slot step works on no file, so it gets the empty name below.
      break;
  }
  return "";
}

namespace {

// The error number's own meaning, for a failure the system gave no errno for.
const char* MeaningOf(FileError code) {
  switch (code) {
    case FileError::kFileNotFound:
      return "file not found";
    case FileError::kDeviceIoError:
      return "device input/output error";
    case FileError::kDiskFull:
      return "disk full";
    case FileError::kPermissionDenied:
      return "permission denied";
    default:
      return "path or file access error";
  }
}

bool IsSaveStep(FailStep step) {
  return step == kStepSaveDataFile1 || step == kStepSaveDataFile2 || step == kStepWriteHandOffFile;
}

bool IsCheckStep(FailStep step) {
  return step == kStepCheckDataFile1 || step == kStepCheckDataFile2;
}

}  // namespace

std::string FailureReason(const RunFolder& folder, const FatalError& error) {
  const std::string file = FileOfStep(error.location);
  if (error.reason != nullptr) return error.reason;
  // Tested before any sentence that names a file, since `file` is empty for kStepSlotOutOfRange.
  if (error.code == kSlotOutOfRange) return "an item number outside 1 to 10 was given";
  if (error.code == kInputPastEnd) {
    return file + " is damaged: it ends before all its fields";
  }
  const FileFailure& failure = folder.LastFileFailure();
  if (failure.name == file && !failure.reason.empty()) return failure.reason;
  // Must come before the general errno sentence, which would otherwise report this size limit as a
  // plain system error.
  if (failure.name == file && failure.error == EFBIG && failure.step == "read") {
    return file + " is damaged: it is larger than " + std::to_string(kMaxFolderFileBytes / 1024) +
           " KiB, far more than any data file needs, so it was not read";
  }
  if (failure.name == file && failure.error != 0) {
    // Only a read turns ENOENT into "missing"; any other step keeps its own verb and the system's
    // text.
    if (failure.error == ENOENT && failure.step == "read") {
      return file + " is missing in " + folder.FolderName();
    }
    return "cannot " + failure.step + " " + file + ": " + std::strerror(failure.error);
  }
  if (IsCheckStep(error.location) && error.code == kDataFileChanged && failure.name != file) {
    // The check before a save read the file and found other bytes than this start knew.
    return file + " was changed by someone else since this start read it; nothing was saved";
  }
  // Disk full at kStepSaveDataFile1, with no record for that file, gives "cannot replace
  // lumvex.d1: disk full"; check steps count as reads.
  return "cannot " + std::string(IsSaveStep(error.location) ? "replace " : "read ") + file + ": " +
         MeaningOf(error.code);
}

}  // namespace lumvex

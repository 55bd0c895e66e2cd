// The save of several files as one, and its completion after a cut-off.
#include "platform/windows/two_file_save.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstring>

#include "platform/files.h"
#include "platform/windows/file_steps.h"

namespace lumvex::windows {
namespace {

constexpr std::string_view kHeader = "lumvex pending renames\n";
constexpr std::string_view kEnd = "end\n";

// FNV-1a over the bytes: enough to tell one version of a small text file from another.
uint64_t Checksum(std::string_view bytes) {
  uint64_t h = 14695981039346656037ull;
  for (const char c : bytes) {
    h ^= static_cast<unsigned char>(c);
    h *= 1099511628211ull;
  }
  return h;
}

std::string VersionLine(const std::string& name, std::string_view bytes) {
  char hex[17];
  const auto [end, ec] = std::to_chars(hex, hex + 16, Checksum(bytes), 16);
  (void)ec;
  return name + " " + std::to_string(bytes.size()) + " " + std::string(hex, end) + "\n";
}

std::string PathOf(const std::string& folder, const std::string& name) {
  return folder + "/" + name;
}

FileError Failed(DWORD error) {
  errno = ErrnoOf(error);
  return FileErrorOf(error);
}

std::string Words(DWORD error) {
  return std::strerror(ErrnoOf(error));
}

}  // namespace

std::string TemporaryFor(const std::string& folder, const std::string& name) {
  return folder + "/." + name + ".lumvex-new";
}

std::string PendingSaveText(const std::vector<FileReplacement>& files) {
  std::string text(kHeader);
  for (const FileReplacement& file : files) text += VersionLine(file.name, file.bytes);
  text += kEnd;
  return text;
}

CutOffSave FindRecordedSave(const std::string& folder) {
  const std::string record = PathOf(folder, kPendingSaveRecord);
  if (!Exists(record)) return CutOffSave::kNone;
  std::string text;
  if (ReadBounded(record, text) != ERROR_SUCCESS) return CutOffSave::kLeftOver;
  return text.starts_with(kHeader) && text.ends_with(kEnd) ? CutOffSave::kToFinish
                                                           : CutOffSave::kLeftOver;
}

std::string CompleteCutOffSave(const std::string& folder, const std::vector<std::string>& names) {
  const std::string record = PathOf(folder, kPendingSaveRecord);
  std::string text;
  if (ReadBounded(record, text) != ERROR_SUCCESS) {
    if (Exists(record)) RemoveFile(record);
    return "";
  }
  if (text.starts_with(kHeader) && text.ends_with(kEnd)) {
    for (const std::string& name : names) {
      const std::string temp = TemporaryFor(folder, name);
      std::string bytes;
      if (ReadBounded(temp, bytes) != ERROR_SUCCESS) continue;
      // Only the version the record names: any other temporary is a leftover of a save that
      // failed before its record, and goes with the other leftovers.
      if (text.find("\n" + VersionLine(name, bytes)) == std::string::npos) continue;
      MoveReplacing(temp, PathOf(folder, name));
    }
  }
  RemoveFile(record);
  return "";
}

}  // namespace lumvex::windows

namespace lumvex {

using windows::Failed;
using windows::PathOf;
using windows::TemporaryFor;
using windows::Words;

FileError ReplaceFilesTogether(const std::string& folder, const std::vector<FileReplacement>& files,
                               size_t& failedFile, std::string& reason) {
  failedFile = 0;
  reason.clear();
  std::vector<std::string> temps;
  auto removeTemporaries = [&] {
    const int failure = errno;
    for (const std::string& temp : temps) windows::RemoveFile(temp);
    errno = failure;
  };
  for (size_t i = 0; i < files.size(); ++i) {
    temps.push_back(TemporaryFor(folder, files[i].name));
    if (const DWORD error = windows::WriteFlushed(temps[i], files[i].bytes)) {
      failedFile = i;
      reason = "cannot write the new " + files[i].name + " (" + temps[i].substr(folder.size() + 1) +
               "): " + Words(error) + "; nothing was saved";
      const FileError result = Failed(error);
      removeTemporaries();
      return result;
    }
  }
  // Every new version is whole on the disk now; the record lets the next holder of the run
  // lock finish the moves when this save is cut off between them.
  const std::string record = PathOf(folder, windows::kPendingSaveRecord);
  if (files.size() > 1) {
    if (const DWORD error = windows::WriteFlushed(record, windows::PendingSaveText(files))) {
      reason = std::string("cannot write ") + windows::kPendingSaveRecord + ": " + Words(error) +
               "; nothing was saved";
      const FileError result = Failed(error);
      removeTemporaries();
      return result;
    }
  }
  for (size_t i = 0; i < files.size(); ++i) {
    const DWORD error = windows::MoveReplacing(temps[i], PathOf(folder, files[i].name));
    if (error == ERROR_SUCCESS) continue;
    failedFile = i;
    reason = "cannot replace " + files[i].name + ": " + Words(error) +
             (i == 0 ? "; nothing was saved" : "; the next start finishes the save");
    const FileError result = Failed(error);
    if (i == 0) {
      windows::RemoveFile(record);
      removeTemporaries();
    }
    // Past the first move the record stays: only completing the save gives a pair that
    // belongs together again.
    return result;
  }
  if (files.size() > 1) windows::RemoveFile(record);
  return FileError::kOk;
}

}  // namespace lumvex

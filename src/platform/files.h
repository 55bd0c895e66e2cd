// File steps on POSIX paths: read a whole file, and replace a file whole through a temporary
// file in the same folder, so a crash mid-save leaves the old content or the new, never a mix.
#pragma once

#include <csignal>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace lumvex {

// Reads a regular file whole. One larger than kMaxFolderFileBytes is refused without being
// read (kPathFileAccessError, errno EFBIG).
FileError ReadWholeFile(const std::string& path, std::string& bytes);
// Writes `bytes` whole to the descriptor: on after a short write, an interruption by a signal
// and, where the descriptor does not block, a full buffer (it waits for room). False on any
// other failure, and after an interruption once `*stop` is set, so that a stop signal ends a
// write that a stalled terminal holds up.
bool WriteAll(int fd, std::string_view bytes, const volatile std::sig_atomic_t* stop = nullptr);
// True when anything stands at `path`: a symbolic link counts itself and is not followed.
bool Exists(const std::string& path);

// The folder part of a path: "." for a bare name, "/" for a name in the root.
std::string FolderOf(const std::string& path);
// As many symbolic links as the system itself follows before it gives up with ELOOP.
inline constexpr int kMaxLinkHops = 40;
// Where the symbolic link at `path` leads, a relative target taken from the link's folder;
// nothing when no link that can be read stands there.
std::optional<std::string> LinkDestination(const std::string& path);
// Replaces the file at `path` itself: a symbolic link there is replaced, not followed.
FileError ReplaceFileAtomically(const std::string& path, std::string_view bytes);

// Replaces the files named in `folder` as one, each through its temporary file beside the file
// a symbolic link points to (the link stays). With more than one file, the old bytes of each
// stay in a copy and a record says that these files are being replaced, until all stand new;
// after a failed step the old set stands again, or, when even that cannot be done, the record
// stays for CompleteCutOffSave.
// A failure sets `failedFile` to the index of the file whose step failed (0 for the steps of
// the whole set), and `reason` to the plain words for the step and what became of the set.
FileError ReplaceFilesTogether(const std::string& folder, const std::vector<FileReplacement>& files,
                               size_t& failedFile, std::string& reason);
// Whether a save of several of `names` in `folder` was cut off before it finished, by a record
// of this user's own.
CutOffSave FindCutOffSave(const std::string& folder, const std::vector<std::string>& names);
// Finishes a cut-off save of several of `names` when the files still hold the versions it
// left and its new copies are this user's own and whole, or undoes it from its old copies;
// files changed since stay, and what the save left is moved aside under visible names. A
// record that is not one of ours is moved aside unread. Returns the plain lines to show (empty
// when there is nothing to say). Only for the run lock's holder.
std::string CompleteCutOffSave(const std::string& folder, const std::vector<std::string>& names);

// Removes the temporary files and old copies that saves of any of `names` in `folder` left
// when they were killed before their renames; a save still waiting to be finished keeps them.
// A save cleans up after its own failures; this is for the run lock's holder, the one process
// that knows no other save is under way.
void RemoveLeftoverTemporaries(const std::string& folder, const std::vector<std::string>& names);

// Maps an errno value to the error number the fatal report shows.
FileError FileErrorFromErrno(int err);

}  // namespace lumvex

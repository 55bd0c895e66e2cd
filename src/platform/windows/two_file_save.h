// The save of several files as one on Windows, over the file steps: every new version written
// and flushed beside its file, a record of the versions involved, the moves, the record gone.
// A save cut off between its moves is completed by the run lock's next holder.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace lumvex::windows {

// The temporary beside `name` in `folder` that a save of it writes first.
std::string TemporaryFor(const std::string& folder, const std::string& name);

// The record's name in the run folder.
inline constexpr const char* kPendingSaveRecord = ".lumvex-pending-save";

// The record's text for the new versions of `files`: which files, and which bytes each was to
// get (their length and a checksum), so that only those very temporaries are moved in.
std::string PendingSaveText(const std::vector<FileReplacement>& files);

// Whether a record stands in `folder`, and whether it is whole (then its save waits to be
// completed) or was cut off while it was written, before any move.
CutOffSave FindRecordedSave(const std::string& folder);

// Completes a save cut off after its record was whole: each temporary of one of `names` that
// the record names and that still holds the version it records is moved over its file. Then
// the record goes. A record cut off while written came before every move: nothing is moved.
// Returns the plain lines to show (none so far).
std::string CompleteCutOffSave(const std::string& folder, const std::vector<std::string>& names);

}  // namespace lumvex::windows

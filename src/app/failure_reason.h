// What a fatal error means in plain words: which file, and why, in the system's own terms where
// the system gave a reason.
#pragma once

#include <string>

#include "store/fatal_error.h"
#include "store/run_folder.h"

namespace lumvex {

// The file the failing step worked on.
const char* FileOfStep(FailStep step);

// For example "cannot replace lumvex.d1: Permission denied" or "lumvex.d2 is missing in
// /home/ann/.lumvex":
// no program name in front, no line end.
std::string FailureReason(const RunFolder& folder, const FatalError& error);

}  // namespace lumvex

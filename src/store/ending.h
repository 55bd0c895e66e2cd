// How a mode ended, so that the start-up performs the common ending and no mode has to reach up
// to it.
#pragma once

namespace lumvex {

// Through the common "Exiting..." ending, which the start-up performs; with nothing more to do
// (a hand-off has already cleared the screen); or with plain text only and the screen never set
// up (the help text).
enum class Ending { kExitSequence, kEnded, kPlainText };

}  // namespace lumvex

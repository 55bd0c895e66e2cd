// Where the install puts the starter files (the data files and the launcher), for the lines
// that tell a user how to make a run folder. The build names the installed folder; the value
// here is only for a compile outside the build.
#pragma once

#ifndef LUMVEX_STARTER_DIR
#define LUMVEX_STARTER_DIR "/usr/local/share/lumvex"
#endif

namespace lumvex {

inline constexpr const char* kStarterFolder = LUMVEX_STARTER_DIR;

}  // namespace lumvex

// lumvex's entry: one start of the program on the terminal platform, given its command line.
#pragma once

namespace lumvex {

// Builds the terminal platform, runs one start, returns its exit status.
int LumvexMain(int argc, char** argv);

}  // namespace lumvex

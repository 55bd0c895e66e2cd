// The one-shot batch file "lxshell.bat" through which lumvex hands an item to lxcmd: lumvex's
// writer and lxcmd's recogniser both come from this one definition of its six lines.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace lumvex {

inline constexpr const char* kHandOffFile = "lxshell.bat";

// The six lines, each ended by CR LF: "@echo off", the item's command, "if errorlevel=1 goto
// bad", "lx.bat +++N", ":bad", "lx.bat e+++N", for item N from 1 to 10.
inline constexpr std::size_t kHandOffLineCount = 6;
inline constexpr std::size_t kItemCommandIndex = 1;  // line 2

// Line `index` of the file for `command` and item `itemNumber`, without its line end.
std::string HandOffLine(std::string_view command, int itemNumber, std::size_t index);
// The whole file, byte for byte.
std::string HandOffFileText(std::string_view command, int itemNumber);

// A command that holds a line feed (only a hand-edited data file gives one) would not keep the
// file's shape: it is never written into the file, and lxcmd never runs such a file.
bool HoldsLineBreak(std::string_view command);

struct HandOffParts {
  std::string command;  // line 2, byte for byte; it may hold a line feed, see HoldsLineBreak
  int item = 0;
};

// The parts when bytes are that shape around any command, or nullopt for any other batch file.
std::optional<HandOffParts> RecogniseHandOffFile(std::string_view bytes);

}  // namespace lumvex

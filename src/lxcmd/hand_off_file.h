// The one-shot hand-off file that Lumvex writes to run an item: recognised by its fixed
// six-line shape, so that its command line can run as the shell command the user typed.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace lxcmd {

// The six lines Lumvex writes for item 1 to 10, each ended by CR LF: "@echo off", the
// item's command, "if errorlevel=1 goto bad", "lx.bat +++N", ":bad", "lx.bat e+++N".
struct HandOffFile {
  std::string command;  // line 2, byte for byte (it holds no line feed)
  int item = 0;
};

// The file's parts when bytes are exactly that shape, or nullopt for any other batch file.
std::optional<HandOffFile> RecogniseHandOffFile(std::string_view bytes);

// The lines of a recognised file, as the interpreter runs them (line 2 is the command).
std::string HandOffLine(const HandOffFile& file, std::size_t index);

inline constexpr std::size_t kHandOffLineCount = 6;
inline constexpr std::size_t kItemCommandIndex = 1;  // line 2

}  // namespace lxcmd

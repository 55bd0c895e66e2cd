// Batch files on disk: splitting their text into lines and finding them by name, with a
// name that does not exist as written also looked up regardless of case in its folder.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lxcmd {

// Lines end in CR LF or LF; a last line without a line end still counts. A Ctrl+Z byte
// ends the text, as an old editor's end-of-file mark.
std::vector<std::string> SplitBatchText(std::string_view bytes);

// name as is when absolute, otherwise inside the folder cwd.
std::string ResolvePath(std::string_view cwd, std::string_view name);

// The regular file at path, or else the one regular file in the same folder whose name
// differs only in letter case (the first in byte order if several do).
std::optional<std::string> FindFileIgnoringCase(const std::string& path);

// The file lxcmd is asked to run: the name as given, or the name with ".bat" added.
std::optional<std::string> FindBatchFile(std::string_view cwd, std::string_view name);

// A program the shell would start for a word: the file itself when the word holds a slash,
// otherwise the first runnable file of that name in a folder of PATH (an empty entry is the
// folder cwd). `inFolder` when it was found through a path relative to cwd.
struct FoundProgram {
  std::string path;
  bool inFolder = false;
};
std::optional<FoundProgram> FindProgram(std::string_view cwd, std::string_view name);

// A word at the start of a line starts a batch file when it names an existing file ending
// in ".bat", or when the word with ".bat" added does. A name of another letter case is looked
// for (reading the folder) only when the exact one is missing, and for the word with ".bat"
// added only when the word names no program the shell would find (on PATH, or the file itself
// for a word with a slash): a program is not hidden by a batch file of another letter case.
std::optional<std::string> FindBatchByName(std::string_view cwd, std::string_view word);

}  // namespace lxcmd

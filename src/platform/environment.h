// The process's environment where it differs per system: the list of folders in PATH, setting
// a variable, and the folder of the program itself.
#pragma once

#include <optional>
#include <string>

namespace lumvex {

// Stands between the folders of PATH.
extern const char kPathListSeparator;

// PATH's value, or the folders the system searches when PATH is not set.
std::string ProgramSearchPath();

void SetEnvironmentValue(const char* name, const std::string& value);

// The absolute folder of this program when it was started by a path (argv0 as given to main);
// nullopt when it was found on PATH, or its folder cannot be resolved.
std::optional<std::string> FolderOfStartedProgram(const char* argv0);

}  // namespace lumvex

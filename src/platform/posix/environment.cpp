// The POSIX environment: PATH's folders stand between colons, and a shell that finds PATH unset
// searches the two system folders.
#include "platform/environment.h"

#include <stdlib.h>

#include <string_view>

#include "platform/file_lookup.h"

namespace lumvex {

const char kPathListSeparator = ':';

std::string ProgramSearchPath() {
  const char* path = std::getenv("PATH");
  return path != nullptr ? path : "/bin:/usr/bin";
}

void SetEnvironmentValue(const char* name, const std::string& value) {
  ::setenv(name, value.c_str(), 1);
}

std::optional<std::string> FolderOfStartedProgram(const char* argv0) {
  const std::string_view self = argv0 != nullptr ? argv0 : "";
  const std::size_t slash = self.rfind('/');
  if (slash == std::string_view::npos) return std::nullopt;  // found on PATH
  int error = 0;
  return AbsolutePath(std::string(self.substr(0, slash == 0 ? 1 : slash)), error);
}

}  // namespace lumvex

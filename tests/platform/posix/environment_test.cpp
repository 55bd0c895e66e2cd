// The POSIX environment: PATH's folders when it is set and when it is not, setting a variable,
// and the folder of the program itself from the name it was started by.
#include "platform/environment.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace lumvex {
namespace {

namespace fs = std::filesystem;

// Given PATH set, empty and unset, we should get its value, or the folders a shell searches
// when it is unset; and a value set here is what the next look sees.
TEST(Environment, ProgramSearchPathIsPathOrTheSystemsDefault) {
  const char* old = std::getenv("PATH");
  const std::string saved = old != nullptr ? old : "";
  SetEnvironmentValue("PATH", "/one:/two");
  EXPECT_EQ("/one:/two", ProgramSearchPath());
  EXPECT_STREQ("/one:/two", std::getenv("PATH"));
  SetEnvironmentValue("PATH", "");
  EXPECT_EQ("", ProgramSearchPath());
  unsetenv("PATH");
  EXPECT_EQ(std::string("/bin") + kPathListSeparator + "/usr/bin", ProgramSearchPath());
  if (old != nullptr) SetEnvironmentValue("PATH", saved);
}

struct StartedCase {
  const char* argv0;
  std::optional<std::string> folder;  // relative to the test's own folder when not absolute
};

// Given the names a program can be started by, we should get its folder as an absolute path
// for a name with a slash, and none for a bare name (found on PATH) or a folder that is not
// there.
TEST(Environment, FolderOfStartedProgramFromItsName) {
  const std::string here = fs::current_path().string();
  const std::vector<StartedCase> cases = {
      {"lumvex", std::nullopt},
      {"/usr/bin/lumvex", fs::canonical("/usr/bin").string()},
      {"/lumvex", std::string("/")},
      {"./lumvex", here},
      {"./../lumvex", fs::canonical(here + "/..").string()},
      {"/no/such/folder/lumvex", std::nullopt},
      {"", std::nullopt},
  };
  for (const StartedCase& c : cases) {
    SCOPED_TRACE(c.argv0);
    EXPECT_EQ(c.folder, FolderOfStartedProgram(c.argv0));
  }
  EXPECT_EQ(std::nullopt, FolderOfStartedProgram(nullptr));
}

}  // namespace
}  // namespace lumvex

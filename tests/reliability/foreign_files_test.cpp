// Another user's files in a run folder, against the real binaries run as an ordinary user: in a
// sticky folder that every user can write (a /tmp-like place), and in the user's own folder
// holding another user's launcher. Nothing of the other user's runs as the user.
#include <gtest/gtest.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "reliability/reliability_support.h"
#include "store/calendar.h"

namespace lumvex::reliability {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* kSetpriv = "/usr/bin/setpriv";
constexpr uid_t kNobody = 65534;  // the other user, whose files are planted

// A uid with no account, so that the user the test becomes leaves no account behind.
uid_t SpareUid() {
  for (uid_t uid = 61000; uid < 62000; ++uid) {
    if (::getpwuid(uid) == nullptr) return uid;
  }
  return 0;
}

// A folder the user the test becomes can reach by its path (the programs start their commands
// in it by that path), which the suites' private TMPDIR does not allow: one under /tmp, removed
// with everything in it at the end.
class ReachableFolder {
 public:
  ReachableFolder() {
    std::string pattern = "/tmp/lumvex-foreign-XXXXXX";
    if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~ReachableFolder() {
    std::error_code ignored;
    if (!path_.empty()) fs::remove_all(path_, ignored);
  }
  const fs::path& Path() const { return path_; }
  // Writes a file owned by `owner` (and its group of the same number).
  bool Put(const std::string& name, const std::string& bytes, uid_t owner) const {
    const fs::path path = path_ / name;
    std::ofstream(path, std::ios::binary) << bytes;
    return ::chmod(path.c_str(), 0644) == 0 && ::chown(path.c_str(), owner, owner) == 0;
  }
  bool Exists(const std::string& name) const { return fs::exists(path_ / name); }

 private:
  fs::path path_;
};

// `program` with `args`, started in `folder` as `uid` with no groups, as an ordinary user's
// login starts it, with the programs' folder first on PATH.
LaunchOptions AsUser(uid_t uid, const fs::path& folder, const std::string& program,
                     const std::vector<std::string>& args) {
  const std::string id = std::to_string(uid);
  std::vector<std::string> all{"--reuid=" + id, "--regid=" + id, "--clear-groups", "--", program};
  all.insert(all.end(), args.begin(), args.end());
  LaunchOptions options(kSetpriv, all);
  options.workingDirectory = folder;
  const char* path = std::getenv("PATH");
  const std::string programs = fs::path(LUMVEX_BINARY).parent_path().string();
  options.SetEnv("PATH", path != nullptr && *path != '\0' ? programs + ":" + path : programs);
  options.SetEnv("HOME", folder.string());
  return options;
}

// What the other user plants: a batch file that leaves a mark when it runs.
constexpr const char* kPlanted = "@echo off\r\necho planted > planted.txt\r\n";

TEST(ForeignFiles, AnotherUsersBatchFilesNeverRunAsTheUser) {
  // Given a run folder of the user's with nothing due and another user's lxshell.bat, lumvex.bat
  // or lx.bat in it, in a sticky folder every user can write (where the launcher cannot delete
  // the other user's lxshell.bat) or lumvex.bat or lx.bat in the user's own, we should see
  // the start refused with one line naming the folder or the file, status 2 from lxcmd and 1
  // from a bare lumvex, 4 from the quiet check, and nothing of the planted file run.
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to become another user";
  if (::access(kSetpriv, X_OK) != 0) GTEST_SKIP() << "setpriv is not installed";
  const uid_t user = SpareUid();
  ASSERT_NE(user, 0u);
  // Today's run is done: a start has nothing of the user's to run.
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  ASSERT_NE(::localtime_r(&now, &local), nullptr);
  const ClockReading today{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, 0};
  const std::string done = FirstFileText(
      DateText(today), static_cast<long>(DayNumber(today.month, today.day, today.year)), 0, 0,
      {{"Marks", "H", "D"}});
  struct Case {
    const char* what;
    mode_t folderMode;
    uid_t folderOwner;
    bool userFiles;       // the user's data files and launcher are there
    const char* planted;  // the other user's file
    bool bareLumvex;      // started as "lumvex" rather than "lxcmd lx.bat"
    std::string refusal;  // how the line ends
  } cases[] = {
      {"a leftover lxshell.bat, sticky open folder", 01777, 0, true, "lxshell.bat", false,
       " is writable by every user; nothing was run.\n"},
      {"a lumvex.bat, sticky open folder", 01777, 0, true, "lumvex.bat", false,
       " is writable by every user; nothing was run.\n"},
      {"only an lx.bat, sticky open folder", 01777, 0, false, "lx.bat", true,
       " is writable by every user; nothing was done.\n"},
      {"a lumvex.bat, the user's folder", 0755, user, true, "lumvex.bat", false,
       "/lumvex.bat belongs to another user (nobody); it was not run.\n"},
      {"only an lx.bat, the user's folder", 0755, user, false, "lx.bat", true,
       "lx.bat belongs to another user (nobody); nothing was done.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ReachableFolder folder;
    ASSERT_FALSE(folder.Path().empty());
    if (c.userFiles) {
      std::ifstream launcher(LUMVEX_DIST_DIR "/lx.bat", std::ios::binary);
      const std::string lx{std::istreambuf_iterator<char>(launcher), {}};
      ASSERT_TRUE(folder.Put("lx.bat", lx, user));
      ASSERT_TRUE(folder.Put(kFile1, done, user));
      ASSERT_TRUE(folder.Put(kFile2, SecondDataFile({"echo mine > mine.txt"}), user));
    }
    ASSERT_TRUE(folder.Put(c.planted, kPlanted, kNobody));
    ASSERT_EQ(::chown(folder.Path().c_str(), c.folderOwner, c.folderOwner), 0);
    ASSERT_EQ(::chmod(folder.Path().c_str(), c.folderMode), 0);

    LaunchOptions start = c.bareLumvex ? AsUser(user, folder.Path(), LUMVEX_BINARY, {})
                                       : AsUser(user, folder.Path(), LXCMD_BINARY, {"lx.bat"});
    // Typed at a prompt, outside any chain: the start runs the launcher itself.
    if (c.bareLumvex) start.UnsetEnv("LUMVEX_RUN_LOCK_FD");
    const PlainRun run = RunWithoutTerminal(start, OutputTo::kFile, 20s);
    ASSERT_TRUE(run.started);
    EXPECT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, c.bareLumvex ? 1 : 2) << run.err;
    EXPECT_TRUE(run.err.ends_with(c.refusal)) << run.err;
    EXPECT_EQ(run.err.rfind(c.bareLumvex ? "lumvex: " : "lxcmd: ", 0), 0u) << run.err;
    EXPECT_FALSE(folder.Exists("planted.txt"));
    EXPECT_FALSE(folder.Exists("lumvex.log"));

    if (c.folderMode == 01777 && c.userFiles) {
      const PlainRun due = RunWithoutTerminal(AsUser(user, folder.Path(), LUMVEX_BINARY, {"--due"}),
                                              OutputTo::kFile, 20s);
      EXPECT_EQ(due.exitCode, 4) << due.err;
      EXPECT_TRUE(due.err.ends_with(" is writable by every user; nothing was done.\n")) << due.err;
    }
    ::chmod(folder.Path().c_str(), 0700);
  }
}

TEST(ForeignFiles, TheUsersOwnFolderRunsForTheUser) {
  // Given the same run as an ordinary user in a folder of that user's own with the user's own
  // files, we should see the chain run as usual: the check lets the owner's own folder through.
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to become another user";
  if (::access(kSetpriv, X_OK) != 0) GTEST_SKIP() << "setpriv is not installed";
  const uid_t user = SpareUid();
  ASSERT_NE(user, 0u);
  ReachableFolder folder;
  ASSERT_FALSE(folder.Path().empty());
  std::ifstream launcher(LUMVEX_DIST_DIR "/lx.bat", std::ios::binary);
  const std::string lx{std::istreambuf_iterator<char>(launcher), {}};
  ASSERT_TRUE(folder.Put("lx.bat", lx, user));
  ASSERT_TRUE(
      folder.Put(kFile1, FirstFileText("01-01-1992", 1, 0, 14400, {{"Marks", "H", "N"}}), user));
  ASSERT_TRUE(folder.Put(kFile2, SecondDataFile({"echo mine > mine.txt"}), user));
  ASSERT_EQ(::chown(folder.Path().c_str(), user, user), 0);
  ASSERT_EQ(::chmod(folder.Path().c_str(), 0700), 0);
  const PlainRun run = RunWithoutTerminal(AsUser(user, folder.Path(), LXCMD_BINARY, {"lx.bat"}),
                                          OutputTo::kFile, 30s);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_TRUE(folder.Exists("mine.txt")) << run.err;
  struct stat st {};
  ASSERT_EQ(::stat((folder.Path() / kFile1).c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, user);
  EXPECT_EQ(st.st_mode & 022, 0u);
}

}  // namespace
}  // namespace lumvex::reliability

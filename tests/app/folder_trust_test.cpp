// A start in a run folder that is not the user's own, or that others can write: every mode and
// the quiet check refuse with one line naming the file and its fault, and change nothing.
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>

#include "app/due_check.h"
#include "app/start_up.h"
#include "store/data_files.h"
#include "support/data_file_bytes.h"
#include "support/fake_platform.h"

namespace lumvex {
namespace {

namespace fs = std::filesystem;
using testing::FakePlatform;

constexpr uid_t kNobody = 65534;
constexpr gid_t kNoGroup = 65534;

// Every name in the folder (and below it) with its bytes, owner and mode.
std::map<std::string, std::string> Snapshot(const std::string& folder) {
  std::map<std::string, std::string> shot;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    struct stat st {};
    ::lstat(entry.path().c_str(), &st);
    std::string facts = std::to_string(st.st_uid) + ":" + std::to_string(st.st_gid) + ":" +
                        std::to_string(st.st_mode);
    if (S_ISREG(st.st_mode)) {
      std::string bytes;
      std::ifstream in(entry.path(), std::ios::binary);
      bytes.assign(std::istreambuf_iterator<char>(in), {});
      facts += ":" + bytes;
    }
    shot[entry.path().string()] = facts;
  }
  return shot;
}

std::string RealFolder(const std::string& folder) {
  return fs::canonical(folder).string();
}

struct Fault {
  const char* what;
  bool needsRoot;  // to give a file to another user or group
  std::function<void(FakePlatform&)> make;
  // The subject and fault of the line, given the folder.
  std::function<std::string(const std::string&)> line;
};

const Fault kFaults[] = {
    {"data file 1 every user can write", false,
     [](FakePlatform& f) { ::chmod((f.folder() + "/lumvex.d1").c_str(), 0666); },
     [](const std::string&) { return "lumvex.d1 is writable by every user"; }},
    {"data file 2 its shared group can write", true,
     [](FakePlatform& f) {
       const std::string d2 = f.folder() + "/lumvex.d2";
       ::chmod(d2.c_str(), 0664);
       ASSERT_EQ(::chown(d2.c_str(), 0, kNoGroup), 0);
     },
     [](const std::string&) { return "lumvex.d2 is writable by its group (nogroup)"; }},
    {"data file 1 of another user", true,
     [](FakePlatform& f) {
       ASSERT_EQ(::chown((f.folder() + "/lumvex.d1").c_str(), kNobody, kNoGroup), 0);
     },
     [](const std::string&) { return "lumvex.d1 belongs to another user (nobody)"; }},
    {"a sticky folder open to all", false,
     [](FakePlatform& f) { ::chmod(f.folder().c_str(), 01777); },
     [](const std::string& folder) {
       return "the run folder " + RealFolder(folder) + " is writable by every user";
     }},
    {"data file 2 a link into a folder every user can write", false,
     [](FakePlatform& f) {
       const std::string shared = f.folder() + "/shared";
       ASSERT_EQ(::mkdir(shared.c_str(), 0755), 0);
       ::chmod(shared.c_str(), 0777);
       fs::rename(f.folder() + "/lumvex.d2", shared + "/lumvex.d2");
       fs::create_symlink("shared/lumvex.d2", f.folder() + "/lumvex.d2");
     },
     [](const std::string& folder) {
       return "the folder " + RealFolder(folder) + "/shared of " + folder +
              "/shared/lumvex.d2 (where lumvex.d2 leads) is writable by every user";
     }},
};

TEST(FolderTrust, EveryStartRefusesAFolderThatIsNotTheUsersOwnAndChangesNothing) {
  // Given a run folder with a new run day due and one fault of ownership or write bits, we
  // should see every mode and the quiet check refuse with one line, the status of a damaged
  // folder, nothing shown, no lock taken, no history line and no file changed.
  const std::pair<const char*, int> tails[] = {
      {"--due", kDueBadFiles},
      {"", 1},
      {"/L", 1},
      {"/S", 1},
      {"/F", 1},
      {"/1", 1},
      {"+++1", 1},
      {"e+++1", 1},
  };
  for (const Fault& fault : kFaults) {
    if (fault.needsRoot && ::geteuid() != 0) continue;
    for (const auto& [tail, status] : tails) {
      SCOPED_TRACE(std::string(fault.what) + ", \"" + tail + "\"");
      FakePlatform fake{testing::OnDisk{}};
      fake.SetClock(2024, 6, 15, 9 * 3600);
      fake.PutFile(kDataFile1, testing::FirstDataFile("\"01-15-1995\",1111,32700,14400",
                                                      {{"Marks", "H", "R"}}));
      fake.PutFile(kDataFile2, testing::SecondDataFile({"echo x > mark.txt"}));
      fake.PutFile("lumvex.log", "earlier line\n");
      fault.make(fake);
      const auto before = Snapshot(fake.folder());
      EXPECT_EQ(RunProgram(fake, fake.runFolder, tail), status);
      EXPECT_EQ(fake.fatalReport, "lumvex: " + fault.line(fake.folder()) + "; nothing was done.\n");
      EXPECT_EQ(Snapshot(fake.folder()), before);
      EXPECT_TRUE(fake.history.empty());
      EXPECT_EQ(fake.lock.takes, 0);
      EXPECT_EQ(fake.presents, 0);
      ::chmod(fake.folder().c_str(), 0700);
    }
  }
}

TEST(FolderTrust, ATrustedFolderIsAnsweredAsAlways) {
  // Given the user's own folder and data files that nobody else can write, we should answer
  // the quiet check as in any folder, with no line.
  FakePlatform fake{testing::OnDisk{}};
  fake.SetClock(2024, 6, 15, 9 * 3600);
  fake.PutFile(kDataFile1,
               testing::FirstDataFile("\"01-15-1995\",1111,32700,14400", {{"Marks", "H", "N"}}));
  fake.PutFile(kDataFile2, testing::SecondDataFile({"echo x"}));
  ::chmod((fake.folder() + "/lumvex.d1").c_str(), 0644);
  ::chmod((fake.folder() + "/lumvex.d2").c_str(), 0600);
  EXPECT_EQ(CheckDue(fake, fake.runFolder), kDueNewRunDay) << fake.fatalReport;
  EXPECT_EQ(fake.fatalReport, "");
}

TEST(FolderTrust, SavesLeaveNoGroupOrOtherWriteBitWhateverTheUmask) {
  // Given the umask 000 and data file 1 writable by the owner's private group, we should see
  // the hand-off write lxshell.bat and save data file 1 with neither a group nor an other write
  // bit, so that the next start in the chain trusts both.
  const bool privateRootGroup = [] {
    const passwd* root = ::getpwuid(0);
    const group* rootGroup = ::getgrgid(0);
    return ::geteuid() == 0 && root != nullptr && rootGroup != nullptr &&
           std::string(rootGroup->gr_name) == root->pw_name && rootGroup->gr_mem[0] == nullptr;
  }();
  FakePlatform fake{testing::OnDisk{}};
  fake.SetClock(2024, 6, 15, 9 * 3600);
  fake.PutFile(kDataFile1,
               testing::FirstDataFile("\"01-15-1995\",1111,32700,14400", {{"Marks", "H", "N"}}));
  fake.PutFile(kDataFile2, testing::SecondDataFile({"echo x"}));
  const std::string d1 = fake.folder() + "/lumvex.d1";
  ::chmod(d1.c_str(), privateRootGroup ? 0664 : 0644);
  const mode_t old = ::umask(0);
  const int status = RunProgram(fake, fake.runFolder, "/1");
  ::umask(old);
  EXPECT_EQ(status, 0) << fake.fatalReport;
  struct stat st {};
  ASSERT_EQ(::stat((fake.folder() + "/lxshell.bat").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  ASSERT_EQ(::stat(d1.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  EXPECT_NE(fake.FileBytes(kDataFile1).find("\"R\""), std::string::npos);
}

}  // namespace
}  // namespace lumvex

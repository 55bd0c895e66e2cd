// Whether a run folder and its files can be trusted: the rule on its facts, the private group,
// the words of a refusal, and the check on real folders, files and links.
#include "platform/owner_check.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

namespace lumvex {
namespace {

namespace fs = std::filesystem;

constexpr uid_t kNobody = 65534;
constexpr gid_t kNoGroup = 65534;

TEST(OwnerRule, OwnerAndWriteBitsDecide) {
  // Given the owner, the mode and whether the group is the owner's private one, we should trust
  // exactly the files of the user or of root that nobody else can write.
  constexpr uid_t kUser = 1000;
  struct Case {
    const char* what;
    Ownership file;
    OwnerFault fault;
  } cases[] = {
      {"the user's, 0644", {kUser, 0644, false}, OwnerFault::kTrusted},
      {"the user's, 0600", {kUser, 0600, false}, OwnerFault::kTrusted},
      {"root's, 0755", {0, 0755, false}, OwnerFault::kTrusted},
      {"another user's, 0644", {kUser + 1, 0644, false}, OwnerFault::kOtherOwner},
      {"another user's, even 0400", {kNobody, 0400, false}, OwnerFault::kOtherOwner},
      {"the user's, 0664, a shared group", {kUser, 0664, false}, OwnerFault::kGroupWritable},
      {"the user's, 0664, the private group", {kUser, 0664, true}, OwnerFault::kTrusted},
      {"the user's, 0646", {kUser, 0646, false}, OwnerFault::kWorldWritable},
      {"the user's, 0666, the private group", {kUser, 0666, true}, OwnerFault::kWorldWritable},
      {"a sticky folder open to all", {0, 01777, false}, OwnerFault::kWorldWritable},
      {"a sticky folder open to its group", {kUser, 01770, false}, OwnerFault::kGroupWritable},
      {"a folder of the user's, 0700", {kUser, 040700, false}, OwnerFault::kTrusted},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(JudgeOwnership(c.file, kUser), c.fault) << c.what;
  }
  // Root trusts its own files and nobody else's.
  EXPECT_EQ(JudgeOwnership({0, 0644, false}, 0), OwnerFault::kTrusted);
  EXPECT_EQ(JudgeOwnership({kUser, 0644, false}, 0), OwnerFault::kOtherOwner);
}

TEST(OwnerRule, APrivateGroupIsTheOwnersOwnAndHasNoOtherMember) {
  // Given a group's facts, we should call it the owner's private group only when it is the
  // owner's primary group, has the owner's name and lists nobody else.
  struct Case {
    const char* what;
    gid_t group;
    const char* name;
    std::vector<std::string> members;
    bool isPrivate;
  } cases[] = {
      {"the owner's own, no members", 1000, "ann", {}, true},
      {"the owner's own, the owner listed", 1000, "ann", {"ann"}, true},
      {"the owner's own name, another member", 1000, "ann", {"ann", "bob"}, false},
      {"the primary group of another name", 1000, "staff", {}, false},
      {"a group of the owner's name that is not the primary one", 1001, "ann", {}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsPrivateGroup("ann", 1000, c.group, c.name, c.members), c.isPrivate) << c.what;
  }
  EXPECT_FALSE(IsPrivateGroup("", 1000, 1000, "", {}));
}

TEST(OwnerRule, TheRefusalNamesTheThingAndItsFault) {
  EXPECT_EQ(DistrustText({"lx.bat", OwnerFault::kOtherOwner, "nobody"}),
            "lx.bat belongs to another user (nobody)");
  EXPECT_EQ(DistrustText({"lumvex.d2", OwnerFault::kGroupWritable, "staff"}),
            "lumvex.d2 is writable by its group (staff)");
  EXPECT_EQ(DistrustText({"the run folder /tmp", OwnerFault::kWorldWritable, ""}),
            "the run folder /tmp is writable by every user");
  EXPECT_EQ(DistrustText({"lumvex.d1", OwnerFault::kWritableByOther, "HOST\\bob"}),
            "lumvex.d1 is writable by another account (HOST\\bob)");
}

class OwnerCheck : public ::testing::Test {
 public:
  void SetUp() override {
    const char* base = std::getenv("TMPDIR");
    std::string pattern =
        std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/lumvex-owner-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
    ::chmod(folder_.c_str(), 0755);
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }
  std::string PathOf(const std::string& name) const { return folder_ + "/" + name; }
  void Put(const std::string& name, mode_t mode) {
    std::ofstream(PathOf(name)) << "text\n";
    ASSERT_EQ(::chmod(PathOf(name).c_str(), mode), 0);
  }

  std::string folder_;
};

TEST_F(OwnerCheck, RunFolderAndItsFilesAsTheyStand) {
  // Given a run folder laid out in each way, we should find the first thing that is not the
  // user's own or that others can write, and name it; a missing file or a FIFO is no fault.
  const bool root = ::geteuid() == 0;
  struct Case {
    const char* what;
    bool needsRoot;  // to give a file to another user or group
    std::function<void(OwnerCheck&)> make;
    OwnerFault fault;
    std::string named;  // a piece of the refusal's subject
  } cases[] = {
      {"the user's own files", false,
       [](OwnerCheck& t) {
         t.Put("lumvex.d1", 0644);
         t.Put("lumvex.d2", 0600);
       },
       OwnerFault::kTrusted, ""},
      {"a missing data file", false, [](OwnerCheck& t) { t.Put("lumvex.d1", 0644); },
       OwnerFault::kTrusted, ""},
      {"a FIFO in a data file's place", false,
       [](OwnerCheck& t) { ::mkfifo(t.PathOf("lumvex.d2").c_str(), 0666); }, OwnerFault::kTrusted,
       ""},
      {"a data file every user can write", false, [](OwnerCheck& t) { t.Put("lumvex.d2", 0666); },
       OwnerFault::kWorldWritable, "lumvex.d2"},
      {"a folder open to all, sticky", false,
       [](OwnerCheck& t) { ::chmod(t.folder_.c_str(), 01777); }, OwnerFault::kWorldWritable,
       "the run folder "},
      {"a data file of another user", true,
       [](OwnerCheck& t) {
         t.Put("lumvex.d1", 0644);
         ASSERT_EQ(::chown(t.PathOf("lumvex.d1").c_str(), kNobody, kNoGroup), 0);
       },
       OwnerFault::kOtherOwner, "lumvex.d1"},
      {"a data file its shared group can write", true,
       [](OwnerCheck& t) {
         t.Put("lumvex.d1", 0664);
         ASSERT_EQ(::chown(t.PathOf("lumvex.d1").c_str(), 0, kNoGroup), 0);
       },
       OwnerFault::kGroupWritable, "lumvex.d1"},
      {"a run folder of another user", true,
       [](OwnerCheck& t) { ASSERT_EQ(::chown(t.folder_.c_str(), kNobody, kNoGroup), 0); },
       OwnerFault::kOtherOwner, "the run folder "},
      {"a link to a file of another user", true,
       [](OwnerCheck& t) {
         t.Put("theirs", 0644);
         ASSERT_EQ(::chown(t.PathOf("theirs").c_str(), kNobody, kNoGroup), 0);
         ASSERT_EQ(::symlink("theirs", t.PathOf("lumvex.d1").c_str()), 0);
       },
       OwnerFault::kOtherOwner, "(where lumvex.d1 leads)"},
      {"a link into a folder every user can write", false,
       [](OwnerCheck& t) {
         ASSERT_EQ(::mkdir(t.PathOf("shared").c_str(), 0755), 0);
         ASSERT_EQ(::chmod(t.PathOf("shared").c_str(), 01777), 0);
         t.Put("shared/lumvex.d1", 0644);
         ASSERT_EQ(::symlink("shared/lumvex.d1", t.PathOf("lumvex.d1").c_str()), 0);
       },
       OwnerFault::kWorldWritable, "/shared of "},
      {"a link to a link in a folder every user can write", false,
       [](OwnerCheck& t) {
         ASSERT_EQ(::mkdir(t.PathOf("own").c_str(), 0755), 0);
         ASSERT_EQ(::mkdir(t.PathOf("shared").c_str(), 0777), 0);
         ASSERT_EQ(::chmod(t.PathOf("shared").c_str(), 0777), 0);
         t.Put("own/lumvex.d1", 0644);
         ASSERT_EQ(::symlink("../own/lumvex.d1", t.PathOf("shared/hop").c_str()), 0);
         ASSERT_EQ(::symlink("shared/hop", t.PathOf("lumvex.d1").c_str()), 0);
       },
       OwnerFault::kWorldWritable, "/shared of "},
      {"a link into a folder of the user's own", false,
       [](OwnerCheck& t) {
         ASSERT_EQ(::mkdir(t.PathOf("own").c_str(), 0700), 0);
         t.Put("own/lumvex.d1", 0600);
         ASSERT_EQ(::symlink("own/lumvex.d1", t.PathOf("lumvex.d1").c_str()), 0);
       },
       OwnerFault::kTrusted, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.needsRoot && !root) continue;
    TearDown();
    SetUp();
    c.make(*this);
    const std::optional<Distrust> found = CheckRunFolder(folder_, {"lumvex.d1", "lumvex.d2"});
    if (c.fault == OwnerFault::kTrusted) {
      EXPECT_FALSE(found) << DistrustText(*found);
      continue;
    }
    ASSERT_TRUE(found);
    EXPECT_EQ(found->fault, c.fault) << DistrustText(*found);
    EXPECT_NE(found->what.find(c.named), std::string::npos) << found->what;
  }
}

TEST_F(OwnerCheck, AFileTakenFromAnyFolderIsCheckedWithItsFolder) {
  // Given a batch file in a folder every user can write, we should refuse it for its folder;
  // in a folder of the user's own, it is trusted.
  ASSERT_EQ(::mkdir(PathOf("open").c_str(), 0777), 0);
  ASSERT_EQ(::chmod(PathOf("open").c_str(), 0777), 0);
  Put("open/x.bat", 0644);
  Put("x.bat", 0644);
  const std::optional<Distrust> open = CheckTakenFile(PathOf("open/x.bat"));
  ASSERT_TRUE(open);
  EXPECT_EQ(open->fault, OwnerFault::kWorldWritable);
  EXPECT_EQ(open->what.rfind("the folder ", 0), 0u) << open->what;
  EXPECT_FALSE(CheckTakenFile(PathOf("x.bat")));
  EXPECT_FALSE(CheckTakenFile(PathOf("missing.bat")));
}

TEST_F(OwnerCheck, GroupWriteIsTrustedInTheOwnersPrivateGroupOnly) {
  // Given root's file writable by root's own group (named as root, primary, no members) we
  // should trust it, and refuse the same file in a group with another name.
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give files to groups";
  const passwd* rootUser = ::getpwuid(0);
  const group* rootGroup = ::getgrgid(0);
  ASSERT_NE(rootUser, nullptr);
  ASSERT_NE(rootGroup, nullptr);
  if (std::string(rootGroup->gr_name) != rootUser->pw_name || rootGroup->gr_mem[0] != nullptr) {
    GTEST_SKIP() << "root's group here is not a private group";
  }
  Put("lumvex.d1", 0664);
  ASSERT_EQ(::chown(PathOf("lumvex.d1").c_str(), 0, 0), 0);
  EXPECT_FALSE(CheckRunFolder(folder_, {"lumvex.d1"}));
  ASSERT_EQ(::chown(PathOf("lumvex.d1").c_str(), 0, kNoGroup), 0);
  const std::optional<Distrust> shared = CheckRunFolder(folder_, {"lumvex.d1"});
  ASSERT_TRUE(shared);
  EXPECT_EQ(DistrustText(*shared), "lumvex.d1 is writable by its group (nogroup)");
}

}  // namespace
}  // namespace lumvex

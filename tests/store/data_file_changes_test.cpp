// A save never overwrites a data file that changed on disk after this process loaded it: whole
// starts against the fake, with the file edited between the load and the save of each saver.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "app/start_up.h"
#include "run/hand_off.h"
#include "store/data_files.h"
#include "support/data_file_bytes.h"
#include "support/fake_platform.h"

namespace lumvex {
namespace {

using testing::FakePlatform;

const std::string kChanged1 =
    "lumvex: lumvex.d1 was changed by someone else since this start read it; nothing was saved\n";
const std::string kChanged2 =
    "lumvex: lumvex.d2 was changed by someone else since this start read it; nothing was saved\n";

// Another program's edit, made right after the start has read data file 2, the last step of
// its load: the start then holds the old content, and the disk the new one.
class EditedAfterLoad : public FakePlatform {
 public:
  std::string editName;    // empty: no edit
  std::string editBytes;   // what the edit leaves in the file
  bool removeIt = false;   // the edit removes the file instead
  int editAfterSaves = 0;  // the edit waits for this many saves of data file 1 first

  void OnFileStep(testing::Step step, const std::string& path) override {
    FakePlatform::OnFileStep(step, path);
    const std::string name = path.substr(path.rfind('/') + 1);
    // A save writes each file's new bytes to a temporary, ".NAME.lumvex-new", first.
    const std::string suffix = ".lumvex-new";
    if (step == testing::Step::kWrite && name.size() > suffix.size() + 1 && name[0] == '.' &&
        name.ends_with(suffix)) {
      written_.push_back(name.substr(1, name.size() - 1 - suffix.size()));
    }
    if (step == testing::Step::kRead && name == kDataFile2) loaded_ = true;
    if (step == testing::Step::kRename && name == kDataFile1) ++saves_;
    // Between two whole steps of the program: never inside a save of both files, which ends
    // when its note goes.
    if (!HasFile(".lumvex-pending-save")) MaybeEdit();
  }

  bool Edited() const { return done_; }
  // Every file this start wrote once the edit was made.
  std::vector<std::string> WritesAfterEdit() const {
    return {written_.begin() + static_cast<std::ptrdiff_t>(writtenAtEdit_), written_.end()};
  }

 private:
  void MaybeEdit() {
    if (done_ || !loaded_ || editName.empty() || saves_ < editAfterSaves) return;
    done_ = true;
    writtenAtEdit_ = written_.size();
    if (removeIt) {
      RemoveFile(editName);
    } else {
      PutFile(editName, editBytes);
    }
  }
  bool loaded_ = false;
  bool done_ = false;
  int saves_ = 0;
  std::vector<std::string> written_;
  size_t writtenAtEdit_ = 0;
};

const std::string kRecord = "\"06-14-2024\",11853,30000,14400";

std::string File1(const std::string& firstPriority, const std::string& firstName = "Backup") {
  return testing::FirstDataFile(kRecord, {{firstName, firstPriority, "N"}, {"Mail", "L", "N"}});
}

std::string File2(const std::string& firstCommand = "rsync -a") {
  return testing::SecondDataFile({firstCommand, "fetchmail"});
}

TEST(DataFileChangedOnDisk, EverySaverRefusesAndKeepsTheEdit) {
  // Given a hand edit between the load and the save, we should write nothing at all (no data
  // file, no batch file), keep the edit byte for byte and end with the fatal report.
  const std::string edited1 = File1("L", "Backup, edited by hand");
  const std::string edited2 = File2("rsync -a --edited");
  struct Case {
    const char* name;
    std::string tail;
    std::string priority;  // of item 1
    std::vector<std::pair<Key, double>> keys;
    std::string editName;
    std::string editBytes;
    bool removeIt;
    int editAfterSaves;
    std::string report;
  } cases[] = {
      {"cancel in a countdown",
       "/1",
       "L",
       {{'x', 2}},
       kDataFile1,
       edited1,
       false,
       0,
       "\nError 75  at pgm-ctr: 315 \n" + kChanged1},
      {"skip in a countdown",
       "/1",
       "M",
       {{'x', 2}},
       kDataFile1,
       edited1,
       false,
       0,
       "\nError 75  at pgm-ctr: 315 \n" + kChanged1},
      {"hand-off after the countdown",
       "/1",
       "L",
       {},
       kDataFile1,
       edited1,
       false,
       0,
       "\nError 75  at pgm-ctr: 315 \n" + kChanged1},
      {"hand-off of a high priority item",
       "",
       "H",
       {},
       kDataFile1,
       edited1,
       false,
       0,
       "\nError 75  at pgm-ctr: 315 \n" + kChanged1},
      {"re-entry marking the item done",
       "+++1",
       "L",
       {},
       kDataFile1,
       edited1,
       false,
       0,
       "\nError 75  at pgm-ctr: 315 \n" + kChanged1},
      {"edit after this start's own first save",
       "+++1",
       "L",
       {{'x', 2}},
       kDataFile1,
       edited1,
       false,
       1,
       "\nError 75  at pgm-ctr: 315 \n" + kChanged1},
      {"editor, data file 1 edited",
       "/S",
       "L",
       {{'\x1b', 1}},
       kDataFile1,
       edited1,
       false,
       0,
       "\nError 75  at pgm-ctr: 315 \n" + kChanged1},
      {"editor, data file 2 edited",
       "/S",
       "L",
       {{'\x1b', 1}},
       kDataFile2,
       edited2,
       false,
       0,
       "\nError 75  at pgm-ctr: 325 \n" + kChanged2},
      {"editor, data file 1 removed",
       "/S",
       "L",
       {{'\x1b', 1}},
       kDataFile1,
       "",
       true,
       0,
       "\nError 53  at pgm-ctr: 315 \nlumvex: lumvex.d1 is missing in <folder>\n"},
  };
  for (const auto& c : cases) {
    EditedAfterLoad fake;
    fake.SetClock(2024, 6, 15, 9 * 3600);
    fake.PutFile(kDataFile1, File1(c.priority));
    fake.PutFile(kDataFile2, File2());
    for (const auto& [key, at] : c.keys) fake.AddKey(key, at);
    fake.editName = c.editName;
    fake.editBytes = c.editBytes;
    fake.removeIt = c.removeIt;
    fake.editAfterSaves = c.editAfterSaves;
    EXPECT_EQ(RunProgram(fake, fake.runFolder, c.tail), 1) << c.name;
    EXPECT_EQ(fake.fatalReport, fake.NamingFolder(c.report)) << c.name;
    if (c.removeIt) {
      EXPECT_FALSE(fake.HasFile(c.editName)) << c.name;
    } else {
      EXPECT_EQ(fake.FileBytes(c.editName), c.editBytes) << c.name;
    }
    if (c.editName == kDataFile1) {
      EXPECT_EQ(fake.FileBytes(kDataFile2), File2()) << c.name;
    } else {
      EXPECT_EQ(fake.FileBytes(kDataFile1), File1(c.priority)) << c.name;
    }
    EXPECT_FALSE(fake.HasFile(kHandOffFile)) << c.name;
    ASSERT_TRUE(fake.Edited()) << c.name;
    EXPECT_EQ(fake.WritesAfterEdit(), std::vector<std::string>{}) << c.name;
  }
}

}  // namespace
}  // namespace lumvex

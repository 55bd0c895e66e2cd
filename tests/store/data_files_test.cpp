// Loading and saving the two data files: exact bytes, load counts, and the fatal errors.
#include "store/data_files.h"

#include <gtest/gtest.h>
#if !defined(_WIN32)
#include <unistd.h>
#endif

#include <algorithm>
#include <filesystem>

#include "store/fatal_error.h"
#include "store/item_fields.h"
#include "support/data_file_bytes.h"
#include "support/fake_platform.h"

namespace lumvex {
namespace {

using testing::FakePlatform;

const std::string kEmptySlot = "\"\",\"\",\"\"\r\n";

ItemTable Table(std::initializer_list<Item> items) {
  ItemTable table;
  size_t i = 0;
  for (const Item& item : items) table.items[i++] = item;
  return table;
}

FileError FatalCodeOfLoad(FakePlatform& fake) {
  ProgramState state(fake, fake.runFolder);
  try {
    LoadDataFiles(state);
  } catch (const FatalError& e) {
    return e.code;
  }
  return FileError::kOk;
}

TEST(DataFiles, RunRecordLineMatchesExampleBytes) {
  RunRecord rec{"01-15-1995", 1111, 32700, 14400};
  const std::string text = DataFile1Text(rec, ItemTable{});
  EXPECT_EQ(text.substr(0, 31), "\"01-15-1995\",1111,32700,14400\r\n");
  EXPECT_EQ(text.size(), 31u + 10u * 10u);
  EXPECT_EQ(text.substr(31, 10), kEmptySlot);
  EXPECT_EQ(DataFile2Text(ItemTable{}), testing::EmptyCommandLines(10));
}

TEST(DataFiles, SavedFilesLoadBackUnchanged) {
  FakePlatform fake;
  ProgramState saved(fake, fake.runFolder);
  saved.record = {"02-29-2024", 11749, 0, 86399};
  saved.table.items[0] = {"Backup, nightly", "L", "N", "rsync -a src/ 'dst dir'"};
  saved.table.items[1] = {"Mail", "M", "R", "fetchmail"};
  saved.table.items[2] = {"Clean", "H", "D", "rm -f *.tmp"};
  SaveDataFiles(saved);
  EXPECT_EQ(fake.FileBytes(kDataFile1), DataFile1Text(saved.record, saved.table));
  EXPECT_EQ(fake.FileBytes(kDataFile1).substr(0, 27), "\"02-29-2024\",11749,0,86399\r");

  ProgramState loaded(fake, fake.runFolder);
  LoadDataFiles(loaded);
  EXPECT_EQ(loaded.record, saved.record);
  EXPECT_EQ(loaded.table, saved.table);
  EXPECT_EQ(loaded.nameCount, 3);
  EXPECT_EQ(loaded.commandCount, 3);
}

// Given an item whose fields each hold a text of their own, we should find each field's text in
// the data file the field table gives it and in no other, and load the same item back.
TEST(DataFiles, EachItemFieldLivesInItsOwnDataFile) {
  ItemTable table;
  Item& item = table.items[0];
  for (const ItemFieldInfo& info : kItemFields)
    item.*info.text = std::string("<") + info.word + ">";
  const std::string file1 = DataFile1Text(RunRecord{}, table);
  const std::string file2 = DataFile2Text(table);
  for (const ItemFieldInfo& info : kItemFields) {
    SCOPED_TRACE(info.word);
    const std::string quoted = "\"" + item.*info.text + "\"";
    EXPECT_EQ(file1.find(quoted) != std::string::npos, info.dataFile == 1) << file1;
    EXPECT_EQ(file2.find(quoted) != std::string::npos, info.dataFile == 2) << file2;
  }
  FakePlatform fake;
  fake.PutFile(kDataFile1, file1);
  fake.PutFile(kDataFile2, file2);
  ProgramState loaded(fake, fake.runFolder);
  LoadDataFiles(loaded);
  EXPECT_EQ(loaded.table, table);
}

// Given data file 1's bytes as a save writes them, and as a hand edit or a cut-off file leaves
// them, we should read the name of item n where the loader would find it, and nothing where the
// file ends before it.
TEST(DataFiles, ItemNameInDataFile1IsTheLoadersName) {
  RunRecord record{"12-24-2026", 12777, 27000, 14400};
  const ItemTable table = Table({{"First", "L", "N", "a"},
                                 {"Second, with a comma", "M", "R", "b"},
                                 {"Third", "H", "D", "c"}});
  const std::string written = DataFile1Text(record, table);
  const std::string head = "\"12-24-2026\",12777,27000,14400\r\n";
  const struct {
    std::string bytes;
    int n;
    std::string name;
  } cases[] = {
      {written, 1, "First"},
      {written, 2, "Second, with a comma"},
      {written, 3, "Third"},
      {written, 4, ""},
      {written, 10, ""},
      // Unquoted and LF-ended, as a hand edit may leave it.
      {"12-24-2026,1,2,3\nOne,L,N\nTwo,M,N\n", 2, "Two"},
      // Cut off right after the name: the name is still there to read.
      {head + "\"One\",\"L\",\"N\"\r\n\"Two\"", 2, "Two"},
      {head + "\"One\",\"L\"", 2, ""},
      {head, 1, ""},
      {"", 1, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(ItemNameInDataFile1(c.bytes, c.n), c.name) << c.n;
  }
}

TEST(DataFiles, AllTenSlotsReadWithoutLookingForAnEleventh) {
  FakePlatform fake;
  std::string d1 = "\"\",0,0,0\r\n", d2;
  for (int i = 1; i <= 10; ++i) {
    d1 += "\"n" + std::to_string(i) + "\",\"L\",\"N\"\r\n";
    d2 += "\"c" + std::to_string(i) + "\"\r\n";
  }
  fake.PutFile(kDataFile1, d1);
  fake.PutFile(kDataFile2, d2);
  ProgramState state(fake, fake.runFolder);
  LoadDataFiles(state);
  EXPECT_EQ(state.nameCount, 10);
  EXPECT_EQ(state.commandCount, 10);
  EXPECT_EQ(state.table.items[9].command, "c10");
}

TEST(DataFiles, SmallestPairLoadsAsEmptyTableInStep) {
  FakePlatform fake;
  fake.PutFile(kDataFile1, "\"\",0,0,0\r\n" + kEmptySlot);
  fake.PutFile(kDataFile2, "\"\"\r\n");
  ProgramState state(fake, fake.runFolder);
  LoadDataFiles(state);
  EXPECT_EQ(state.nameCount, 0);
  EXPECT_EQ(state.commandCount, 0);
  EXPECT_EQ(state.table, ItemTable{});
  EXPECT_TRUE(DataFilesInStep(state));
  EXPECT_TRUE(fake.waits.empty());
}

TEST(DataFiles, LoopsStopAtFirstEmptyAndCountIndependently) {
  // Given a gap in the names and a command for every slot, we should count up to the gap only,
  // keep the stopping slot's priority and status, and read no slot behind it.
  FakePlatform fake;
  fake.PutFile(kDataFile1,
               "\"d\",5,6,7\r\n\"A\",\"L\",\"N\"\r\n\"\",\"M\",\"R\"\r\n"
               "\"C\",\"H\",\"N\"\r\n" +
                   testing::EmptySlotLines(7));
  fake.PutFile(kDataFile2, "\"a\"\r\n\"b\"\r\n\"c\"\r\n\"\"\r\n\"never\"\r\n");
  ProgramState state(fake, fake.runFolder);
  LoadDataFiles(state);
  EXPECT_EQ(state.nameCount, 1);
  EXPECT_EQ(state.commandCount, 3);
  EXPECT_EQ(state.table.items[1], (Item{"", "M", "R", "b"}));
  EXPECT_EQ(state.table.items[2], (Item{"", "", "", "c"}));
  EXPECT_EQ(state.table.items[4].command, "");
}

TEST(DataFiles, FatalErrorsOnLoad) {
  struct Case {
    const char* name;
    const char* file1;  // nullptr: missing
    const char* file2;
    FileError code;
  } cases[] = {
      {"no data file 1", nullptr, "\"\"\r\n", FileError::kFileNotFound},
      {"no data file 2", "\"\",0,0,0\r\n\"\",\"\",\"\"\r\n", nullptr, FileError::kFileNotFound},
      {"ends after run record", "\"01-15-1995\",1111,32700,14400\r\n", "\"\"\r\n", kInputPastEnd},
      {"short run record", "\"x\",1,2\r\n", "\"\"\r\n", kInputPastEnd},
      {"slot lines run out", "\"\",0,0,0\r\n\"A\",\"L\",\"N\"\r\n", "\"a\"\r\n\"\"\r\n",
       kInputPastEnd},
      {"end-of-file mark where a field begins", "\"\",0,0,0\r\n\x1a", "\"\"\r\n", kInputPastEnd},
      {"commands run out", "\"\",0,0,0\r\n\"\",\"\",\"\"\r\n", "\"a\"\r\n", kInputPastEnd},
      {"empty data file 2", "\"\",0,0,0\r\n\"\",\"\",\"\"\r\n", "", kInputPastEnd},
  };
  for (const auto& c : cases) {
    FakePlatform fake;
    if (c.file1) fake.PutFile(kDataFile1, c.file1);
    if (c.file2) fake.PutFile(kDataFile2, c.file2);
    EXPECT_EQ(FatalCodeOfLoad(fake), c.code) << c.name;
  }
}

// The outcome of loading one pair: the whole table and counts, or the fatal error.
struct Loaded {
  RunRecord record;
  ItemTable table;
  int nameCount = -1;
  int commandCount = -1;
  FileError error = FileError::kOk;
  FailStep location{};
  bool operator==(const Loaded&) const = default;
  friend void PrintTo(const Loaded& l, std::ostream* os) {
    *os << "error " << static_cast<int>(l.error) << " at " << l.location << ", counts "
        << l.nameCount << "/" << l.commandCount << ", date \"" << l.record.lastRunDate << "\" "
        << l.record.lastRunDay << " " << l.record.lastRunTime << " " << l.record.cutOffTime;
    for (const Item& i : l.table.items) {
      *os << " [" << i.name << "|" << i.priority << "|" << i.status << "|" << i.command << "]";
    }
  }
};

Loaded LoadPair(const std::string& file1, const std::string& file2) {
  FakePlatform fake;
  fake.PutFile(kDataFile1, file1);
  fake.PutFile(kDataFile2, file2);
  ProgramState state(fake, fake.runFolder);
  Loaded out;
  try {
    LoadDataFiles(state);
  } catch (const FatalError& e) {
    out.error = e.code;
    out.location = e.location;
    return out;
  }
  out.record = state.record;
  out.table = state.table;
  out.nameCount = state.nameCount;
  out.commandCount = state.commandCount;
  return out;
}

std::string WithLfLineEnds(std::string text) {
  for (size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at)) {
    text.erase(at, 1);
  }
  return text;
}

TEST(DataFiles, LfLineEndsReadAsTheSameTableAsCrLf) {
  // Given the same content with CR LF and with LF line ends (as POSIX editors and tools write),
  // we should read the same table, counts and failures. Numbers at a line end, unquoted fields,
  // empty lines and blanks before a line end are where the two used to part.
  const std::string starter =
      "\"06-14-2024\",11854,36000,14400\r\n\"Backup\",\"H\",\"N\"\r\n\"Mail\",\"L\",\"D\"\r\n" +
      testing::EmptySlotLines(8);
  const std::string twoCommands =
      "\"rsync -a\"\r\n\"fetchmail\"\r\n" + testing::EmptyCommandLines(8);
  struct Case {
    const char* name;
    std::string file1;
    std::string file2;
    Loaded expected;
  } cases[] = {
      {"as the program writes them",
       starter,
       twoCommands,
       {{"06-14-2024", 11854, 36000, 14400},
        Table({{"Backup", "H", "N", "rsync -a"}, {"Mail", "L", "D", "fetchmail"}}),
        2,
        2}},
      {"hand-edited unquoted fields with trailing blanks and tabs",
       "06-14-2024,11854,36000,14400\r\nBack\tup  ,H,N\r\nMail,L,D \r\n,,\r\n",
       "rsync -a\r\nfetch\tmail\r\n\r\n",
       {{"06-14-2024", 11854, 36000, 14400},
        Table({{"Backup  ", "H", "N", "rsync -a"}, {"Mail", "L", "D ", "fetchmail"}}),
        2,
        2}},
      {"blanks and tabs before the line ends",
       "\"d\",1 ,2\t,3  \r\n\"A\" ,\"L\",\"N\"\t\r\n" + testing::EmptySlotLines(9),
       "\"a\"  \r\n" + testing::EmptyCommandLines(9),
       {{"d", 1, 2, 3}, Table({{"A", "L", "N", "a"}}), 1, 1}},
      {"an empty line is an empty field",
       "\"d\",1,2,3\r\n\"A\",\"L\",\"N\"\r\n\r\n\"B\",\"M\",\"N\"\r\n" + testing::EmptySlotLines(8),
       "\"a\"\r\n\r\n\"b\"\r\n",
       {{"d", 1, 2, 3}, Table({{"A", "L", "N", "a"}, {"", "B", "M", ""}}), 1, 1}},
      {"numbers end at the line end",
       "\"d\",1\r\n2\r\n3\r\n\"A\",\"L\",\"N\"\r\n" + testing::EmptySlotLines(9),
       "\"a\"\r\n\"\"\r\n",
       {{"d", 1, 2, 3}, Table({{"A", "L", "N", "a"}}), 1, 1}},
      {"a trailing empty line ends data file 2",
       starter,
       "\"rsync -a\"\r\n\"fetchmail\"\r\n\r\n",
       {{"06-14-2024", 11854, 36000, 14400},
        Table({{"Backup", "H", "N", "rsync -a"}, {"Mail", "L", "D", "fetchmail"}}),
        2,
        2}},
      {"an unclosed quote runs to the end",
       "\"d\",1,2,3\r\n\"A\",\"L\",\"N\"\r\n" + testing::EmptySlotLines(9),
       "\"a\"\r\n\"",
       {{"d", 1, 2, 3}, Table({{"A", "L", "N", "a"}}), 1, 1}},
      {"running out of fields",
       "\"d\",1,2,3\r\n\"A\",\"L\",\"N\"\r\n",
       "\"a\"\r\n\"\"\r\n",
       {{}, {}, -1, -1, kInputPastEnd, kStepReadDataFile1}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LoadPair(c.file1, c.file2), c.expected) << c.name << ", CR LF";
    EXPECT_EQ(LoadPair(WithLfLineEnds(c.file1), WithLfLineEnds(c.file2)), c.expected)
        << c.name << ", LF";
  }
}

TEST(DataFiles, HandEditedQuoteAndTabBeforeAQuotedFieldSurviveASave) {
  // Given a hand-edited unquoted name holding a double quote and quoted fields behind tabs, we
  // should read the texts without stray quotes, and a save should read back as the same table
  // with the counts in step.
  FakePlatform fake;
  fake.PutFile(kDataFile1, "\"d\",1,2,3\r\nab\"c,\"L\",\"N\"\r\n\t\"Mail\",\t\"M\", \t\"D\"\r\n" +
                               testing::EmptySlotLines(8));
  fake.PutFile(kDataFile2, "\"one\"\r\n\t\"two\"\r\n" + testing::EmptyCommandLines(8));
  ProgramState first(fake, fake.runFolder);
  LoadDataFiles(first);
  EXPECT_EQ(first.table.items[0], (Item{"ab\"c", "L", "N", "one"}));
  EXPECT_EQ(first.table.items[1], (Item{"Mail", "M", "D", "two"}));
  SaveDataFiles(first);

  ProgramState next(fake, fake.runFolder);
  LoadDataFiles(next);
  EXPECT_EQ(next.table, first.table);
  EXPECT_EQ(next.nameCount, 2);
  EXPECT_EQ(next.commandCount, 2);
}

TEST(DataFiles, WhatASaveWritesReadsBackAsTheSameTable) {
  // Given hostile texts in every text field, we should read back what was saved. A text with a
  // double quote that a hand-edited field can hold comes back whole; one that no field can hold
  // (with a comma, a line end, a tab, an end-of-file mark, or a blank or quote in front) comes
  // back with single quotes for its double quotes, and never shifts the fields behind it.
  struct Case {
    std::string text;
    std::string readsBack;
  } cases[] = {
      {"ab\"c", "ab\"c"},
      {"ab\"", "ab\""},
      {"a\"\"b", "a\"\"b"},
      {"x\" y  ", "x\" y  "},
      {"\"", "'"},
      {"\"quoted\"", "'quoted'"},
      {" a\"b", " a'b"},
      {"a\"b,c", "a'b,c"},
      {"a\"b\r\nc", "a'b\r\nc"},
      {"a\"b\nc", "a'b\nc"},
      {"a\"b\tc", "a'b\tc"},
      {"\t\"a", "\t'a"},
      {"a\"\x1a", "a'\x1a"},
      {"", ""},
      {" lead", " lead"},
      {"trail  ", "trail  "},
      {"a, b", "a, b"},
      {"\t", "\t"},
      {"\r\n", "\r\n"},
      {"\n", "\n"},
      {"\r", "\r"},
      {"\x1a", "\x1a"},
      {std::string("\0", 1), std::string("\0", 1)},
      {"\x82\xff", "\x82\xff"},
      {"'`~\\", "'`~\\"},
  };
  for (const auto& c : cases) {
    for (int field = 0; field < 5; ++field) {
      FakePlatform fake;
      ProgramState saved(fake, fake.runFolder);
      saved.record = {"06-14-2024", 11854, 36000, 14400};
      saved.table.items[0] = {"Name", "L", "N", "cmd"};
      ItemTable expected = saved.table;
      std::string expectedDate = saved.record.lastRunDate;
      std::string* targets[] = {&saved.record.lastRunDate, &saved.table.items[0].name,
                                &saved.table.items[0].priority, &saved.table.items[0].status,
                                &saved.table.items[0].command};
      std::string* wanted[] = {&expectedDate, &expected.items[0].name, &expected.items[0].priority,
                               &expected.items[0].status, &expected.items[0].command};
      *targets[field] = c.text;
      *wanted[field] = c.readsBack;
      SaveDataFiles(saved);
      const std::string bytes1 = fake.FileBytes(kDataFile1);
      const std::string bytes2 = fake.FileBytes(kDataFile2);

      ProgramState loaded(fake, fake.runFolder);
      LoadDataFiles(loaded);
      const std::string where = "field " + std::to_string(field) + " text \"" + c.text + "\"";
      EXPECT_EQ(loaded.record.lastRunDate, expectedDate) << where;
      EXPECT_EQ(loaded.record.cutOffTime, 14400) << where;
      EXPECT_EQ(loaded.table, expected) << where;
      EXPECT_EQ(loaded.nameCount, expected.items[0].name.empty() ? 0 : 1) << where;
      EXPECT_EQ(loaded.commandCount, expected.items[0].command.empty() ? 0 : 1) << where;
      // Saving what was read gives the same bytes again.
      SaveDataFiles(loaded);
      EXPECT_EQ(fake.FileBytes(kDataFile1), bytes1) << where;
      EXPECT_EQ(fake.FileBytes(kDataFile2), bytes2) << where;
    }
  }
}

TEST(DataFiles, StampUsesStartOfProcessAndLeavesDataFile2Alone) {
  FakePlatform fake;
  fake.PutFile(kDataFile2, "untouched");
  ProgramState state(fake, fake.runFolder);
  state.startClock = ClockReading{2024, 6, 15, 33000};
  state.today = 11855;
  state.now = 33000;
  state.record.cutOffTime = 14400;
  state.table.items[0] = {"A", "L", "R", "cmd"};
  StampAndSaveDataFile1(state);
  const std::string first = fake.FileBytes(kDataFile1);
  StampAndSaveDataFile1(state);
  EXPECT_EQ(fake.FileBytes(kDataFile1), first);
  EXPECT_EQ(first.substr(0, 33), "\"06-15-2024\",11855,33000,14400\r\n\"");
  EXPECT_EQ(fake.FileBytes(kDataFile2), "untouched");
}

// Symbolic links and FIFOs in the run folder: a POSIX folder's.
#if !defined(_WIN32)
TEST(DataFiles, SaveReplacesTheFileALinkPointsToAndKeepsTheLink) {
  // Given data files kept elsewhere and linked in (a dotfile repository, say), through a
  // chain of two links, a relative one and a dangling one, each save should replace the file
  // the links end at, in that file's folder, and keep every link.
  FakePlatform fake{testing::OnDisk{}};
  const std::string kept = fake.folder() + "/kept";
  ASSERT_TRUE(std::filesystem::create_directory(kept));
  fake.PutFile("kept/items", "old names");
  ASSERT_EQ(::symlink("kept/items", (fake.folder() + "/middle").c_str()), 0);
  ASSERT_EQ(::symlink("middle", (fake.folder() + "/" + kDataFile1).c_str()), 0);
  ASSERT_EQ(::symlink((kept + "/commands").c_str(), (fake.folder() + "/" + kDataFile2).c_str()),
            0);  // its target is not there yet
  ProgramState state(fake, fake.runFolder);
  state.table.items[0] = {"A", "L", "N", "cmd"};
  SaveDataFiles(state);
  StampAndSaveDataFile1(state);
  for (const char* link : {kDataFile1, kDataFile2, "middle"}) {
    EXPECT_TRUE(std::filesystem::is_symlink(fake.folder() + "/" + link)) << link;
  }
  EXPECT_EQ(fake.FileBytes("kept/items"), DataFile1Text(state.record, state.table));
  EXPECT_EQ(fake.FileBytes("kept/commands"), DataFile2Text(state.table));
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(kept)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"commands", "items"}));
}
#endif

TEST(DataFiles, SaveLeavesTemporaryFilesOfOtherSavesAlone) {
  // Given a temporary file of the same name pattern, we should not remove it in a save: it may
  // be the file another save is writing at this moment. Only the run lock's holder clears them.
  FakePlatform fake;
  fake.PutFile(".lumvex.d1.Ab12Cd", "half a save");
  ProgramState state(fake, fake.runFolder);
  StampAndSaveDataFile1(state);
  EXPECT_EQ(fake.FileBytes(".lumvex.d1.Ab12Cd"), "half a save");
  EXPECT_EQ(fake.FileBytes(kDataFile1), DataFile1Text(state.record, state.table));
}

TEST(DataFiles, AStampNeverMovesBack) {
  // Given a record stamped 15 June 2024 at 9:00, a status save of a start dated before it (a
  // clock set back) should keep the stamp, and one at it or after should take the start's.
  struct Case {
    const char* what;
    const char* date;
    ClockReading clock;
    float today, now;
    bool stamped;
  } cases[] = {
      {"a day before", "06-14-2024", {2024, 6, 14, 36000}, 11854, 36000, false},
      {"a second before", "06-15-2024", {2024, 6, 15, 32399}, 11855, 32399, false},
      {"a boot clock of 2000", "01-01-2000", {2000, 1, 1, 10}, 2923, 10, false},
      {"the same second", "06-15-2024", {2024, 6, 15, 32400}, 11855, 32400, true},
      {"a second after", "06-15-2024", {2024, 6, 15, 32401}, 11855, 32401, true},
      {"a day after, earlier", "06-16-2024", {2024, 6, 16, 3600}, 11856, 3600, true},
  };
  for (const Case& c : cases) {
    FakePlatform fake;
    ProgramState state(fake, fake.runFolder);
    state.record = RunRecord{"06-15-2024", 11855, 32400, 14400};
    state.startClock = c.clock;
    state.today = c.today;
    state.now = c.now;
    StampAndSaveDataFile1(state);
    const RunRecord expected = c.stamped ? RunRecord{c.date, c.today, c.now, 14400}
                                         : RunRecord{"06-15-2024", 11855, 32400, 14400};
    EXPECT_EQ(state.record, expected) << c.what;
    EXPECT_EQ(fake.FileBytes(kDataFile1), DataFile1Text(expected, state.table)) << c.what;
  }
}

// Symbolic links and FIFOs in the run folder: a POSIX folder's.
#if !defined(_WIN32)
TEST(DataFiles, WhateverStandsInATemporarysPlaceIsNeverWrittenThrough) {
  // Given another name of a user's file, and a link, where the saves' temporaries go, the
  // saves should make temporaries of their own and leave the user's file as it was.
  FakePlatform fake{testing::OnDisk{}};
  fake.PutFile("precious", "keep me");
  ASSERT_EQ(::link((fake.folder() + "/precious").c_str(),
                   (fake.folder() + "/.lumvex.d1.lumvex-new").c_str()),
            0);
  ASSERT_EQ(::symlink("precious", (fake.folder() + "/.lumvex.d2.lumvex-new").c_str()), 0);
  ProgramState state(fake, fake.runFolder);
  state.table.items[0] = {"A", "L", "N", "cmd"};
  SaveDataFiles(state);
  EXPECT_EQ(fake.FileBytes("precious"), "keep me");
  EXPECT_EQ(fake.FileBytes(kDataFile1), DataFile1Text(state.record, state.table));
  EXPECT_EQ(fake.FileBytes(kDataFile2), DataFile2Text(state.table));
}
#endif

}  // namespace
}  // namespace lumvex

// Tests of the title header, the two forms of the item list and the list mode, read back cell by
// cell from the screen model.
#include "ui/list_screens.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "support/fake_platform.h"
#include "support/screen_checks.h"

namespace lumvex {
namespace {

using testing::ExpectCells;
using testing::FakePlatform;

// Every row of the box is 78 characters, an end piece on each side of 76 inner ones, so written at
// column 2 it ends in column 79.
const std::string kTopBorder = "\xC9" + std::string(76, '\xCD') + "\xBB";
const std::string kSeparator = "\xCC" + std::string(76, '\xCD') + "\xB9";
const std::string kSlotRow = "\xBA" + std::string(76, ' ') + "\xBA";
const std::string kBottomBorder = "\xC8" + std::string(76, '\xCD') + "\xBC";

// Checks the screen's current drawing colours, not those of any cell; the routines under test must
// leave these as expected when they return.
void ExpectColours(const TextScreen& s, int fg, int bg) {
  EXPECT_EQ(s.fg, fg);
  EXPECT_EQ(s.bg, bg);
}

Item MakeItem(std::string name, std::string priority, std::string status, std::string command) {
  return Item{std::move(name), std::move(priority), std::move(status), std::move(command)};
}

class ListScreensTest : public ::testing::Test {
 protected:
  FakePlatform platform;
  ProgramState state{platform, platform.runFolder};
  // Hands out a reference, so each call sees the screen as it is now; a test that needs an earlier
  // picture has to copy it.
  TextScreen& screen() { return platform.screen; }
};

// --- title header ---

TEST_F(ListScreensTest, HeaderDrawsBarsAndClearedBody) {
  // Leftovers of an earlier screen must not survive.
  SetColours(screen(), 4, 2);
  // The colours 4 on 2 match none of the expected ones, so a cell the header misses fails by its
  // colour even where the text is not compared.
  for (int r = 1; r <= 25; ++r) WriteAt(screen(), r, 1, std::string(80, '#'));
  state.record = RunRecord{"01-15-1995", 1111, 32700, 14400};

  DrawHeader(state);

  std::string titleRow(80, ' ');
  // String index 36 is screen column 37, so the title fills columns 37 to 42.
  titleRow.replace(36, 6, "LUMVEX");
  ExpectCells(screen(), 1, 1, titleRow, 14, 1);
  ExpectCells(screen(), 25, 1, std::string(80, ' '), 14, 1);
  // Row 2 is left out because it holds the last-run line, which LastRunLineTest checks.
  for (int r = 3; r <= 24; ++r) ExpectCells(screen(), r, 1, std::string(80, ' '), 0, 7);
  EXPECT_EQ(screen().palette5, 63);
}

TEST_F(ListScreensTest, HeaderLeavesCursorOnBottomRowInBlackOnGrey) {
  DrawHeader(state);
  EXPECT_EQ(screen().row, 25);
  EXPECT_EQ(screen().col, 1);
  EXPECT_FALSE(screen().wrapPending);
  ExpectColours(screen(), 0, 7);

  // A following unpositioned line lands on row 25 and scrolls the header up by one row.
  WriteLine(screen(), "Bad Parameter: /12");
  EXPECT_EQ(TextAt(screen(), 24, 1, 18), "Bad Parameter: /12");
  // The last-run line was drawn on row 2, so finding it on row 1 shows that the screen moved by
  // exactly one row.
  EXPECT_EQ(TextAt(screen(), 1, 26, 9), "Last Run:");
}

// The time is in seconds since midnight; the line is the whole text expected from column 26 on.
struct LastRunCase {
  std::string date;
  float time;
  std::string line;
};

class LastRunLineTest : public ListScreensTest,
                        public ::testing::WithParamInterface<LastRunCase> {};

TEST_P(LastRunLineTest, ShowsDateHoursAndMinutes) {
  const LastRunCase& c = GetParam();
  state.record.lastRunDate = c.date;
  state.record.lastRunTime = c.time;

  DrawHeader(state);

  // The whole row is compared, so the blanks around the text must carry the bar's colours 0 on 3
  // as well.
  std::string row(80, ' ');
  row.replace(25, c.line.size(), c.line);
  ExpectCells(screen(), 2, 1, row, 0, 3);
}

// 32700 is 9 x 3600 + 300, hence 9:05: the hour stands without a leading zero, the minutes with
// one. An empty date leaves two blanks before "at". 3599.5 is 59 minutes and 59.5 seconds, which
// rounding would turn into a sixtieth minute.
INSTANTIATE_TEST_SUITE_P(
    Times, LastRunLineTest,
    ::testing::Values(LastRunCase{"01-15-1995", 32700, "Last Run: 01-15-1995 at 9:05"},
                      LastRunCase{"01-15-1995", 0, "Last Run: 01-15-1995 at 0:00"},
                      LastRunCase{"12-31-1999", 45296, "Last Run: 12-31-1999 at 12:34"},
                      LastRunCase{"", 32700, "Last Run:  at 9:05"},
                      LastRunCase{"06-01-2024", 600, "Last Run: 06-01-2024 at 0:10"},
                      LastRunCase{"06-01-2024", 86399, "Last Run: 06-01-2024 at 23:59"},
                      // Minutes and hours are cut, never rounded up.
                      LastRunCase{"06-01-2024", 3599.5f, "Last Run: 06-01-2024 at 0:59"},
                      LastRunCase{"06-01-2024", 35999.5f, "Last Run: 06-01-2024 at 9:59"}));

// --- list frame and item rows ---

// The box every list shares, apart from the inner part of the separator rows 6 to 24.
void ExpectBoxSides(const TextScreen& s) {
  ExpectCells(s, 3, 3, "NAME", 5, 7);
  ExpectCells(s, 3, 63, "PRIORITY  STATUS", 5, 7);
  ExpectCells(s, 4, 2, kTopBorder, 5, 7);
  // Slot n stands on row 3 + 2n, so the ten slots take the odd rows 5 to 23. The even rows between
  // them are separators, and row 24 below the tenth slot is the bottom border.
  for (int r = 5; r <= 23; r += 2) {
    ExpectCells(s, r, 2, "\xBA", 5, 7);
    ExpectCells(s, r, 79, "\xBA", 5, 7);
  }
  for (int r = 6; r <= 22; r += 2) {
    ExpectCells(s, r, 2, "\xCC", 5, 7);
    ExpectCells(s, r, 79, "\xB9", 5, 7);
  }
  ExpectCells(s, 24, 2, "\xC8", 5, 7);
  ExpectCells(s, 24, 79, "\xBC", 5, 7);
  // Columns 1 and 80 keep the cleared body.
  for (int r = 3; r <= 24; ++r) {
    ExpectCells(s, r, 1, " ", 0, 7);
    ExpectCells(s, r, 80, " ", 0, 7);
  }
}

TEST_F(ListScreensTest, FrameOfEmptyTableIsClosedBoxWithBlankRows) {
  DrawHeader(state);
  DrawListFrame(state);

  ExpectBoxSides(screen());
  // The blank inner cells are compared in the frame's colours too, so an empty slot must not
  // repaint its field positions in the item colours.
  for (int r = 5; r <= 23; r += 2) ExpectCells(screen(), r, 2, kSlotRow, 5, 7);
  for (int r = 6; r <= 22; r += 2) ExpectCells(screen(), r, 2, kSeparator, 5, 7);
  ExpectCells(screen(), 24, 2, kBottomBorder, 5, 7);
  ExpectColours(screen(), 0, 7);
}

TEST_F(ListScreensTest, FrameShowsItemsWithoutCommands) {
  // The first and last slots are used because the rows below them differ: a separator under slot
  // 1, the bottom border under slot 10.
  state.table.items[0] = MakeItem("Backup", "L", "N", "xcopy c:\\ d:\\");
  state.table.items[9] = MakeItem("Scan", "H", "D", "scandisk");
  DrawHeader(state);
  DrawListFrame(state);

  // The string starts at column 2, so index n is column n + 2: the name at 2 is column 4, the
  // priority at 64 is column 66 and the status at 73 is column 75.
  std::string row5 = kSlotRow;
  row5.replace(2, 6, "Backup");
  row5[64] = 'L';
  row5[73] = 'N';
  // Only the text is compared here, because the row mixes frame and item colours; the fields'
  // colours are checked one by one below.
  EXPECT_EQ(TextAt(screen(), 5, 2, 78), row5);
  ExpectCells(screen(), 5, 4, "Backup", 0, 7);
  ExpectCells(screen(), 5, 66, "L", 0, 7);
  ExpectCells(screen(), 5, 75, "N", 0, 7);
  ExpectCells(screen(), 23, 4, "Scan", 0, 7);
  ExpectCells(screen(), 23, 66, "H", 0, 7);
  ExpectCells(screen(), 23, 75, "D", 0, 7);
  // The commands appear nowhere: separators and bottom border stay full double lines.
  ExpectCells(screen(), 6, 2, kSeparator, 5, 7);
  ExpectCells(screen(), 24, 2, kBottomBorder, 5, 7);
  ExpectColours(screen(), 0, 7);
}

TEST_F(ListScreensTest, RefreshWritesOnlyTheFields) {
  state.table.items[0] = MakeItem("Mail", "M", "R", "mail.exe");
  state.table.items[4] = MakeItem("Defrag", "", "N", "");  // empty priority writes nothing
  SetColours(screen(), 4, 2);
  for (int r = 1; r <= 25; ++r) WriteAt(screen(), r, 1, std::string(80, '#'));
  // A copy, not a reference: the refresh changes the platform's screen, and the loop below needs
  // the cells from before it.
  const TextScreen before = screen();

  RefreshItemRows(state);

  for (int r = 1; r <= 25; ++r) {
    for (int c = 1; c <= 80; ++c) {
      // The exact cells that may change: "Mail" covers columns 4 to 7 of row 5 and "Defrag"
      // columns 4 to 9 of row 13. Column 66 of row 13 is absent because that priority is empty,
      // and row 6 because a refresh does not write the command "mail.exe".
      const bool field = (r == 5 && ((c >= 4 && c < 8) || c == 66 || c == 75)) ||
                         (r == 13 && ((c >= 4 && c < 10) || c == 75));
      if (!field) {
        EXPECT_EQ(CellAt(screen(), r, c), CellAt(before, r, c)) << "row " << r << " column " << c;
      }
    }
  }
  ExpectCells(screen(), 5, 4, "Mail", 0, 7);
  ExpectCells(screen(), 5, 66, "M", 0, 7);
  ExpectCells(screen(), 5, 75, "R", 0, 7);
  ExpectCells(screen(), 13, 4, "Defrag", 0, 7);
  ExpectCells(screen(), 13, 75, "N", 0, 7);
  ExpectColours(screen(), 0, 7);
}

// A refresh does not blank the old text first: "Short" replaces five characters of "Longer name"
// and "r name" stays. Code that shortens a name cannot rely on a refresh alone to clean the row.
TEST_F(ListScreensTest, ShorterNameLeavesTheRestOfTheRow) {
  state.table.items[1] = MakeItem("Longer name", "L", "N", "");
  DrawHeader(state);
  DrawListFrame(state);
  state.table.items[1].name = "Short";
  RefreshItemRows(state);
  EXPECT_EQ(TextAt(screen(), 7, 4, 11), "Shortr name");
}

// --- names cut at 60, in both list forms ---

using DrawRoutine = void (*)(ProgramState&);

// The parameter is the drawing routine itself, so one test body holds all the routines to the same
// limit.
class LongNameTest : public ListScreensTest, public ::testing::WithParamInterface<DrawRoutine> {};

TEST_P(LongNameTest, NameIsCutAt60) {
  std::string name;
  // The repeating alphabet makes neighbouring characters differ, so a cut or shift by one place
  // shows up.
  for (int i = 0; i < 70; ++i) name.push_back(static_cast<char>('A' + i % 26));
  state.table.items[2] = MakeItem(name, "M", "N", "");
  DrawHeader(state);
  GetParam()(state);
  ExpectCells(screen(), 9, 4, name.substr(0, 60), 0, 7);
  // Sixty characters from column 4 end in column 63; uncut, the 70 would run to column 73 and over
  // the priority in column 66. Colours are not compared, since after RefreshItemRows alone these
  // blanks are still the header's cleared body.
  EXPECT_EQ(TextAt(screen(), 9, 64, 2), "  ");
  ExpectCells(screen(), 9, 66, "M", 0, 7);
}

INSTANTIATE_TEST_SUITE_P(BothLists, LongNameTest,
                         ::testing::Values(&DrawListFrame, &DrawItemList, &RefreshItemRows));

// --- item list with commands ---

TEST_F(ListScreensTest, EmptyItemListLooksLikeEmptyFrame) {
  FakePlatform other;
  ProgramState framed(other, other.runFolder);
  DrawHeader(state);
  DrawItemList(state);
  DrawHeader(framed);
  DrawListFrame(framed);

  for (int r = 1; r <= 25; ++r) {
    for (int c = 1; c <= 80; ++c) {
      EXPECT_EQ(CellAt(screen(), r, c), CellAt(other.screen, r, c))
          << "row " << r << " column " << c;
    }
  }
  ExpectColours(screen(), 0, 7);
}

// The inner row is 76 wide, and left is (76 - shown) / 2 rounded down.
struct CommandCase {
  int length;
  int left;   // double lines before the command
  int shown;  // characters of the command shown
};

class CommandCentringTest : public ListScreensTest,
                            public ::testing::WithParamInterface<CommandCase> {};

TEST_P(CommandCentringTest, CommandStandsBetweenDoubleLines) {
  const CommandCase& c = GetParam();
  std::string command;
  for (int i = 0; i < c.length; ++i) command.push_back(static_cast<char>('a' + i % 26));
  // Slot 4 closes a separator row, slot 10 the bottom border.
  state.table.items[3] = MakeItem("Four", "L", "N", command);
  state.table.items[9] = MakeItem("Ten", "H", "N", command);
  DrawHeader(state);
  DrawItemList(state);

  // An odd remainder goes to the right: 11 characters leave 65 double lines, 32 before the command
  // and 33 after it.
  const int right = 76 - c.shown - c.left;
  for (int row : {12, 24}) {
    SCOPED_TRACE("row " + std::to_string(row));
    ExpectCells(screen(), row, 3, std::string(static_cast<size_t>(c.left), '\xCD'), 5, 7);
    ExpectCells(screen(), row, 3 + c.left, command.substr(0, static_cast<size_t>(c.shown)), 1, 7);
    ExpectCells(screen(), row, 3 + c.left + c.shown,
                std::string(static_cast<size_t>(right), '\xCD'), 5, 7);
  }
  // The end pieces must survive even a command of 76 or more characters, which fills columns 3 to
  // 78 completely.
  ExpectCells(screen(), 12, 2, "\xCC", 5, 7);
  ExpectCells(screen(), 12, 79, "\xB9", 5, 7);
  ExpectCells(screen(), 24, 2, "\xC8", 5, 7);
  ExpectCells(screen(), 24, 79, "\xBC", 5, 7);
  ExpectCells(screen(), 11, 4, "Four", 0, 7);
  ExpectCells(screen(), 23, 66, "H", 0, 7);
  ExpectColours(screen(), 0, 7);
}

// The lengths cover the edges: at 75 no double line is left before the command and one stays after
// it, at 76 none is left, and 90 is cut to 76.
INSTANTIATE_TEST_SUITE_P(Lengths, CommandCentringTest,
                         ::testing::Values(CommandCase{0, 38, 0}, CommandCase{1, 37, 1},
                                           CommandCase{10, 33, 10}, CommandCase{11, 32, 11},
                                           CommandCase{75, 0, 75}, CommandCase{76, 0, 76},
                                           CommandCase{90, 0, 76}));

TEST_F(ListScreensTest, ItemListShowsEverySlot) {
  for (int i = 0; i < kSlotCount; ++i) {
    state.table.items[static_cast<size_t>(i)] =
        MakeItem("Item " + std::to_string(i + 1), "M", "D", "run" + std::to_string(i + 1));
  }
  DrawHeader(state);
  DrawItemList(state);
  ExpectBoxSides(screen());
  // ItemRow counts slots from 1, while the table's array counts from 0.
  for (int i = 1; i <= kSlotCount; ++i) {
    const std::string name = "Item " + std::to_string(i);
    ExpectCells(screen(), ItemRow(i), 4, name, 0, 7);
    EXPECT_EQ(TextAt(screen(), ItemRow(i), 4 + static_cast<int>(name.size()), 2), "  ");
    ExpectCells(screen(), ItemRow(i), 66, "M", 0, 7);
    ExpectCells(screen(), ItemRow(i), 75, "D", 0, 7);
    const std::string command = "run" + std::to_string(i);
    // "run1" has 4 characters and starts at column 39; "run10" has 5, so 71 / 2 rounds down to 35
    // and it starts at column 38.
    const int left = (76 - static_cast<int>(command.size())) / 2;
    ExpectCells(screen(), ItemRow(i) + 1, 3 + left, command, 1, 7);
  }
}

// The hours and minutes of a stored second of the day, odd hand-edited values included: the
// minutes keep the stored value's sign and are taken toward zero, hours are rounded down, and a
// value past every float's whole hours still gives its true remainder.
TEST(HoursAndMinutesTest, SplitEveryKindOfStoredValue) {
  const float kMax = std::numeric_limits<float>::max();
  struct Case {
    float seconds;
    float hours;
    float minutes;
  };
  const Case cases[] = {
      {0.0f, 0.0f, 0.0f},
      {90.0f, 0.0f, 1.5f},
      {3599.75f, 0.0f, 3599.75f / 60.0f},
      {3600.0f, 1.0f, 0.0f},
      {3630.0f, 1.0f, 0.5f},
      {86370.0f, 23.0f, 59.5f},
      {-5430.0f, -2.0f, -30.5f},
      {-0.5f, -1.0f, -0.5f / 60.0f},
      {16777320.0f, 4660.0f, 22.0f},  // 2^24 + 104: every float from here on is whole
      {3e9f, 833333.0f, 20.0f},
      {kMax, std::floor(kMax / 3600.0f), 24.0f},
      {-kMax, std::floor(-kMax / 3600.0f), -24.0f},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WholeHours(c.seconds), c.hours) << "for " << c.seconds;
    EXPECT_EQ(MinutesInHour(c.seconds), c.minutes) << "for " << c.seconds;
  }
  // A negative zero shows as a zero of its own sign, as the stored value has it.
  EXPECT_TRUE(std::signbit(MinutesInHour(-0.0f)));
  EXPECT_TRUE(std::isnan(MinutesInHour(std::numeric_limits<float>::infinity())));
  EXPECT_TRUE(std::isnan(MinutesInHour(std::numeric_limits<float>::quiet_NaN())));
}

// The minutes are the exact remainder of the stored seconds by an hour, as fmod gives it, bit
// for bit: beside every multiple of the hour, where a rounded quotient would land in the wrong
// hour, at the edges where floats turn whole and where 64-bit integers end, for the tiniest
// values, and over a spread of bit patterns through the whole range of both signs.
TEST(HoursAndMinutesTest, MinutesAreTheExactRemainderOfEveryFloat) {
  const auto bitsOf = [](float value) { return std::bit_cast<uint32_t>(value); };
  const auto expectExact = [&](float seconds) {
    if (!std::isfinite(seconds)) return;  // no number to show: the test above
    const float expected = std::fmod(seconds, 3600.0f) / 60.0f;
    EXPECT_EQ(bitsOf(MinutesInHour(seconds)), bitsOf(expected))
        << "for " << std::hexfloat << seconds << ": " << MinutesInHour(seconds) << " against "
        << expected;
  };
  const float kInf = std::numeric_limits<float>::infinity();
  std::vector<float> edges = {0.0f,
                              std::numeric_limits<float>::denorm_min(),
                              std::numeric_limits<float>::min(),
                              0x1p23f,
                              0x1p24f,
                              0x1p53f,
                              0x1p63f,
                              0x1p64f,
                              0x1p100f,
                              std::numeric_limits<float>::max()};
  for (const float hours : {1.0f, 2.0f, 1000.0f, 4660.0f, 4661.0f, 1e6f}) {
    edges.push_back(3600.0f * hours);
  }
  for (const float edge : edges) {
    for (const float near : {std::nextafter(edge, 0.0f), edge, std::nextafter(edge, kInf)}) {
      expectExact(near);
      expectExact(-near);
    }
  }
  for (uint64_t bits = 0; bits <= 0xFFFFFFFFu; bits += 4099) {
    const float seconds = std::bit_cast<float>(static_cast<uint32_t>(bits));
    expectExact(seconds);
  }
}

// --- list mode ---

struct CutOffCase {
  // In seconds, like the last run's time.
  float cutOff;
  std::string row3;  // from column 26
};

class CutOffLineTest : public ListScreensTest, public ::testing::WithParamInterface<CutOffCase> {};

TEST_P(CutOffLineTest, ShowsHoursAndMinutes) {
  state.record.cutOffTime = GetParam().cutOff;
  // Queued before ShowList is called, because it returns only after a key while there is a
  // keyboard.
  platform.AddKey('x');
  DrawHeader(state);
  ShowList(state);
  ExpectCells(screen(), 3, 26, GetParam().row3, 0, 7);
  // The cut-off text shares row 3 with the headings and must leave both of them intact.
  ExpectCells(screen(), 3, 3, "NAME", 5, 7);
  ExpectCells(screen(), 3, 63, "PRIORITY  STATUS", 5, 7);
}

// The hours are padded to three cells and the minutes to four, so the words after them stay in
// place. 14430 is 4 hours and 30 seconds, shown as .5 minutes without a leading zero.
INSTANTIATE_TEST_SUITE_P(Times, CutOffLineTest,
                         ::testing::Values(CutOffCase{14400, "Cut Off Time 4  hrs. 0   mins."},
                                           CutOffCase{0, "Cut Off Time 0  hrs. 0   mins."},
                                           CutOffCase{45000, "Cut Off Time 12 hrs. 30  mins."},
                                           // Minutes are not made whole.
                                           CutOffCase{14430, "Cut Off Time 4  hrs. .5  mins."},
                                           CutOffCase{14415, "Cut Off Time 4  hrs. .25 mins."}));

class ListModeKeyTest : public ListScreensTest, public ::testing::WithParamInterface<Key> {};

TEST_P(ListModeKeyTest, WaitsForOneKeyAndSwallowsIt) {
  state.table.items[0] = MakeItem("Backup", "L", "N", "backup.bat");
  state.record.cutOffTime = 14400;
  // Copies taken before the call, to show at the end that list mode changes neither the items nor
  // the record.
  const ItemTable table = state.table;
  const RunRecord record = state.record;
  platform.AddKey(GetParam(), 2.5);
  platform.maxElapsed = 100;

  DrawHeader(state);
  EXPECT_EQ(ShowList(state), Ending::kExitSequence);

  EXPECT_GE(platform.Elapsed(), 2.5);
  // The margin of 0.2 seconds allows for small steps of the virtual clock, but not for a pause
  // after the key.
  EXPECT_LT(platform.Elapsed(), 2.7);
  EXPECT_EQ(platform.PendingKeys(), 0u);
  // No timed wait is made here, so a closing pause has to come from the caller.
  EXPECT_TRUE(platform.waits.empty());
  // The list is still up: the common ending is the caller's.
  ExpectCells(screen(), 6, 3 + 33, "backup.bat", 1, 7);
  EXPECT_EQ(state.table, table);
  EXPECT_EQ(state.record, record);
}

// Extended keys such as Up must be taken whole, as one key, just like plain characters.
INSTANTIATE_TEST_SUITE_P(Keys, ListModeKeyTest,
                         ::testing::Values(Key('a'), Key('\r'), Key('\x1b'),
                                           Key::Extended(ScanCode::Up),
                                           Key::Extended(ScanCode::F1)));

TEST_F(ListScreensTest, ListModeSleepsUntilTheKeyWithoutPolling) {
  // Given a key that comes after ten minutes, the list should sleep until it in one go: a
  // screen with nothing to do does not wake to look for keys.
  platform.AddKey('a', 600);
  DrawHeader(state);
  // Counted after the header is drawn, so only what ShowList presents is measured.
  const int before = platform.presents;
  EXPECT_EQ(ShowList(state), Ending::kExitSequence);
  EXPECT_EQ(platform.PendingKeys(), 0u);
  EXPECT_EQ(platform.keyIdles, 1);
  EXPECT_LE(platform.presents - before, 4);
}

TEST_F(ListScreensTest, ListModeTakesOnlyOneKey) {
  // Both keys arrive at the same moment, so the second is already waiting when the first is read
  // and must be left in the queue.
  platform.AddKey('a', 1);
  platform.AddKey('b', 1);
  DrawHeader(state);
  ShowList(state);
  EXPECT_EQ(platform.PendingKeys(), 1u);
  EXPECT_EQ(platform.ReadKey(), Key('b'));
}

TEST_F(ListScreensTest, ListModeEndsWithoutKeyboard) {
  platform.SetKeyboardAvailable(false);
  platform.maxElapsed = 10;  // a wait that never ends would run past this and throw
  DrawHeader(state);
  EXPECT_EQ(ShowList(state), Ending::kExitSequence);
  // The list is still drawn without a keyboard; only the wait for a key is dropped.
  EXPECT_EQ(TextAt(screen(), 3, 26, 13), "Cut Off Time ");
}

}  // namespace
}  // namespace lumvex

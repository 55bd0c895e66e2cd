// Tests of the setup editor against the fake platform: the opening screen, the focus and its
// highlight, editing, refused keys, the cut-off time, tidying and saving on Esc, and its entries.
#include "ui/setup_editor.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include "app/start_up.h"
#include "store/data_files.h"
#include "store/number_text.h"
#include "support/fake_platform.h"
#include "support/keys.h"
#include "support/text_pieces.h"
#include "ui/list_screens.h"

namespace lumvex {
namespace {

using testing::FakePlatform;
using testing::Repeat;
using namespace testing::keys;

const std::string kEmptySlot1 = "\"\",\"\",\"\"\r\n";
const std::string kEmptySlot2 = "\"\"\r\n";

// The fake platform that also keeps the screen as it stood when each key was read, and how
// many keys had been read when each file was written.
class EditorPlatform : public FakePlatform {
 public:
  std::vector<TextScreen> screensAtKey;
  std::vector<size_t> keysReadAtWrite;
  // The keyboard goes away once this many keys have been read (negative: never).
  int keyboardLostAfter = -1;
  // A stop signal (SIGINT) arrives once this many keys have been read (negative: never).
  int stopAfterKeys = -1;

  Key ReadKey() override {
    if (KeyWaiting()) screensAtKey.push_back(screen);
    const Key key = FakePlatform::ReadKey();
    if (keyboardLostAfter >= 0 && screensAtKey.size() >= static_cast<size_t>(keyboardLostAfter)) {
      SetKeyboardAvailable(false);
    }
    if (stopAfterKeys >= 0 && screensAtKey.size() >= static_cast<size_t>(stopAfterKeys)) {
      RaiseStop(SIGINT);
    }
    return key;
  }
  // Each file a save puts in place: its new bytes go to a temporary first.
  void OnFileStep(testing::Step step, const std::string& path) override {
    FakePlatform::OnFileStep(step, path);
    if (step == testing::Step::kWrite && path.ends_with(".lumvex-new")) {
      keysReadAtWrite.push_back(screensAtKey.size());
    }
  }
};

Item MakeItem(std::string name, std::string priority, std::string status, std::string command) {
  return Item{std::move(name), std::move(priority), std::move(status), std::move(command)};
}

bool SameCells(const TextScreen& a, const TextScreen& b) {
  return a.cells == b.cells;
}

// The first cell of rows `from` to `to` that differs, or an empty text.
std::string FirstDifference(const TextScreen& a, const TextScreen& b, int from, int to) {
  for (int r = from; r <= to; ++r) {
    for (int c = 1; c <= kScreenCols; ++c) {
      if (!(CellAt(a, r, c) == CellAt(b, r, c))) {
        return "row " + std::to_string(r) + " column " + std::to_string(c);
      }
    }
  }
  return "";
}

// The header and the plain item list, as the editor's picture should look without its form.
TextScreen ListPicture(const RunRecord& record, const ItemTable& table) {
  FakePlatform other;
  ProgramState s{other, other.runFolder};
  s.record = record;
  s.table = table;
  DrawHeader(s);
  DrawItemList(s);
  return other.screen;
}

struct Span {
  int row;
  int col;
  int width;
  int fg;
};

// Where the highlight of each field stands at its usual width, written out field by field so
// that a mistake in the editor's field numbering cannot hide behind the same sum here.
const std::vector<Span> kHighlights = {
    {3, 39, 2, 0},  {3, 47, 2, 0},  // the cut-off's hours and minutes
    {5, 4, 58, 0},  {5, 66, 1, 0},  {5, 75, 1, 0},  {6, 3, 76, 1},   // item 1
    {7, 4, 58, 0},  {7, 66, 1, 0},  {7, 75, 1, 0},  {8, 3, 76, 1},   // item 2
    {9, 4, 58, 0},  {9, 66, 1, 0},  {9, 75, 1, 0},  {10, 3, 76, 1},  // item 3
    {11, 4, 58, 0}, {11, 66, 1, 0}, {11, 75, 1, 0}, {12, 3, 76, 1},  // item 4
    {13, 4, 58, 0}, {13, 66, 1, 0}, {13, 75, 1, 0}, {14, 3, 76, 1},  // item 5
    {15, 4, 58, 0}, {15, 66, 1, 0}, {15, 75, 1, 0}, {16, 3, 76, 1},  // item 6
    {17, 4, 58, 0}, {17, 66, 1, 0}, {17, 75, 1, 0}, {18, 3, 76, 1},  // item 7
    {19, 4, 58, 0}, {19, 66, 1, 0}, {19, 75, 1, 0}, {20, 3, 76, 1},  // item 8
    {21, 4, 58, 0}, {21, 66, 1, 0}, {21, 75, 1, 0}, {22, 3, 76, 1},  // item 9
    {23, 4, 58, 0}, {23, 66, 1, 0}, {23, 75, 1, 0}, {24, 3, 76, 1},  // item 10
};

Span HighlightOf(int field) {
  return kHighlights.at(static_cast<size_t>(field - 1));
}

// Exactly the cells of `span` on rows 3 to 24 have the highlight background, in its colours.
void ExpectHighlight(const TextScreen& s, const Span& span, const std::string& what) {
  for (int r = 3; r <= 24; ++r) {
    for (int c = 1; c <= kScreenCols; ++c) {
      const Cell& cell = CellAt(s, r, c);
      const bool inside = r == span.row && c >= span.col && c < span.col + span.width;
      if ((cell.bg == 5) != inside || (inside && cell.fg != span.fg)) {
        ADD_FAILURE() << what << ": row " << r << " column " << c << " is " << int(cell.fg)
                      << " on " << int(cell.bg);
        return;
      }
    }
  }
}

void ExpectFocus(const TextScreen& s, int field, const std::string& what = "") {
  ExpectHighlight(s, HighlightOf(field), what + " field " + std::to_string(field));
}

class SetupEditorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fake.maxElapsed = 3600;  // a script without Esc fails here instead of waiting for ever
    state.record = RunRecord{"06-14-2024", 12219, 32400, 27000};
  }
  // Draws the header as the start-up does and runs the editor over `keys`.
  Ending Run(const std::vector<Key>& keys) {
    fake.AddKeys(keys);
    DrawHeader(state);
    return RunSetupEditor(state);
  }
  const TextScreen& AtKey(size_t i) { return fake.screensAtKey.at(i); }

  EditorPlatform fake;
  ProgramState state{fake, fake.runFolder};
};

// --- opening and the highlight ---

TEST_F(SetupEditorTest, OpensOnTheListWithCutOffLineAndHoursFocused) {
  // Given a stored cut-off of 07:30, we should open on the plain list with "07" and "30" on
  // row 3 and the hours highlighted, leaving rows 1, 2 and 25 as the header drew them.
  state.table.items[0] = MakeItem("Backup", "L", "N", "xcopy c:\\ d:\\");
  state.table.items[1] = MakeItem("Mail", "M", "R", "mail.exe");
  const TextScreen list = ListPicture(state.record, state.table);

  EXPECT_EQ(Run({kEsc}), Ending::kExitSequence);

  const TextScreen& open = AtKey(0);
  EXPECT_EQ(TextAt(open, 3, 26, 29), "Cut Off Time 07 hrs. 30 mins.");
  ExpectFocus(open, 1);
  for (int c = 26; c <= 54; ++c) {
    if (c == 39 || c == 40) continue;
    EXPECT_EQ(CellAt(open, 3, c).fg, 0) << c;
    EXPECT_EQ(CellAt(open, 3, c).bg, 7) << c;
  }
  EXPECT_EQ(FirstDifference(open, list, 4, 24), "");
  EXPECT_EQ(FirstDifference(open, list, 1, 2), "");
  EXPECT_EQ(FirstDifference(open, list, 25, 25), "");
  EXPECT_EQ(TextAt(open, 3, 3, 4), "NAME");
  EXPECT_EQ(TextAt(open, 3, 63, 16), "PRIORITY  STATUS");
}

TEST_F(SetupEditorTest, TabVisitsEveryFieldInOrderAndWraps) {
  state.table.items[0] = MakeItem("Backup", "L", "N", "xcopy");
  state.table.items[9] = MakeItem("Scan", "H", "D", "scandisk");
  std::vector<Key> keys(kFieldCount, kTab);
  keys.push_back(kEsc);
  Run(keys);

  for (int field = 1; field <= kFieldCount; ++field) ExpectFocus(AtKey(field - 1), field);
  ExpectFocus(AtKey(kFieldCount), 1, "after the last Tab");
}

TEST(SetupEditorFocus, WrapsBothWaysOnEveryMoveKey) {
  struct Case {
    Key key;
    bool forward;
    const char* what;
  } cases[] = {
      {kTab, true, "Tab"},   {kEnter, true, "Enter"},    {kRight, true, "Right"},
      {kDown, true, "Down"}, {'\xB1', true, "char 177"}, {kShiftTab, false, "Shift+Tab"},
      {kF9, false, "F9"},    {kUp, false, "Up"},         {kLeft, false, "Left"},
  };
  for (const auto& c : cases) {
    EditorPlatform fake;
    fake.maxElapsed = 3600;
    ProgramState state{fake, fake.runFolder};
    if (c.forward) {
      // Shift+Tab takes the focus from field 1 to field 42 first.
      fake.AddKeys({kShiftTab, c.key, kEsc});
    } else {
      fake.AddKeys({c.key, kEsc});
    }
    DrawHeader(state);
    RunSetupEditor(state);
    const size_t last = fake.screensAtKey.size() - 1;
    ExpectFocus(fake.screensAtKey[last - 1], c.forward ? 42 : 1, c.what);
    ExpectFocus(fake.screensAtKey[last], c.forward ? 1 : 42, c.what);
    EXPECT_TRUE(fake.beeps.empty()) << c.what;
  }
}

TEST_F(SetupEditorTest, ArrowsMoveByFieldNotByRow) {
  // Down on item 1's priority goes to its status; Up on item 3's name goes to item 2's command.
  std::vector<Key> keys = {kTab, kTab, kTab, kDown};    // field 4, then 5
  for (int i = 5; i < 11; ++i) keys.push_back(kRight);  // field 11
  keys.push_back(kUp);
  keys.push_back(kEsc);
  Run(keys);
  ExpectFocus(AtKey(3), 4);
  ExpectFocus(AtKey(4), 5);
  ExpectFocus(AtKey(10), 11);
  ExpectFocus(AtKey(11), 10);
}

TEST_F(SetupEditorTest, FocusedFieldsArePaddedToTheirWidth) {
  state.table.items[0] = MakeItem("Backup", "", "N", "xcopy c:\\ d:\\");
  const TextScreen list = ListPicture(state.record, state.table);
  Run({kTab, kTab, kTab, kTab, kTab, kTab, kEsc});

  EXPECT_EQ(TextAt(AtKey(1), 3, 47, 2), "30");
  ExpectFocus(AtKey(1), 2);
  EXPECT_EQ(TextAt(AtKey(2), 5, 4, 58), "Backup" + std::string(52, ' '));
  ExpectFocus(AtKey(2), 3);
  EXPECT_EQ(TextAt(AtKey(3), 5, 66, 1), " ");  // an empty priority shows one highlighted blank
  ExpectFocus(AtKey(3), 4);
  EXPECT_EQ(TextAt(AtKey(4), 5, 75, 1), "N");
  ExpectFocus(AtKey(4), 5);
  // The command leaves its centred place and stands left-aligned over the whole divider row.
  EXPECT_EQ(TextAt(AtKey(5), 6, 2, 78),
            "\xCC" + std::string("xcopy c:\\ d:\\") + std::string(63, ' ') + "\xB9");
  ExpectFocus(AtKey(5), 6);
  // Once the focus moves on, the row is the plain list again.
  EXPECT_EQ(FirstDifference(AtKey(6), list, 4, 6), "");
  ExpectFocus(AtKey(6), 7);
}

TEST_F(SetupEditorTest, OverlongNameAndCommandStayInsideTheFrame) {
  // Texts this long come only from hand-edited data files.
  const std::string name(70, 'n');
  std::string command(80, 'c');
  command[75] = 'X';  // the 76th character, the last shown
  state.table.items[0] = MakeItem(name, "L", "N", command);
  Run({kTab, kTab, kTab, kTab, kTab, kEsc});

  ExpectHighlight(AtKey(2), {5, 4, 60, 0}, "name as long as the list shows it");
  EXPECT_EQ(TextAt(AtKey(2), 5, 4, 60), name.substr(0, 60));
  ExpectHighlight(AtKey(5), {6, 3, 76, 1}, "command cut at the frame");
  EXPECT_EQ(TextAt(AtKey(5), 6, 3, 76), command.substr(0, 76));
  EXPECT_EQ(TextAt(AtKey(5), 6, 79, 1), "\xB9");
  EXPECT_EQ(CellAt(AtKey(5), 6, 79).fg, 5);
}

TEST(FormFieldAt, CutOffFieldsThenFourFieldsToASlot) {
  struct Case {
    int field;
    FormField place;
  } cases[] = {
      {1, {FieldKind::Hours, 0}},    {2, {FieldKind::Minutes, 0}},   {3, {FieldKind::Name, 1}},
      {4, {FieldKind::Priority, 1}}, {5, {FieldKind::Status, 1}},    {6, {FieldKind::Command, 1}},
      {7, {FieldKind::Name, 2}},     {26, {FieldKind::Command, 6}},  {39, {FieldKind::Name, 10}},
      {41, {FieldKind::Status, 10}}, {42, {FieldKind::Command, 10}},
  };
  for (const auto& c : cases) {
    const FormField got = FormFieldAt(c.field);
    EXPECT_EQ(got.kind, c.place.kind) << "field " << c.field;
    EXPECT_EQ(got.item, c.place.item) << "field " << c.field;
  }
}

// --- editing ---

TEST_F(SetupEditorTest, EditsShowOnTheListAtOnce) {
  Run({kTab, kTab, 'A', 'b', kBackspace, kTab, 'h', kTab, 'd', kTab, 'x', kTab, kEsc});

  EXPECT_EQ(TextAt(AtKey(4), 5, 4, 3), "Ab ");
  // Shortening leaves no stale character; the blank keeps the highlight.
  EXPECT_EQ(TextAt(AtKey(5), 5, 4, 3), "A  ");
  ExpectFocus(AtKey(5), 3);
  EXPECT_EQ(TextAt(AtKey(7), 5, 66, 1), "H");
  EXPECT_EQ(TextAt(AtKey(9), 5, 75, 1), "D");
  EXPECT_EQ(TextAt(AtKey(11), 6, 3, 2), "x ");
  // Centred again once the focus has left it.
  EXPECT_EQ(TextAt(AtKey(12), 6, 40, 1), "x");
  EXPECT_EQ(state.table.items[0], MakeItem("A", "H", "D", "x"));
  EXPECT_TRUE(fake.beeps.empty());
}

TEST_F(SetupEditorTest, TimeFieldLosesItsHighlightAndShowsShortText) {
  Run({kDel, '2', kTab, kBackspace, kTab, kEsc});
  EXPECT_EQ(TextAt(AtKey(1), 3, 39, 2), "  ");
  ExpectFocus(AtKey(1), 1);
  EXPECT_EQ(TextAt(AtKey(2), 3, 26, 29), "Cut Off Time 2  hrs. 30 mins.");
  EXPECT_EQ(TextAt(AtKey(4), 3, 26, 29), "Cut Off Time 2  hrs. 3  mins.");
  ExpectFocus(AtKey(4), 2);
  ExpectFocus(AtKey(5), 3);
  EXPECT_EQ(CellAt(AtKey(5), 3, 47).bg, 7);
  EXPECT_EQ(state.record.cutOffTime, 7380);  // 2 hours and 3 minutes
}

TEST_F(SetupEditorTest, RefusedKeysBeepAndChangeNothing) {
  // Given keys that the focused field or the editor refuses, typed one at a time, we should
  // hear one beep each and see the same screen again.
  state.table.items[0] = MakeItem("Backup", "L", "N", "xcopy");
  const std::vector<Key> refused = {'8', kAltQ, '\x07', Key::Extended(ScanCode{200}),
                                    Key::Extended(ScanCode{156})};
  std::vector<Key> keys = refused;  // on the hours "07"
  keys.push_back(kTab);
  keys.push_back(kTab);  // item 1's name
  const std::vector<Key> onName = {
      '"', '`', '~', kHome, Key::Extended(ScanCode::End), Key::Extended(ScanCode::F1)};
  keys.insert(keys.end(), onName.begin(), onName.end());
  keys.push_back(kEsc);
  const ItemTable before = state.table;
  for (size_t i = 0; i < keys.size(); ++i) fake.AddKey(keys[i], static_cast<double>(i));
  DrawHeader(state);
  RunSetupEditor(state);

  EXPECT_EQ(fake.beeps.size(), refused.size() + onName.size());
  for (size_t i = 0; i < refused.size(); ++i) {
    EXPECT_TRUE(SameCells(AtKey(i), AtKey(i + 1))) << "hours key " << i;
  }
  const size_t first = refused.size() + 2;
  for (size_t i = first; i < first + onName.size(); ++i) {
    EXPECT_TRUE(SameCells(AtKey(i), AtKey(i + 1))) << "name key " << i;
  }
  EXPECT_EQ(state.table, before);
  EXPECT_EQ(state.record.cutOffTime, 27000);
}

TEST_F(SetupEditorTest, BackspaceOnEmptyNameBeepsButOnEmptyPriorityNot) {
  Run({kTab, kTab, kBackspace, kTab, kBackspace, kEsc});
  ASSERT_EQ(fake.beeps.size(), 1u);
  EXPECT_TRUE(SameCells(AtKey(2), AtKey(3)));
}

// --- the cut-off time ---

TEST(CutOffTexts, OpenAsTwoDigitsAndStoreByValue) {
  struct Case {
    float stored;
    std::string hours;
    std::string minutes;
  } cases[] = {
      {27000, "07", "30"}, {0, "00", "00"},          {89940, "24", "59"},
      {36300, "10", "05"}, {86399 - 59, "23", "59"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CutOffHoursText(c.stored), c.hours) << c.stored;
    EXPECT_EQ(CutOffMinutesText(c.stored), c.minutes) << c.stored;
    EXPECT_EQ(CutOffTimeOf(c.hours, c.minutes), c.stored) << c.stored;
  }
  EXPECT_EQ(CutOffTimeOf("7", "5"), 25500);
  EXPECT_EQ(CutOffTimeOf("", ""), 0);
  EXPECT_EQ(CutOffTimeOf("24", "59"), 89940);
  EXPECT_EQ(CutOffTimeOf("", "5"), 300);
}

TEST(CutOffTexts, OddStoredValuesShowAsTheyAre) {
  // Values the editor never stores, read from hand-edited files.
  EXPECT_EQ(CutOffHoursText(360000), "100");
  EXPECT_EQ(CutOffMinutesText(27030), "30.5");
  EXPECT_EQ(CutOffHoursText(-60), "-1");
  EXPECT_EQ(CutOffMinutesText(-60), "-1");
}

TEST(CutOffOnEsc, StoresWhatTheTextsSay) {
  struct Case {
    std::vector<Key> keys;
    float stored;
    const char* what;
  } cases[] = {
      {{}, 27000, "plain Esc keeps 07:30"},
      {{kDel, '2', '4', kTab, kDel, '5', '9'}, 89940, "24:59"},
      {{kDel, kTab, kDel}, 0, "both empty"},
      {{kDel, '2', kTab, kDel, '5'}, 7500, "single digits stay single"},
      {{kDel, '7', kTab, kDel, '5'}, 25500, "hours 7 with minutes 5"},
      {{kDel, '9', '9', kTab, kDel, '5'}, 32700, "a second digit after 9 is refused"},
      {{kBackspace, kTab, kBackspace}, 180, "0 and 3"},
  };
  for (const auto& c : cases) {
    EditorPlatform fake;
    fake.maxElapsed = 3600;
    ProgramState state{fake, fake.runFolder};
    state.record = RunRecord{"06-14-2024", 12219, 32400, 27000};
    fake.AddKeys(c.keys);
    fake.AddKey(kEsc);
    DrawHeader(state);
    RunSetupEditor(state);
    EXPECT_EQ(state.record, (RunRecord{"06-14-2024", 12219, 32400, c.stored})) << c.what;
    const std::string line1 = "\"06-14-2024\",12219,32400," + NumberText(c.stored) + "\r\n";
    EXPECT_EQ(fake.FileBytes(kDataFile1).substr(0, line1.size()), line1) << c.what;
  }
}

TEST_F(SetupEditorTest, OverlongHoursShowInTheirRoomShrinkAndStore) {
  // 100 hours fills the three cells up to "hrs."; Backspace shortens it with nothing left over.
  state.record.cutOffTime = 360000;
  Run({'1', kBackspace, kEsc});
  EXPECT_EQ(TextAt(AtKey(0), 3, 26, 29), "Cut Off Time 100hrs. 00 mins.");
  ExpectHighlight(AtKey(0), {3, 39, 3, 0}, "three-digit hours");
  EXPECT_TRUE(SameCells(AtKey(0), AtKey(1)));  // full: the digit is refused
  EXPECT_EQ(fake.beeps.size(), 1u);
  EXPECT_EQ(TextAt(AtKey(2), 3, 26, 29), "Cut Off Time 10 hrs. 00 mins.");
  ExpectFocus(AtKey(2), 1);
  EXPECT_EQ(state.record.cutOffTime, 36000);
}

// --- tidying and saving ---

TEST(TidyItemTable, KeepsCompleteItemsInOrderAtTheFront) {
  const Item a = MakeItem("A", "L", "N", "a.exe");
  const Item b = MakeItem("B", "M", "D", "b.exe");
  const Item c = MakeItem("C", "H", "R", "c.exe");
  const Item noCommand = MakeItem("X", "L", "N", "");
  const Item noStatus = MakeItem("Y", "L", "", "y.exe");
  const Item noPriority = MakeItem("Z", "", "N", "z.exe");
  const Item noName = MakeItem("", "L", "N", "w.exe");
  struct Case {
    std::vector<Item> slots;
    std::vector<Item> tidied;
    const char* what;
  } cases[] = {
      {{a, noCommand, noCommand, b}, {a, b}, "items 2 and 3 lack a command"},
      {{a, b, {}, {}, c}, {a, b, c}, "slots 1, 2 and 5 filled"},
      {{noStatus, a}, {a}, "status alone empty"},
      {{noName, noPriority, b}, {b}, "name or priority empty"},
      {{}, {}, "empty table"},
      {{a, b, c, a, b, c, a, b, c, a}, {a, b, c, a, b, c, a, b, c, a}, "full table"},
  };
  for (const auto& cs : cases) {
    ItemTable table;
    for (size_t i = 0; i < cs.slots.size(); ++i) table.items[i] = cs.slots[i];
    ItemTable expected;
    for (size_t i = 0; i < cs.tidied.size(); ++i) expected.items[i] = cs.tidied[i];
    TidyItemTable(table);
    EXPECT_EQ(table, expected) << cs.what;
  }
}

TEST_F(SetupEditorTest, EscTidiesAndWritesBothFilesThatLoadBack) {
  // Given an item whose status alone is empty, we should show it while editing, drop it on Esc
  // and write both files whole, byte for byte, in a form that loads back to the same table.
  state.record = RunRecord{"01-15-1995", 1111, 32700, 14400};
  state.table.items[0] = MakeItem("Backup", "L", "N", "xcopy c:\\ d:\\");
  state.table.items[1] = MakeItem("Mail", "M", "", "mail.exe");
  state.table.items[2] = MakeItem("Scan, quick", "H", "D", "scandisk /a");
  Run({kEsc});

  EXPECT_EQ(TextAt(AtKey(0), 7, 4, 4), "Mail");
  EXPECT_EQ(fake.FileBytes(kDataFile1),
            "\"01-15-1995\",1111,32700,14400\r\n\"Backup\",\"L\",\"N\"\r\n"
            "\"Scan, quick\",\"H\",\"D\"\r\n" +
                Repeat(kEmptySlot1, 8));
  EXPECT_EQ(fake.FileBytes(kDataFile2),
            "\"xcopy c:\\ d:\\\"\r\n\"scandisk /a\"\r\n" + Repeat(kEmptySlot2, 8));
  // The screen shows the tidied list without a highlight on the items.
  EXPECT_EQ(FirstDifference(fake.screen, ListPicture(state.record, state.table), 4, 24), "");

  ProgramState next{fake, fake.runFolder};
  LoadDataFiles(next);
  EXPECT_EQ(next.table, state.table);
  EXPECT_EQ(next.record, state.record);
  EXPECT_EQ(next.nameCount, 2);
  EXPECT_EQ(next.commandCount, 2);
}

TEST_F(SetupEditorTest, NothingIsWrittenBeforeEscHowLateItComes) {
  fake.PutFile(kDataFile1, "old 1");
  fake.PutFile(kDataFile2, "old 2");
  fake.AddKeys({kTab, kTab, 'A', kTab, 'l', kTab, 'n', kTab, 'a'});
  fake.AddKey(kEsc, 600);
  Run({});

  EXPECT_GE(fake.Elapsed(), 600);
  EXPECT_EQ(fake.keysReadAtWrite, (std::vector<size_t>{10, 10}));
  EXPECT_EQ(fake.FileBytes(kDataFile1), DataFile1Text(state.record, state.table));
  EXPECT_EQ(fake.FileBytes(kDataFile2), "\"a\"\r\n" + Repeat(kEmptySlot2, 9));
  EXPECT_EQ(state.table.items[0], MakeItem("A", "L", "N", "a"));
}

TEST(RemovalLines, NameEachItemTheTidyRemovesAndItsEmptyFields) {
  struct Case {
    Item item;
    const char* line;  // for slot 2; empty when nothing is removed
  } cases[] = {
      {MakeItem("Mail", "M", "", "mail.exe"), "lumvex: removed item 2 \"Mail\" (empty: status).\n"},
      {MakeItem("Half", "", "", ""),
       "lumvex: removed item 2 \"Half\" (empty: priority, status, command).\n"},
      {MakeItem("", "L", "N", "w.exe"),
       "lumvex: removed item 2 with command \"w.exe\" (empty: name).\n"},
      {MakeItem("", "L", "", ""), "lumvex: removed item 2 (empty: name, status, command).\n"},
      {MakeItem("Whole", "H", "D", "w.exe"), ""},
      {Item{}, ""},  // an empty slot holds no item
  };
  for (const Case& c : cases) {
    ItemTable table;
    table.items[0] = MakeItem("Kept", "L", "N", "k.exe");
    table.items[1] = c.item;
    EXPECT_EQ(RemovalLines(table), c.line) << c.line;
  }
}

TEST_F(SetupEditorTest, EscSaysWhichItemsItRemovedAfterTheEditor) {
  // Given a stored item without a status and a half-typed new one, Esc should remove both and
  // leave one line for each, in slot order, to be written once the screen is gone.
  state.table.items[0] = MakeItem("Mail", "M", "", "mail.exe");
  state.table.items[1] = MakeItem("Backup", "L", "N", "backup.bat");
  // To slot 3's name: the cut-off's two fields and slots 1 and 2's four each.
  std::vector<Key> keys(10, kTab);
  keys.insert(keys.end(), {'N', 'e', 'w', kTab, 'h', kEsc});
  Run(keys);
  EXPECT_EQ(state.closingLines,
            "lumvex: removed item 1 \"Mail\" (empty: status).\n"
            "lumvex: removed item 3 \"New\" (empty: status, command).\n");
  EXPECT_EQ(state.table.items[0], MakeItem("Backup", "L", "N", "backup.bat"));
}

TEST_F(SetupEditorTest, AStopSavesNothingAndSaysSo) {
  // Given edits and then a stop signal (Ctrl+C) before Esc, we should save nothing, leave the
  // table as loaded and say so where it stays readable; the stop goes on to end the program.
  fake.PutFile(kDataFile1, "old 1");
  state.table.items[0] = MakeItem("Mail", "M", "N", "mail.exe");
  const ItemTable loaded = state.table;
  fake.stopAfterKeys = 3;
  fake.AddKeys({kTab, kTab, kDel});
  fake.AddKey(kEsc, 5);
  DrawHeader(state);
  EXPECT_THROW(RunSetupEditor(state), StopRequest);
  EXPECT_EQ(fake.fatalReport, "lumvex: stopped; nothing was saved.\n");
  EXPECT_TRUE(fake.keysReadAtWrite.empty());
  EXPECT_EQ(fake.FileBytes(kDataFile1), "old 1");
  EXPECT_EQ(state.closingLines, "");
  EXPECT_EQ(fake.PendingKeys(), 1u) << "Esc was never read";
  EXPECT_NE(state.table, loaded) << "the edit was made before the stop";
}

TEST_F(SetupEditorTest, SleepsUntilTheNextKeyWithoutPolling) {
  // Given keys ten minutes apart, the editor should sleep until each in one go.
  fake.AddKey(kTab, 600);
  fake.AddKey(kEsc, 1200);
  const int before = fake.presents;
  Run({});
  EXPECT_EQ(fake.keyIdles, 2);
  EXPECT_LE(fake.presents - before, 12);
}

// --- no keyboard ---

TEST_F(SetupEditorTest, WithoutKeyboardThrowsBeforeDrawingOrWriting) {
  fake.SetKeyboardAvailable(false);
  fake.PutFile(kDataFile1, "old 1");
  DrawHeader(state);
  const TextScreen before = fake.screen;

  EXPECT_THROW(RunSetupEditor(state), NeedsTerminal);

  EXPECT_TRUE(SameCells(fake.screen, before));
  EXPECT_TRUE(fake.keysReadAtWrite.empty());
  EXPECT_EQ(fake.FileBytes(kDataFile1), "old 1");
  EXPECT_FALSE(fake.HasFile(kDataFile2));
}

TEST_F(SetupEditorTest, KeyboardLostWhileWaitingEndsWithoutSaving) {
  fake.keyboardLostAfter = 2;
  fake.PutFile(kDataFile1, "old 1");
  fake.AddKeys({kTab, 'A'});
  DrawHeader(state);

  EXPECT_THROW(RunSetupEditor(state), NeedsTerminal);
  EXPECT_TRUE(fake.keysReadAtWrite.empty());
  EXPECT_EQ(fake.FileBytes(kDataFile1), "old 1");
}

// --- the two entries through the start-up ---

const std::string kRecordLine = "\"06-14-2024\",12219,32400,27000\r\n";

TEST(SetupEditorEntry, SlashSOpensTheEditorAndEndsWithExiting) {
  for (const char* tail : {"/S", "/s"}) {
    EditorPlatform fake;
    fake.maxElapsed = 3600;
    fake.PutFile(kDataFile1, kRecordLine + "\"Backup\",\"L\",\"N\"\r\n" + Repeat(kEmptySlot1, 9));
    fake.PutFile(kDataFile2, "\"xcopy\"\r\n" + Repeat(kEmptySlot2, 9));
    fake.AddKeys({kTab, kTab, kDel, 'B', kEsc});

    EXPECT_EQ(RunProgram(fake, fake.runFolder, tail), 0) << tail;
    EXPECT_EQ(fake.waits, (std::vector<double>{1})) << tail;  // only the "Exiting..." second
    EXPECT_EQ(TextAt(fake.waitScreens[0], 25, 71, 10), "Exiting...");
    EXPECT_EQ(fake.FileBytes(kDataFile1),
              kRecordLine + "\"B\",\"L\",\"N\"\r\n" + Repeat(kEmptySlot1, 9));
    EXPECT_TRUE(fake.fatalReport.empty());
  }
}

TEST(SetupEditorEntry, OutOfStepFilesOpenTheEditorWhateverWasAsked) {
  // Given a name without its command and a start asking for the list, we should see the
  // out-of-step message for 3 seconds, then the editor; after Esc the next start is in step.
  EditorPlatform fake;
  fake.maxElapsed = 3600;
  fake.PutFile(kDataFile1, kRecordLine + "\"Backup\",\"L\",\"D\"\r\n\"Mail\",\"M\",\"N\"\r\n" +
                               Repeat(kEmptySlot1, 8));
  fake.PutFile(kDataFile2, "\"xcopy\"\r\n" + Repeat(kEmptySlot2, 9));
  fake.AddKey(kEsc);

  EXPECT_EQ(RunProgram(fake, fake.runFolder, "/L"), 0);

  ASSERT_EQ(fake.waits, (std::vector<double>{3, 1}));
  EXPECT_EQ(TextAt(fake.waitScreens[0], 24, 1, 51),
            "Data files out of sync or corrupt. Running setup...");
  ASSERT_EQ(fake.screensAtKey.size(), 1u);
  const TextScreen& editor = fake.screensAtKey[0];
  EXPECT_EQ(TextAt(editor, 3, 26, 29), "Cut Off Time 07 hrs. 30 mins.");
  ExpectFocus(editor, 1);
  EXPECT_EQ(TextAt(editor, 7, 4, 4), "Mail");
  // Rows 1, 2 and 25 keep the scrolled picture: the last-run line, a blank body row and a
  // blank light grey bottom row.
  EXPECT_EQ(TextAt(editor, 1, 26, 28), "Last Run: 06-14-2024 at 9:00");
  EXPECT_EQ(CellAt(editor, 1, 1).bg, 3);
  for (int row : {2, 25}) {
    EXPECT_EQ(RowText(editor, row), std::string(80, ' ')) << row;
    EXPECT_EQ(CellAt(editor, row, 80).bg, 7) << row;
  }

  EXPECT_EQ(fake.FileBytes(kDataFile1),
            kRecordLine + "\"Backup\",\"L\",\"D\"\r\n" + Repeat(kEmptySlot1, 9));
  EXPECT_EQ(fake.FileBytes(kDataFile2), "\"xcopy\"\r\n" + Repeat(kEmptySlot2, 9));

  // The next start asking for the list gets it: no message, no 3-second wait.
  fake.waits.clear();
  fake.AddKey(kEsc, fake.Elapsed());
  EXPECT_EQ(RunProgram(fake, fake.runFolder, "/L"), 0);
  EXPECT_EQ(fake.waits, (std::vector<double>{1}));
  ASSERT_EQ(fake.screensAtKey.size(), 2u);
  const TextScreen& list = fake.screensAtKey[1];
  EXPECT_EQ(TextAt(list, 3, 26, 30), "Cut Off Time 7  hrs. 30  mins.");
  EXPECT_EQ(CellAt(list, 3, 39).bg, 7);
}

}  // namespace
}  // namespace lumvex

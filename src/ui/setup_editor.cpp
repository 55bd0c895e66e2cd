// The setup editor's form over the item list: the focused field highlighted, keys moving the
// focus or editing the field, and the one way out, Esc, which tidies and saves.
#include "ui/setup_editor.h"

#include <cmath>
#include <utility>

#include "store/data_files.h"
#include "store/number_text.h"
#include "ui/field_entry.h"
#include "ui/list_screens.h"

namespace lumvex {
namespace {

// Shown as bright white through the palette entry the header sets.
constexpr int kHighlight = kMagenta;

constexpr int kCutOffRow = 3;
constexpr int kHoursColumn = 39;
constexpr int kMinutesColumn = 47;
// A time text is shown in the cells up to its label, the blank in front of the label included,
// so a text longer than two characters (only from a hand-edited data file) never covers the
// label and, once shortened, leaves nothing behind.
constexpr size_t kTimeRoom = 3;
constexpr size_t kTimeWidth = 2;

constexpr size_t kNameFieldWidth = 58;
constexpr int kCommandColumn = 3;
constexpr size_t kCommandWidth = 76;

// Column of an item field within its slot: name, priority, status, command.
enum class ItemColumn { kName = 1, kPriority, kStatus, kCommand };

int ItemOf(int field) {
  return (field + 1) / 4;
}
ItemColumn ColumnOf(int field) {
  return static_cast<ItemColumn>((field - 3) % 4 + 1);
}

FieldKind KindOf(int field) {
  if (field == 1) return FieldKind::Hours;
  if (field == 2) return FieldKind::Minutes;
  switch (ColumnOf(field)) {
    case ItemColumn::kName:
      return FieldKind::Name;
    case ItemColumn::kPriority:
      return FieldKind::Priority;
    case ItemColumn::kStatus:
      return FieldKind::Status;
    case ItemColumn::kCommand:
      break;
  }
  return FieldKind::Command;
}

std::string& TextOf(ProgramState& state, SetupForm& form, int field) {
  if (field == 1) return form.hoursText;
  if (field == 2) return form.minutesText;
  Item& item = state.table.items[static_cast<size_t>(ItemOf(field) - 1)];
  switch (ColumnOf(field)) {
    case ItemColumn::kName:
      return item.name;
    case ItemColumn::kPriority:
      return item.priority;
    case ItemColumn::kStatus:
      return item.status;
    case ItemColumn::kCommand:
      break;
  }
  return item.command;
}

std::string PaddedTo(std::string text, size_t width) {
  if (text.size() < width) text.append(width - text.size(), ' ');
  return text;
}

std::string TimeShown(const std::string& text, size_t width) {
  return PaddedTo(text.substr(0, kTimeRoom), width);
}

void WriteTimeTexts(TextScreen& s, const SetupForm& form) {
  WriteAt(s, kCutOffRow, kHoursColumn, TimeShown(form.hoursText, kTimeRoom));
  WriteAt(s, kCutOffRow, kMinutesColumn, TimeShown(form.minutesText, kTimeRoom));
}

void HighlightField(ProgramState& state, const SetupForm& form) {
  TextScreen& s = state.screen();
  const int field = form.fieldCursor;
  SetColours(s, kBlack, kHighlight);
  if (field == 1) {
    WriteAt(s, kCutOffRow, kHoursColumn, TimeShown(form.hoursText, kTimeWidth));
    return;
  }
  if (field == 2) {
    WriteAt(s, kCutOffRow, kMinutesColumn, TimeShown(form.minutesText, kTimeWidth));
    return;
  }
  const int k = ItemOf(field);
  const Item& item = state.table.items[static_cast<size_t>(k - 1)];
  const int row = ItemRow(k);
  switch (ColumnOf(field)) {
    case ItemColumn::kName:
      // A longer name shows as much as the list shows, and no more.
      WriteAt(s, row, kNameColumn, PaddedTo(NameOnList(item), kNameFieldWidth));
      break;
    // A longer letter field (only from a hand-edited file) shows as far as the list shows it.
    case ItemColumn::kPriority:
      WriteAt(s, row, kPriorityColumn, PaddedTo(PriorityOnList(item), 1));
      break;
    case ItemColumn::kStatus:
      WriteAt(s, row, kStatusColumn, PaddedTo(StatusOnList(item), 1));
      break;
    case ItemColumn::kCommand:
      // Left-aligned over the whole inner width of the divider row, and cut there so a longer
      // command never runs into the frame.
      SetColours(s, kBlue, kHighlight);
      WriteAt(s, row + 1, kCommandColumn,
              PaddedTo(item.command.substr(0, kCommandWidth), kCommandWidth));
      break;
  }
}

void WaitForKey(Platform& platform) {
  while (!platform.KeyWaiting()) {
    if (!platform.KeyboardAvailable()) throw NeedsTerminal{};
    platform.Idle(0.05);
  }
}

}  // namespace

std::string CutOffHoursText(float cutOffTime) {
  std::string text = NumberText(std::floor(cutOffTime / 3600.0f));
  if (text.size() < 2) text.insert(0, "0");
  return text;
}

std::string CutOffMinutesText(float cutOffTime) {
  // The remainder is taken toward zero and the minutes are not made whole, so an odd stored
  // value shows as it is.
  std::string text = NumberText(RemainderOfHour(cutOffTime) / 60.0f);
  if (text.size() < 2) text.insert(0, "0");
  return text;
}

float CutOffTimeOf(std::string_view hoursText, std::string_view minutesText) {
  return 3600.0f * ReadNumber(hoursText) + 60.0f * ReadNumber(minutesText);
}

void RedrawSetupScreen(ProgramState& state, const SetupForm& form) {
  TextScreen& s = state.screen();
  DrawItemList(state);
  // The list drawing leaves black on light grey; this also takes the highlight off a time
  // field that has lost the focus.
  WriteTimeTexts(s, form);
  HighlightField(state, form);
  SetColours(s, kBlack, kLightGrey);
}

void TidyItemTable(ItemTable& table) {
  ItemTable tidy;
  size_t next = 0;
  for (const Item& item : table.items) {
    const bool complete = !item.name.empty() && !item.priority.empty() && !item.status.empty() &&
                          !item.command.empty();
    if (complete) tidy.items[next++] = item;
  }
  table = std::move(tidy);
}

Ending RunSetupEditor(ProgramState& state) {
  Platform& platform = state.platform;
  // The focus is shown by colour alone: editing where it cannot be seen would be editing blind.
  if (!platform.KeyboardAvailable() || !platform.ShowsColours()) throw NeedsTerminal{};

  TextScreen& s = state.screen();
  SetupForm form;
  form.hoursText = CutOffHoursText(state.record.cutOffTime);
  form.minutesText = CutOffMinutesText(state.record.cutOffTime);

  DrawItemList(state);
  WriteAt(s, kCutOffRow, 26, "Cut Off Time ");
  WriteAt(s, kCutOffRow, 42, "hrs.");
  WriteAt(s, kCutOffRow, 50, "mins.");
  WriteTimeTexts(s, form);
  form.fieldCursor = 1;
  RedrawSetupScreen(state, form);

  // Keys that come in one burst (a paste) and are refused beep once, when the burst ends: a
  // beep takes 0.44 s, and a beep for each key would hold the editor for many seconds. A refused
  // key whose next key is already waiting owes its beep to the end of the burst.
  bool beepOwed = false;
  for (;;) {
    WaitForKey(platform);
    const EditKey key = EditKeyOf(platform.ReadKey());
    if (key == kKeyEsc) {
      if (beepOwed) platform.Beep();
      break;
    }
    switch (key) {
      case kKeyRefused:
        beepOwed = true;
        break;
      case kKeyTab:
      case kKeyEnter:
      case kKeyRight:
      case kKeyDown:
        ++form.fieldCursor;
        break;
      case kKeyPrevious:
      case kKeyUp:
      case kKeyLeft:
        --form.fieldCursor;
        break;
      default: {
        std::string& text = TextOf(state, form, form.fieldCursor);
        FieldVerdict verdict = ApplyFieldKey(KindOf(form.fieldCursor), text, key);
        if (verdict.accepted) {
          text = std::move(verdict.text);
        } else {
          beepOwed = true;
        }
        break;
      }
    }
    if (beepOwed && !platform.KeyWaiting()) {
      beepOwed = false;
      platform.Beep();
    }
    if (form.fieldCursor > kFieldCount) form.fieldCursor = 1;
    if (form.fieldCursor < 1) form.fieldCursor = kFieldCount;
    RedrawSetupScreen(state, form);
  }

  state.record.cutOffTime = CutOffTimeOf(form.hoursText, form.minutesText);
  TidyItemTable(state.table);
  DrawItemList(state);
  SaveDataFiles(state);
  return Ending::kExitSequence;
}

}  // namespace lumvex

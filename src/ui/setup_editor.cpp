// The setup editor's form over the item list: the focused field highlighted, keys moving the
// focus or editing the field, and the one way out, Esc, which tidies and saves.
#include "ui/setup_editor.h"

#include <string>
#include <utility>
#include <vector>

#include "store/data_files.h"
#include "store/number_text.h"
#include "ui/field_entry.h"
#include "ui/list_screens.h"
#include "ui/screen_layout.h"

namespace lumvex {
namespace {

// Shown as bright white through the palette entry the header sets.
constexpr int kHighlight = kMagenta;

FieldKind KindOf(int field) {
  return FormFieldAt(field).kind;
}

Item& ItemOf(ProgramState& state, const FormField& field) {
  return Slot(state, field.item);
}

// The item field of a form field after the two cut-off fields.
ItemField SlotFieldAt(int field) {
  return kItemFields[(field - 3) % kFieldsPerSlot].field;
}

std::string& TextOf(ProgramState& state, SetupForm& form, int field) {
  const FormField f = FormFieldAt(field);
  if (f.kind == FieldKind::Hours) return form.hoursText;
  if (f.kind == FieldKind::Minutes) return form.minutesText;
  return ItemOf(state, f).*InfoOf(SlotFieldAt(field)).text;
}

// A focused field other than a command is highlighted as wide as the longest text it takes.
size_t HighlightWidth(FieldKind kind) {
  return static_cast<size_t>(LongestText(kind));
}

std::string PaddedTo(std::string text, size_t width) {
  if (text.size() < width) text.append(width - text.size(), ' ');
  return text;
}

// A time text is shown in its room, so a text longer than two characters (only from a
// hand-edited data file) never covers the label and, once shortened, leaves nothing behind.
std::string TimeShown(const std::string& text, size_t width) {
  return PaddedTo(text.substr(0, kTimeRoom), width);
}

void WriteTimeTexts(TextScreen& s, const SetupForm& form) {
  WriteAt(s, kCutOffRow, kHoursColumn, TimeShown(form.hoursText, kTimeRoom));
  WriteAt(s, kCutOffRow, kMinutesColumn, TimeShown(form.minutesText, kTimeRoom));
}

void HighlightField(ProgramState& state, const SetupForm& form) {
  TextScreen& s = state.screen();
  const FormField field = FormFieldAt(form.fieldCursor);
  SetColours(s, kBlack, kHighlight);
  switch (field.kind) {
    case FieldKind::Hours:
      WriteAt(s, kCutOffRow, kHoursColumn, TimeShown(form.hoursText, HighlightWidth(field.kind)));
      break;
    case FieldKind::Minutes:
      WriteAt(s, kCutOffRow, kMinutesColumn,
              TimeShown(form.minutesText, HighlightWidth(field.kind)));
      break;
    case FieldKind::Name:
    case FieldKind::Priority:
    case FieldKind::Status: {
      // A longer field (a letter field only from a hand-edited file) shows as much as the list
      // shows, and no more.
      const ItemField shown = SlotFieldAt(form.fieldCursor);
      WriteAt(s, ItemRow(field.item), ColumnOnItemRow(shown),
              PaddedTo(TextOnItemRow(ItemOf(state, field), shown), HighlightWidth(field.kind)));
      break;
    }
    case FieldKind::Command:
      // Left-aligned over the whole inner width of the divider row, and cut there so a longer
      // command never runs into the frame.
      SetColours(s, kBlue, kHighlight);
      WriteAt(s, DividerRow(field.item), kCommandColumn,
              PaddedTo(ItemOf(state, field).command.substr(0, kCommandWidth), kCommandWidth));
      break;
  }
}

void WaitForKey(Platform& platform) {
  while (!platform.KeyWaiting()) {
    if (!platform.KeyboardAvailable()) throw NeedsTerminal{};
    platform.IdleUntilKey();
  }
}

// The keys up to Esc; every edit stays in memory until then.
void EditUntilEsc(ProgramState& state, SetupForm& form);

}  // namespace

FormField FormFieldAt(int field) {
  if (field == 1) return {FieldKind::Hours, 0};
  if (field == 2) return {FieldKind::Minutes, 0};
  const int index = field - 3;
  return {KindOf(kItemFields[index % kFieldsPerSlot].field), index / kFieldsPerSlot + 1};
}

std::string CutOffHoursText(float cutOffTime) {
  std::string text = NumberText(WholeHours(cutOffTime));
  if (text.size() < 2) text.insert(0, "0");
  return text;
}

std::string CutOffMinutesText(float cutOffTime) {
  // The remainder is taken toward zero and the minutes are not made whole, so an odd stored
  // value shows as it is.
  std::string text = NumberText(MinutesInHour(cutOffTime));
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

std::string RemovalLines(const ItemTable& table) {
  std::string lines;
  int slot = 0;
  for (const Item& item : table.items) {
    ++slot;
    std::vector<std::string> empty;
    for (const ItemFieldInfo& info : kItemFields) {
      if ((item.*info.text).empty()) empty.emplace_back(info.word);
    }
    // A slot with nothing in it holds no item; a complete one stays.
    if (empty.empty() || empty.size() == std::size(kItemFields)) continue;
    std::string line = "lumvex: removed item " + std::to_string(slot);
    if (!item.name.empty()) {
      line += " \"" + item.name + "\"";
    } else if (!item.command.empty()) {
      line += " with command \"" + item.command + "\"";
    }
    line += " (empty:";
    for (size_t i = 0; i < empty.size(); ++i) line += (i == 0 ? " " : ", ") + empty[i];
    lines += line + ").\n";
  }
  return lines;
}

void TidyItemTable(ItemTable& table) {
  ItemTable tidy;
  size_t next = 0;
  for (const Item& item : table.items) {
    if (ItemIsComplete(item)) tidy.items[next++] = item;
  }
  table = std::move(tidy);
}

namespace {

void EditUntilEsc(ProgramState& state, SetupForm& form) {
  // Keys that come in one burst (a paste) and are refused beep once, when the burst ends: a
  // beep takes 0.44 s, and a beep for each key would hold the editor for many seconds. A refused
  // key whose next key is already waiting owes its beep to the end of the burst.
  Platform& platform = state.platform;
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
}

}  // namespace

Ending RunSetupEditor(ProgramState& state) {
  Platform& platform = state.platform;
  // The focus is shown by colour alone: editing where it cannot be seen would be editing blind.
  if (!platform.KeyboardAvailable() || !platform.ShowsColours()) throw NeedsTerminal{};

  TextScreen& s = state.screen();
  SetupForm form;
  form.hoursText = CutOffHoursText(state.record.cutOffTime);
  form.minutesText = CutOffMinutesText(state.record.cutOffTime);

  DrawItemList(state);
  WriteAt(s, kCutOffRow, kCutOffLabelColumn, kCutOffLabel);
  WriteAt(s, kCutOffRow, kHoursLabelColumn, kHoursLabel);
  WriteAt(s, kCutOffRow, kMinutesLabelColumn, kMinutesLabel);
  WriteTimeTexts(s, form);
  form.fieldCursor = 1;
  RedrawSetupScreen(state, form);

  try {
    EditUntilEsc(state, form);
  } catch (const StopRequest&) {
    // Ctrl+C or another stop: the edits go with the process. Said where it stays readable.
    platform.ReportFatal("lumvex: stopped; nothing was saved.\n");
    throw;
  }

  state.record.cutOffTime = CutOffTimeOf(form.hoursText, form.minutesText);
  state.closingLines += RemovalLines(state.table);
  TidyItemTable(state.table);
  DrawItemList(state);
  SaveDataFiles(state);
  return Ending::kExitSequence;
}

}  // namespace lumvex

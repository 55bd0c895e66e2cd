// The setup editor: the cut-off time and the ten item slots as 42 fields, edited one key at a
// time; Esc stores, tidies, saves both data files and ends.
#pragma once

#include <string>
#include <string_view>

#include "store/ending.h"
#include "store/program_state.h"
#include "ui/field_entry.h"

namespace lumvex {

// Thrown when no key can ever arrive (no terminal), before anything is drawn or written, or
// when the keyboard goes away while the editor waits: it would otherwise wait for ever. The
// data files are untouched either way.
struct NeedsTerminal {};

// The two fields of the cut-off time, then those of each item slot.
inline constexpr int kFieldsPerSlot = kItemFieldCount;
inline constexpr int kFieldCount = 2 + kFieldsPerSlot * kSlotCount;

// What a field number stands for: field 1 is the cut-off's hours, field 2 its minutes, and then
// each item slot in turn has its fields in the item field table's order: name, priority, status
// and command. `item` is the slot's number, 1 to 10, and 0 for the two cut-off fields.
struct FormField {
  FieldKind kind;
  int item;
};
// `field` runs from 1 to kFieldCount.
FormField FormFieldAt(int field);

// What the editor keeps while it runs; the item table itself is edited in place.
struct SetupForm {
  int fieldCursor = 1;  // 1 the hours, 2 the minutes, 3 to 42 the item fields
  std::string hoursText;
  std::string minutesText;
};

// The cut-off time as the editor opens it ("07" and "30" for 27000), and back: an empty text
// counts as 0.
std::string CutOffHoursText(float cutOffTime);
std::string CutOffMinutesText(float cutOffTime);
float CutOffTimeOf(std::string_view hoursText, std::string_view minutesText);

// Repaints the list and the cut-off texts, then highlights the focused field.
void RedrawSetupScreen(ProgramState& state, const SetupForm& form);
// Empties every slot with an empty field and moves the complete items up, in their order.
void TidyItemTable(ItemTable& table);
// One line for each item that the tidy removes (an item with some field empty, not all),
// naming it by its slot and name (or command) and its empty fields; empty when it removes none.
std::string RemovalLines(const ItemTable& table);

// Runs until Esc, then stores the cut-off time, tidies, saves both data files and returns
// Ending::kExitSequence. Throws NeedsTerminal where no keyboard is available.
Ending RunSetupEditor(ProgramState& state);

}  // namespace lumvex

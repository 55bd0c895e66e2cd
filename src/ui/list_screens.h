// The title header with its last-run line, the boxed item list in its two forms (with and
// without commands) and the list mode. Each routine leaves known colours and cursor behind.
#pragma once

#include <string>

#include "store/ending.h"
#include "store/item_fields.h"
#include "store/program_state.h"
#include "ui/screen_layout.h"

namespace lumvex {

// The column where an item's row shows the field, or 0 for the command, which stands on the
// divider row below it instead.
int ColumnOnItemRow(ItemField field);
// A field of the item row as the list shows it: a name cut at 60; a priority or status (one
// letter, or longer only from a hand-edited data file) cut where the next column or the frame
// begins.
std::string TextOnItemRow(const Item& item, ItemField field);

// Whole hours and the minutes within the hour of a second of the day, as the last-run line and
// the cut-off line show them. The minutes are what is left after the whole hours, with the sign
// of the stored value and taken toward zero, so an odd hand-edited value shows as it is; the
// caller decides whether they are made whole.
float WholeHours(float seconds);
float MinutesInHour(float seconds);

// Clears to black on light grey, draws both bars and the last-run line; leaves black on light
// grey set and the cursor at row 25, column 1.
void DrawHeader(ProgramState& state);
// Heading, closed box and the item rows without commands; leaves black on light grey.
void DrawListFrame(ProgramState& state);
// Name, priority and status of all ten slots on their rows; erases nothing else.
void RefreshItemRows(ProgramState& state);
// Heading, box and every item with its command centred on the row below it.
void DrawItemList(ProgramState& state);
// The list mode: the list with the cut-off time, one key, then the common ending.
Ending ShowList(ProgramState& state);

}  // namespace lumvex

// The title header with its last-run line, the boxed item list in its two forms (with and
// without commands) and the list mode. Each routine leaves known colours and cursor behind.
#pragma once

#include "store/program_state.h"

namespace lumvex {

// Row of item slot i on every list drawing.
constexpr int ItemRow(int slot) {
  return 3 + 2 * slot;
}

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

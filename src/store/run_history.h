// The run history, "lumvex.log": one line per outcome, with the local date and time, so that
// what ran can be told afterwards. It is written alongside the data files; only lxcmd reads it
// back, for the line that ends a run in which an item was cancelled, refused or failed.
#pragma once

#include <string>
#include <string_view>

#include "platform/platform.h"
#include "store/history_file.h"
#include "store/program_state.h"

namespace lumvex {

inline constexpr std::string_view kRunDayOpened = "new run day opened";
inline constexpr std::string_view kStartRefused = kStartRefusedEvent;

// What became of an item.
// kRefused: not handed off, its command holding a line break.
enum class ItemOutcome { kCancelled, kSkipped, kHandedOff, kDone, kFailed, kRefused };

// The outcome's word in the history: "canceled", "skipped", "handed off", "done", "failed".
const char* OutcomeWord(ItemOutcome outcome);

// "YYYY-MM-DD HH:MM:SS EVENT".
std::string HistoryLine(const ClockReading& clock, std::string_view event);
// "item N "NAME": OUTCOME".
std::string ItemEvent(int itemNumber, const std::string& name, ItemOutcome outcome);

// StampAndSaveDataFile1, for a status change of the run pass; the first such save after a new
// run day was opened also enters the opening in the history, now that it is on the disk.
void SaveRunProgress(ProgramState& state);

// Appends an event at the time of the clock now.
void RecordEvent(ProgramState& state, std::string_view event);
void RecordItemOutcome(ProgramState& state, int n, ItemOutcome outcome);

}  // namespace lumvex

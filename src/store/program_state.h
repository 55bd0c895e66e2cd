// The process-wide state of one start: the start time, the run record, the item table and the
// load counts, and the platform they are shown on. Every operation takes it by reference.
#pragma once

#include <array>
#include <optional>
#include <string>

#include "platform/platform.h"
#include "store/run_folder.h"

namespace lumvex {

constexpr int kSlotCount = 10;

struct Item {
  std::string name;      // empty in an empty slot
  std::string priority;  // "L", "M" or "H"
  std::string status;    // "N" due, "R" handed off, "D" done
  std::string command;
  bool operator==(const Item&) const = default;
};

// What an item's letters mean to the run. The data file's letters stay text in the item, so
// whatever a hand-edited file holds there is shown and written back as it stands; the run reads
// and sets them only through these.
enum class ItemStatus {
  kDue,        // "N"
  kHandedOff,  // "R": handed to the command interpreter, not reported done
  kDone,       // "D": done for this run day
  kOther,      // any other text: not done, so it is offered like a due item
};
enum class ItemPriority {
  kLow,     // "L": a countdown that a key cancels
  kMedium,  // "M": a countdown that a key skips
  kHigh,    // "H", and any other text: runs after the notice
};

ItemStatus StatusOf(const Item& item);
void SetStatus(Item& item, ItemStatus status);  // kDue, kHandedOff or kDone
ItemPriority PriorityOf(const Item& item);

// Slots 1 to 10 are items[0] to items[9]; use Slot() to address them by item number.
struct ItemTable {
  std::array<Item, kSlotCount> items{};
  bool operator==(const ItemTable&) const = default;
};

struct RunRecord {
  std::string lastRunDate;  // MM-DD-YYYY
  float lastRunDay = 0;
  float lastRunTime = 0;
  float cutOffTime = 0;
  bool operator==(const RunRecord&) const = default;
};

struct ProgramState {
  ProgramState(Platform& p, RunFolder& f) : platform(p), folder(f) {}

  Platform& platform;
  RunFolder& folder;
  // Taken once, first thing, and fixed for the life of the process: the clock's reading, and
  // the day number and the second of the day it gives. Its date text is made by TodayDate
  // (store/calendar.h) only when a stamp needs it, so that a start that stamps nothing, such
  // as the quiet check at every shell start, never formats it.
  ClockReading startClock;
  float today = 0;
  float now = 0;

  RunRecord record;
  ItemTable table;
  int nameCount = 0;
  int commandCount = 0;
  // Each data file's bytes as this process last had them on disk (loaded, or saved by it): a
  // save replaces a file only while it still holds them. Unset until the file is loaded.
  std::optional<std::string> knownFile1;
  std::optional<std::string> knownFile2;
  // A run day opened in memory whose opening has not reached data file 1 (nor the history).
  bool runDayOpening = false;
  // Lines a person must still read once the full screen is gone (a refused parameter, the
  // out-of-step notice, what the setup editor removed): written to standard error after the
  // terminal is restored, as the start ends. Each ends with its line end.
  std::string closingLines;
  // The exit status of a start that ends without a fatal error (kExitBadRequest after a refused
  // parameter).
  int exitStatus = 0;

  TextScreen& screen() { return platform.screen; }
};

// The slot of item number n. A number outside 1 to 10 never addresses a slot: it is a fatal
// error instead.
Item& Slot(ProgramState& state, int n);
Item& Slot(ItemTable& table, int n);

}  // namespace lumvex

// Fuzzes the command line: the choice of mode, the item numbers read from it, and whole starts
// on the test double with pairs of data files in step and no keyboard.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "app/start_up.h"
#include "fuzz_check.h"
#include "fuzz_platform.h"
#include "run/hand_off.h"
#include "run/reentry.h"
#include "run/single_item.h"
#include "store/calendar.h"
#include "store/data_files.h"
#include "store/program_state.h"
#include "ui/setup_editor.h"

namespace {

using namespace lumvex;
using lumvex::fuzzing::DataPair;
using lumvex::fuzzing::MemoryPlatform;
using lumvex::fuzzing::TableOf;

// The double's clock at the start: 15 June 2024, 09:00.
constexpr float kNow = 9 * 3600;

// The pairs every command line is tried on, and whether 09:00 falls in their last run day.
struct StartingPoint {
  DataPair pair;
  bool sameRunDay;
};

std::vector<StartingPoint> StartingPoints() {
  const float today = DayNumber(6, 15, 2024);
  const RunRecord stampedToday{"06-15-2024", today, 8 * 3600, 4 * 3600};
  const RunRecord stampedYesterday{"06-14-2024", today - 1, 8 * 3600, 4 * 3600};
  return {
      // Open items left in the same run day: the pass offers the first one not done.
      {lumvex::fuzzing::StarterPair(), true},
      // Everything done in the same run day: nothing more to do.
      {{stampedToday, TableOf({{"One", "L", "D", "one"}, {"Two", "H", "D", "two"}})}, true},
      // A full table stamped yesterday: a new run day resets it, and all ten slots are filled.
      {{stampedYesterday, TableOf({{"1", "H", "D", "c1"},
                                   {"2", "L", "N", "c2"},
                                   {"3", "M", "R", "c3"},
                                   {"4", "H", "N", "c4"},
                                   {"5", "L", "D", "c5"},
                                   {"6", "M", "D", "c6"},
                                   {"7", "H", "R", "c7"},
                                   {"8", "L", "N", "c8"},
                                   {"9", "M", "D", "c9"},
                                   {"10", "H", "N", "c10"}})},
       false},
      // The smallest pair: an empty table.
      {{stampedYesterday, ItemTable{}}, false},
  };
}

// The pure readings take any bytes.
void CheckReadings(std::string_view tail) {
  const Mode mode = ChooseMode(tail);
  FUZZ_CHECK((mode == Mode::kReentry) == IsReentry(tail));
  if (mode == Mode::kHelp) FUZZ_CHECK(tail.find_first_of("hH?") != std::string_view::npos);
  const int n = SingleItemNumber(tail);
  FUZZ_CHECK(n >= 0 && n <= kSlotCount);
  const int r = ReentryItemNumber(tail);
  FUZZ_CHECK(r >= 0 && r <= kSlotCount);
}

// The command line as the program gets it: the input's NUL bytes separate the arguments.
std::string TailOf(std::string_view input) {
  std::vector<std::string> words{"lumvex"};
  size_t start = 0;
  while (start <= input.size()) {
    size_t end = input.find('\0', start);
    if (end == std::string_view::npos) end = input.size();
    words.emplace_back(input.substr(start, end - start));
    start = end + 1;
  }
  std::vector<const char*> argv;
  for (const std::string& word : words) argv.push_back(word.c_str());
  return CommandTailOf(static_cast<int>(argv.size()), argv.data());
}

// What one start should leave behind, worked out from the rules of the modes. With no keyboard
// no countdown is ever stopped, so a run pass hands off the first item it offers.
struct Outcome {
  RunRecord record;
  ItemTable table;
  bool saved = false;  // data file 1 rewritten
  int handedOff = 0;   // the item in the hand-off file, 0 for none
  size_t beeps = 0;
};

Item& SlotOf(Outcome& o, int n) {
  return o.table.items[static_cast<size_t>(n) - 1];
}

void Stamp(Outcome& o) {
  o.record.lastRunDate = "06-15-2024";
  o.record.lastRunDay = DayNumber(6, 15, 2024);
  o.record.lastRunTime = kNow;
}

void RunPass(Outcome& o, int first, int last) {
  for (int n = first; n <= last; ++n) {
    Item& item = SlotOf(o, n);
    if (item.name.empty()) return;
    if (item.status == "D") continue;
    item.status = "R";
    Stamp(o);
    o.saved = true;
    o.handedOff = n;
    return;
  }
}

void OpenRunDay(Outcome& o) {
  Stamp(o);
  for (Item& item : o.table.items) {
    if (item.name.empty()) {
      item.priority.clear();
      item.status.clear();
    } else {
      item.status = "N";
    }
  }
}

void NewRunDay(Outcome& o) {
  OpenRunDay(o);
  RunPass(o, 1, kSlotCount);
}

bool HasOpenItem(const ItemTable& table) {
  for (const Item& item : table.items) {
    if (!item.name.empty() && item.status != "D") return true;
  }
  return false;
}

Outcome Expected(const StartingPoint& start, const std::string& tail) {
  Outcome o{start.pair.record, start.pair.table};
  switch (ChooseMode(tail)) {
    case Mode::kReentry: {
      const int n = ReentryItemNumber(tail);
      if (n == 0) break;
      if (!start.sameRunDay) {
        // A re-entry in a new run day opens it first; item n keeps its own outcome.
        const std::string held = SlotOf(o, n).status;
        OpenRunDay(o);
        SlotOf(o, n).status = held;
      }
      if (tail.find("e+++") != std::string::npos) {
        o.beeps = 4;
      } else {
        SlotOf(o, n).status = "D";
        Stamp(o);
        o.saved = true;
      }
      RunPass(o, n + 1, kSlotCount);
      break;
    }
    case Mode::kForcedRun:
      NewRunDay(o);
      break;
    case Mode::kSingleItem: {
      const int n = SingleItemNumber(tail);
      if (n == 0) break;
      if (!start.sameRunDay) OpenRunDay(o);  // opens the new run day first
      SlotOf(o, n).status = "N";
      RunPass(o, n, n);
      break;
    }
    case Mode::kDailyStart:
      if (!start.sameRunDay) {
        NewRunDay(o);
      } else if (HasOpenItem(o.table)) {
        RunPass(o, 1, kSlotCount);
      }
      break;
    default:
      break;
  }
  return o;
}

void FuzzStart(const StartingPoint& start, const std::string& tail) {
  // Longest path: a 10-second countdown, four beeps, the 3-second notice and the ending.
  lumvex::fuzzing::FreshStart fresh(120);
  MemoryPlatform& platform = fresh.platform();
  // Polling loops take a coarser step of virtual time; whole seconds are still all seen.
  platform.clockStep = 0.05;
  platform.SetKeyboardAvailable(false);
  lumvex::fuzzing::PutDataFiles(platform, start.pair);
  const std::string file1 = platform.FileBytes(kDataFile1);
  const std::string file2 = platform.FileBytes(kDataFile2);

  const Mode mode = ChooseMode(tail);
  int status = -1;
  try {
    status = RunProgram(platform, platform.runFolder, tail);
  } catch (const NeedsTerminal&) {
    // The start-up may also let the editor's refusal through to its caller.
    status = 1;
    platform.fatalReport += "the setup editor needs a terminal";
  } catch (const std::runtime_error& error) {
    std::fprintf(stderr, "start did not end: %s\n", error.what());
    std::abort();
  }
  FUZZ_CHECK(platform.FileBytes(kDataFile2) == file2);
  if (mode == Mode::kSetup) {
    // Only the setup editor needs a keyboard, and it gives up before writing anything.
    FUZZ_CHECK(status != 0);
    FUZZ_CHECK(platform.fatalReport.find("pgm-ctr") == std::string::npos);
    FUZZ_CHECK(platform.FileBytes(kDataFile1) == file1 && platform.Contents().size() == 2);
    return;
  }
  // A tail that asks for nothing known, or names no item, is refused with status 2 and its
  // line on standard error, and changes nothing.
  const bool refusedNumber = (mode == Mode::kSingleItem && SingleItemNumber(tail) == 0) ||
                             (mode == Mode::kReentry && ReentryItemNumber(tail) == 0);
  if (mode == Mode::kUsageError || refusedNumber) {
    FUZZ_CHECK(status == kExitBadRequest);
    const std::string expected = refusedNumber ? "Bad Parameter: " + tail + "\n" : "lumvex: ";
    FUZZ_CHECK(platform.fatalReport.compare(0, expected.size(), expected) == 0);
    FUZZ_CHECK(platform.FileBytes(kDataFile1) == file1);
    return;
  }
  // The quiet check and the version change nothing and say nothing on standard error.
  if (mode == Mode::kDueCheck || mode == Mode::kVersion) {
    FUZZ_CHECK(platform.fatalReport.empty());
    FUZZ_CHECK(platform.FileBytes(kDataFile1) == file1 && platform.Contents().size() == 2);
    if (mode == Mode::kVersion) FUZZ_CHECK(status == 0);
    if (mode == Mode::kDueCheck) FUZZ_CHECK(status == 0 || status == 1 || status == 3);
    return;
  }
  // With both files in step and every file step succeeding, nothing can be fatal; a slot number
  // outside 1 to 10 would show up here as "pgm-ctr: 910".
  if (!platform.fatalReport.empty()) {
    std::fprintf(stderr, "fatal report for tail [%s]: %s\n", tail.c_str(),
                 platform.fatalReport.c_str());
    std::abort();
  }
  FUZZ_CHECK(status == 0);
  if (mode == Mode::kHelp) FUZZ_CHECK(platform.output == HelpText());

  const Outcome expected = Expected(start, tail);
  FUZZ_CHECK(platform.beeps.size() == expected.beeps);
  if (expected.saved) {
    FUZZ_CHECK(platform.FileBytes(kDataFile1) == DataFile1Text(expected.record, expected.table));
  } else {
    FUZZ_CHECK(platform.FileBytes(kDataFile1) == file1);
  }
  if (expected.handedOff == 0) {
    FUZZ_CHECK(!platform.HasFile(kHandOffFile));
  } else {
    const Item& item = expected.table.items[static_cast<size_t>(expected.handedOff - 1)];
    FUZZ_CHECK(platform.HasFile(kHandOffFile));
    FUZZ_CHECK(platform.FileBytes(kHandOffFile) ==
               HandOffFileText(item.command, expected.handedOff));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::vector<StartingPoint> starts = StartingPoints();
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  CheckReadings(input);
  const std::string tail = TailOf(input);
  CheckReadings(tail);
  for (const StartingPoint& start : starts) FuzzStart(start, tail);
  return 0;
}

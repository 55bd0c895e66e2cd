// The test double for the whole-start harnesses, with its files held in memory so that a
// million starts cost no disk flushes, and the pairs of data files they start from.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"
#include "store/calendar.h"
#include "store/data_files.h"
#include "store/program_state.h"
#include "support/fake_platform.h"

namespace lumvex::fuzzing {

// The test double, whose run folder is held in memory, so that a million starts cost no disk
// flushes.
class MemoryPlatform : public lumvex::testing::FakePlatform {
 public:
  // Puts the double back to a fresh start: the same date and time, no keys, an empty screen,
  // and `budget` seconds of virtual time to run in.
  void StartAfresh(double budget) {
    Release();
    SetClock(2024, 6, 15, 9 * 3600);
    clockStep = 0.001;
    presents = 0;
    screen = TextScreen{};
    maxElapsed = Elapsed() + budget;
  }

  // Gives back everything one input made the double hold. libFuzzer suspects a leak in any run
  // that frees less than it allocates, and checking for one costs more than the run itself.
  void Release() {
    SetKeyboardAvailable(true);
    while (PendingKeys() > 0 && !ReadKey().IsNone()) {
    }
    std::vector<double>().swap(beeps);
    std::vector<double>().swap(waits);
    std::vector<TextScreen>().swap(waitScreens);
    std::string().swap(output);
    std::string().swap(fatalReport);
    std::vector<std::string>().swap(history);
    disk.entries.clear();
    lock.takes = 0;
  }
};

// A pair of data files as memory holds them: the run record and the table.
struct DataPair {
  RunRecord record;
  ItemTable table;
};

inline ItemTable TableOf(std::initializer_list<Item> items) {
  ItemTable table;
  size_t slot = 0;
  for (const Item& item : items) table.items[slot++] = item;
  return table;
}

// A pair in step, as the last start of the same run day left it: 09:00 on the double's clock
// falls in the run day stamped at 08:00, with items done, due and handed off.
inline DataPair StarterPair() {
  return {RunRecord{"06-15-2024", DayNumber(6, 15, 2024), 8 * 3600, 4 * 3600},
          TableOf({
              {"Say good morning", "L", "D", "echo Good morning"},
              {"Show the date and time", "M", "N", "date"},
              {"Free space in this folder", "H", "R", "df -h ."},
              {"How long the machine has been up", "L", "N", "uptime"},
              {"Look for a file that is not there", "M", "D", "ls no-such-file"},
          })};
}

inline void PutDataFiles(MemoryPlatform& platform, const DataPair& pair) {
  platform.PutFile(kDataFile1, DataFile1Text(pair.record, pair.table));
  platform.PutFile(kDataFile2, DataFile2Text(pair.table));
}

// One process-wide double for all inputs.
inline MemoryPlatform& SharedPlatform() {
  static MemoryPlatform platform;
  return platform;
}

// One input's use of the shared double: a fresh start on entry, everything given back on exit.
class FreshStart {
 public:
  explicit FreshStart(double budget) : platform_(SharedPlatform()) {
    platform_.StartAfresh(budget);
  }
  ~FreshStart() { platform_.Release(); }
  FreshStart(const FreshStart&) = delete;
  FreshStart& operator=(const FreshStart&) = delete;

  MemoryPlatform& platform() { return platform_; }

 private:
  MemoryPlatform& platform_;
};

}  // namespace lumvex::fuzzing

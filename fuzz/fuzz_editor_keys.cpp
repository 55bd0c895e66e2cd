// Fuzzes the setup editor with a stream of key presses, then checks what it saved. Each input
// byte is one key; a byte 0 and the byte after it are one extended key (code 0 and scan code).
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "app/start_up.h"
#include "fuzz_check.h"
#include "fuzz_platform.h"
#include "store/data_files.h"
#include "store/program_state.h"
#include "ui/field_entry.h"

namespace {

using namespace lumvex;
using lumvex::fuzzing::MemoryPlatform;

constexpr size_t kLongestKeyStream = 128;

void ScheduleKeys(MemoryPlatform& platform, std::string_view input) {
  const double now = platform.Elapsed();
  for (size_t i = 0; i < input.size(); ++i) {
    if (input[i] != '\0') {
      platform.AddKey(input[i], now);
    } else if (i + 1 < input.size()) {
      platform.AddKey(Key::Extended(ScanCode{static_cast<uint8_t>(input[i + 1])}), now);
      ++i;
    }
  }
  // Editing always ends, here or at an Esc earlier in the stream.
  platform.AddKey('\x1b', now);
}

bool AllTypable(const std::string& text) {
  return text.find_first_not_of(TextCharacterSet) == std::string::npos;
}

// The saved pair loads in step, holds only complete items in front and empty slots behind,
// and is exactly what saving the loaded table would write.
void CheckSavedFiles(MemoryPlatform& platform) {
  ProgramState saved(platform, platform.runFolder);
  LoadDataFiles(saved);
  FUZZ_CHECK(saved.nameCount == saved.commandCount);
  for (int i = 0; i < kSlotCount; ++i) {
    const Item& item = saved.table.items[static_cast<size_t>(i)];
    if (i < saved.nameCount) {
      FUZZ_CHECK(!item.name.empty() && !item.command.empty());
      FUZZ_CHECK(item.priority == "L" || item.priority == "M" || item.priority == "H");
      FUZZ_CHECK(item.status == "N" || item.status == "R" || item.status == "D");
      FUZZ_CHECK(item.name.size() <= 58 && AllTypable(item.name));
      FUZZ_CHECK(item.command.size() <= 76 && AllTypable(item.command));
    } else {
      FUZZ_CHECK(item == Item{});
    }
  }
  FUZZ_CHECK(platform.FileBytes(kDataFile1) == DataFile1Text(saved.record, saved.table));
  FUZZ_CHECK(platform.FileBytes(kDataFile2) == DataFile2Text(saved.table));

  // The editor sets the cut-off time and nothing else of the run record.
  const RunRecord starter = lumvex::fuzzing::StarterPair().record;
  FUZZ_CHECK(saved.record.lastRunDate == starter.lastRunDate);
  FUZZ_CHECK(saved.record.lastRunDay == starter.lastRunDay);
  FUZZ_CHECK(saved.record.lastRunTime == starter.lastRunTime);
  const float cutOff = saved.record.cutOffTime;
  FUZZ_CHECK(cutOff >= 0 && cutOff <= 24 * 3600 + 59 * 60);
  FUZZ_CHECK(std::fmod(cutOff, 60.0f) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Every key redraws the whole list; a few hundred keys reach every field several times over,
  // and longer streams only slow the search down.
  if (size > kLongestKeyStream) return -1;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  // Every refused key beeps for 0.44 s; the longest inputs stay well inside this.
  lumvex::fuzzing::FreshStart start(1e5);
  MemoryPlatform& platform = start.platform();
  lumvex::fuzzing::PutDataFiles(platform, lumvex::fuzzing::StarterPair());
  ScheduleKeys(platform, input);

  int status = -1;
  try {
    status = RunProgram(platform, platform.runFolder, "/S");
  } catch (const std::runtime_error& error) {
    std::fprintf(stderr, "editor did not end: %s\n", error.what());
    std::abort();
  }
  // Standard error gets only the lines that name what Esc removed for an empty field.
  for (size_t at = 0; at < platform.fatalReport.size();) {
    const size_t end = platform.fatalReport.find('\n', at);
    const std::string line = platform.fatalReport.substr(at, end - at);
    if (end == std::string::npos || line.rfind("lumvex: removed item ", 0) != 0) {
      std::fprintf(stderr, "fatal report: %s\n", platform.fatalReport.c_str());
      std::abort();
    }
    at = end + 1;
  }
  FUZZ_CHECK(status == 0);
  CheckSavedFiles(platform);
  return 0;
}

// Fuzzes the loader of the two data files, their save and reload, LF against CR LF line ends,
// the field reader on raw bytes and the number text both ways. The input is data file 1, a byte
// 0xFF, then data file 2.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "fuzz_platform.h"
#include "store/data_files.h"
#include "store/fatal_error.h"
#include "store/field_reader.h"
#include "store/number_text.h"
#include "store/program_state.h"

namespace {

using namespace lumvex;
using lumvex::fuzzing::MemoryPlatform;

constexpr char kEndOfFileMark = 26;

// Data file 1 up to the first 0xFF and data file 2 behind it; without one, the two halves.
void SplitInput(std::string_view input, std::string& file1, std::string& file2) {
  const size_t mark = input.find('\xFF');
  if (mark != std::string_view::npos) {
    file1 = input.substr(0, mark);
    file2 = input.substr(mark + 1);
  } else {
    file1 = input.substr(0, input.size() / 2);
    file2 = input.substr(input.size() / 2);
  }
}

// What a load that succeeded must have left: counts in range, filled slots in front, the stop
// slot as read, and every slot behind the stop as it started (empty).
void CheckLoaded(const ProgramState& state) {
  FUZZ_CHECK(state.nameCount >= 0 && state.nameCount <= kSlotCount);
  FUZZ_CHECK(state.commandCount >= 0 && state.commandCount <= kSlotCount);
  FUZZ_CHECK(!std::isnan(state.record.lastRunDay));
  FUZZ_CHECK(!std::isnan(state.record.lastRunTime));
  FUZZ_CHECK(!std::isnan(state.record.cutOffTime));
  for (int i = 0; i < kSlotCount; ++i) {
    const Item& item = state.table.items[static_cast<size_t>(i)];
    if (i < state.nameCount) FUZZ_CHECK(!item.name.empty());
    if (i == state.nameCount) FUZZ_CHECK(item.name.empty());
    if (i > state.nameCount) {
      FUZZ_CHECK(item.name.empty() && item.priority.empty() && item.status.empty());
    }
    if (i < state.commandCount) FUZZ_CHECK(!item.command.empty());
    if (i >= state.commandCount) FUZZ_CHECK(item.command.empty());
  }
}

// Any table the loader gives, a save writes so that it loads back unchanged (hand-edited texts
// with double quotes too), and saving that again gives the same bytes.
void CheckSaveAndReload(MemoryPlatform& platform, ProgramState& loaded) {
  SaveDataFiles(loaded);
  const std::string saved1 = platform.FileBytes(kDataFile1);
  const std::string saved2 = platform.FileBytes(kDataFile2);

  ProgramState again(platform, platform.runFolder);
  LoadDataFiles(again);
  FUZZ_CHECK(again.nameCount == loaded.nameCount);
  FUZZ_CHECK(again.commandCount == loaded.commandCount);
  FUZZ_CHECK(again.record.lastRunDate == loaded.record.lastRunDate);
  FUZZ_CHECK(again.record.lastRunDay == loaded.record.lastRunDay);
  FUZZ_CHECK(again.record.lastRunTime == loaded.record.lastRunTime);
  FUZZ_CHECK(again.record.cutOffTime == loaded.record.cutOffTime);
  FUZZ_CHECK(again.table == loaded.table);

  SaveDataFiles(again);
  FUZZ_CHECK(platform.FileBytes(kDataFile1) == saved1);
  FUZZ_CHECK(platform.FileBytes(kDataFile2) == saved2);
}

struct LoadOutcome {
  bool failed = false;
  FileError code = FileError::kOk;
  FailStep location{};
  RunRecord record;
  ItemTable table;
  int nameCount = 0;
  int commandCount = 0;
};

LoadOutcome LoadFrom(const std::string& file1, const std::string& file2) {
  lumvex::fuzzing::FreshStart start(60);
  MemoryPlatform& platform = start.platform();
  platform.PutFile(kDataFile1, file1);
  platform.PutFile(kDataFile2, file2);
  ProgramState state(platform, platform.runFolder);
  LoadOutcome out;
  try {
    LoadDataFiles(state);
  } catch (const FatalError& error) {
    out.failed = true;
    out.code = error.code;
    out.location = error.location;
    return out;
  }
  out.record = state.record;
  out.table = state.table;
  out.nameCount = state.nameCount;
  out.commandCount = state.commandCount;
  return out;
}

std::string WithoutCr(std::string_view text) {
  std::string out;
  for (const char c : text) {
    if (c != '\r') out.push_back(c);
  }
  return out;
}

std::string WithCrLf(std::string_view lfOnly) {
  std::string out;
  for (const char c : lfOnly) {
    if (c == '\n') out.push_back('\r');
    out.push_back(c);
  }
  return out;
}

// The same pair with LF line ends and with CR LF line ends loads as the same table, fails the
// same way, or differs only by the CRs inside quoted texts (which keep their bytes).
void FuzzLineEnds(std::string_view input) {
  std::string file1, file2;
  SplitInput(input, file1, file2);
  file1 = WithoutCr(file1);
  file2 = WithoutCr(file2);
  const LoadOutcome lf = LoadFrom(file1, file2);
  LoadOutcome crlf = LoadFrom(WithCrLf(file1), WithCrLf(file2));
  FUZZ_CHECK(lf.failed == crlf.failed);
  FUZZ_CHECK(lf.code == crlf.code && lf.location == crlf.location);
  if (lf.failed) return;
  FUZZ_CHECK(lf.nameCount == crlf.nameCount && lf.commandCount == crlf.commandCount);
  crlf.record.lastRunDate = WithoutCr(crlf.record.lastRunDate);
  for (Item& item : crlf.table.items) {
    for (std::string* text : {&item.name, &item.priority, &item.status, &item.command}) {
      *text = WithoutCr(*text);
    }
  }
  FUZZ_CHECK(lf.record.lastRunDate == crlf.record.lastRunDate);
  FUZZ_CHECK(lf.record.lastRunDay == crlf.record.lastRunDay);
  FUZZ_CHECK(lf.record.lastRunTime == crlf.record.lastRunTime);
  FUZZ_CHECK(lf.record.cutOffTime == crlf.record.cutOffTime);
  FUZZ_CHECK(lf.table == crlf.table);
}

void FuzzLoad(std::string_view input) {
  lumvex::fuzzing::FreshStart start(60);
  MemoryPlatform& platform = start.platform();
  std::string file1;
  std::string file2;
  SplitInput(input, file1, file2);
  platform.PutFile(kDataFile1, file1);
  platform.PutFile(kDataFile2, file2);

  ProgramState state(platform, platform.runFolder);
  try {
    LoadDataFiles(state);
  } catch (const FatalError& error) {
    // Both files exist, so the only way to fail is running out of fields.
    FUZZ_CHECK(error.code == kInputPastEnd);
    FUZZ_CHECK(error.location == kStepReadDataFile1 || error.location == kStepReadDataFile2);
    return;
  }
  CheckLoaded(state);
  CheckSaveAndReload(platform, state);
}

// Reads the bytes as one stream of fields, the bytes themselves choosing text or number: every
// read that succeeds moves on, and one that fails leaves the reader and the value as they were.
void FuzzFieldReader(std::string_view input) {
  FieldReader reader{input, 0};
  size_t choice = 0;
  while (true) {
    const size_t before = reader.pos;
    const bool asText = ((input[choice++ % input.size()] & 1) == 0);
    bool ok = false;
    if (asText) {
      std::string text = "untouched";
      ok = ReadTextField(reader, text);
      if (!ok) FUZZ_CHECK(text == "untouched");
    } else {
      float number = 12.5f;
      ok = ReadNumberField(reader, number);
      if (!ok) {
        FUZZ_CHECK(number == 12.5f);
      } else {
        FUZZ_CHECK(!std::isnan(number));
      }
    }
    FUZZ_CHECK(reader.pos <= input.size());
    if (!ok) {
      // Only blanks may be passed over on the way to finding nothing (or an end-of-file mark).
      for (size_t i = before; i < reader.pos; ++i) FUZZ_CHECK(input[i] == ' ');
      FUZZ_CHECK(reader.pos == input.size() || input[reader.pos] == kEndOfFileMark);
      break;
    }
    FUZZ_CHECK(reader.pos > before);
  }
}

void FuzzScanNumber(std::string_view input) {
  double value = -1;
  const size_t length = ScanNumber(input, value);
  FUZZ_CHECK(length <= input.size());
  FUZZ_CHECK(!std::isnan(value));
  if (length == 0) FUZZ_CHECK(value == 0);
  // The number stands on its own: the bytes behind it change nothing.
  double alone = -1;
  FUZZ_CHECK(ScanNumber(input.substr(0, length), alone) == length);
  FUZZ_CHECK(alone == value || (std::isnan(alone) && std::isnan(value)));
  const float read = ReadNumber(input);
  FUZZ_CHECK(std::isfinite(read));
}

// A finite value written as text reads back as the same value, in the program's own form.
void CheckNumberText(float value) {
  if (!std::isfinite(value)) return;
  const std::string text = NumberText(value);
  FUZZ_CHECK(!text.empty());
  double scanned = 0;
  FUZZ_CHECK(ScanNumber(text, scanned) == text.size());
  FUZZ_CHECK(ReadNumber(text) == value);
  FUZZ_CHECK(text.find('+') == std::string::npos || text.find("E+") != std::string::npos);
  FUZZ_CHECK(text == "0" || (text.rfind("0", 0) != 0 && text.rfind("-0", 0) != 0));
  if (std::floor(value) == value && std::fabs(value) < 1e15f) {
    FUZZ_CHECK(text.find('.') == std::string::npos && text.find('E') == std::string::npos);
  }
}

void FuzzNumberText(std::string_view input) {
  for (size_t i = 0; i + sizeof(float) <= input.size() && i < 64; i += sizeof(float)) {
    float value;
    std::memcpy(&value, input.data() + i, sizeof value);
    CheckNumberText(value);
  }
  CheckNumberText(ReadNumber(input));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  FuzzLoad(input);
  FuzzLineEnds(input);
  if (!input.empty()) FuzzFieldReader(input);
  FuzzScanNumber(input);
  FuzzNumberText(input);
  return 0;
}

// A failed step that the program does not recover from: it unwinds to the top, where the
// report "Error N at pgm-ctr: L" is shown and the process ends with a non-zero status.
#pragma once

#include "platform/file_steps.h"

namespace lumvex {

// Where a fatal error happened: the number after "pgm-ctr:" in the report.
enum FailStep : int {
  kStepOpenDataFile1 = 110,
  kStepReadDataFile1 = 120,
  kStepOpenDataFile2 = 210,
  kStepReadDataFile2 = 220,
  kStepSaveDataFile1 = 310,
  kStepCheckDataFile1 = 315,  // before a save: the file still holds what this process knew
  kStepSaveDataFile2 = 320,
  kStepCheckDataFile2 = 325,
  kStepWriteHandOffFile = 410,
  kStepSlotOutOfRange = 910,
};

// The store's own error numbers, which no file step gives, numbered as the report numbers them:
// a data file that ends before the loader has all its fields, and an item number that names no
// slot.
inline constexpr FileError kInputPastEnd{62};
inline constexpr FileError kSlotOutOfRange{9};

struct FatalError {
  FileError code = FileError::kOk;  // the error number
  FailStep location{};
  // The plain reason, where the error number and the file step do not tell it.
  const char* reason = nullptr;
};

}  // namespace lumvex

// The two data files: "lumvex.d1" (run record, names, priorities, statuses) and "lumvex.d2"
// (commands), their exact text, the loader, the savers and the check that they are in step.
#pragma once

#include <string>
#include <string_view>

#include "store/program_state.h"
#include "store/run_folder.h"

namespace lumvex {

// A save finds a data file no longer holding what this process loaded or last saved there.
inline constexpr FileError kDataFileChanged = FileError::kPathFileAccessError;
// The pair is in the middle of a save that was cut off and could not be finished or undone.
inline constexpr FileError kSaveUnfinished = FileError::kPathFileAccessError;
inline constexpr const char* kUnfinishedSave =
    "lumvex.d1 and lumvex.d2 are in the middle of a save that was cut off and can be neither "
    "finished nor undone, so nothing is run from them";

// One text field as the files write it: between double quotes, nothing escaped. A text holding
// a double quote (only hand-edited files give one) is written so that it reads back the same.
std::string TextField(std::string_view text);
std::string DataFile1Text(const RunRecord& record, const ItemTable& table);
std::string DataFile2Text(const ItemTable& table);

// Fills the run record and the table and sets the load counts; a missing file or one that runs
// out of fields is fatal (53, 62), and so is a pair whose cut-off save is still unfinished (75
// at 110).
void LoadDataFiles(ProgramState& state);
// The name of item n (1 to 10) in the bytes of data file 1, read by the loader's fields; empty
// where the file ends before it. For a program that needs the name alone (lxcmd's history line).
std::string ItemNameInDataFile1(std::string_view bytes, int n);
// Rewrites both files from memory, without a new stamp. Fatal (75 at 315 or 325), with nothing
// written, when either file no longer holds what this process loaded or last saved there.
void SaveDataFiles(ProgramState& state);
// Stamps the run record with the start of this process and rewrites data file 1; refused in the
// same way (75 at 315) when the file changed on disk since this process had it.
void StampAndSaveDataFile1(ProgramState& state);
// True when the load counts agree: every name loaded has its command, and no command is left
// over.
bool DataFilesInStep(const ProgramState& state);

}  // namespace lumvex

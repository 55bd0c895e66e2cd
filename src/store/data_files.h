// The two data files: "lumvex.d1" (run record, names, priorities, statuses) and "lumvex.d2"
// (commands), their exact text, the loader, the savers and the check that they are in step.
#pragma once

#include <string>

#include "store/program_state.h"

namespace lumvex {

inline constexpr const char* kDataFile1 = "lumvex.d1";
inline constexpr const char* kDataFile2 = "lumvex.d2";

std::string DataFile1Text(const RunRecord& record, const ItemTable& table);
std::string DataFile2Text(const ItemTable& table);

// Fills the run record and the table and sets the load counts; a missing file or one that runs
// out of fields is fatal (53, 62).
void LoadDataFiles(ProgramState& state);
// Rewrites both files from memory, without a new stamp.
void SaveDataFiles(ProgramState& state);
// Stamps the run record with the start of this process and rewrites data file 1.
void StampAndSaveDataFile1(ProgramState& state);
// True when the load counts agree. Otherwise shows the out-of-step message where the header
// left the cursor, waits 3 seconds and returns false: the caller then opens the setup editor.
bool CheckDataFilesInSync(ProgramState& state);

}  // namespace lumvex

// What a chain did to its items, read back from the history lines it appended, so that a chain
// in which an item was cancelled, refused or failed says so on the normal screen once it ends.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "lxcmd/interpreter.h"
#include "platform/file_lookup.h"

namespace lxcmd {

// Where the run history stood when the chain began: which file it was and how long, so that
// what the chain appended can be read even after the history was moved aside meanwhile.
struct HistoryMark {
  std::string folder;
  bool existed = false;
  lumvex::RegularFileFacts facts;
};

HistoryMark MarkHistory(const std::string& folder);

enum class ItemEnd { kCancelled, kRefused, kFailed };

struct ItemOutcomeLine {
  int item = 0;
  std::string name;  // as the history has it
  ItemEnd end = ItemEnd::kFailed;
};

// The item lines among `lines` (whole history lines, each ended by a line feed) that tell of a
// cancel, a refusal or a failure, in their order; every other line is passed over.
std::vector<ItemOutcomeLine> ParseItemOutcomes(std::string_view lines);

// The item lines that the history gained since `mark`, as ParseItemOutcomes reads them.
std::vector<ItemOutcomeLine> ReadChainOutcomes(const HistoryMark& mark);

// True when the last of these lines for item `item` tells of a failure or a refusal.
bool ItemFailedInChain(const std::vector<ItemOutcomeLine>& outcomes, int item);

// The one line for the end of the chain, with its line end, or "" when nothing was cancelled,
// refused or failed: each such item and what became of it, and the history's full path.
std::string ChainSummaryLine(const std::vector<ItemOutcomeLine>& outcomes,
                             const std::string& historyPath);

// RunBatch, and after a chain that came to its end (Ctrl+C ends it without a word) the line
// of ChainSummaryLine on the session's error stream.
BatchResult RunBatchAndSummarise(BatchSession& session, const std::string& name,
                                 const std::vector<std::string>& args);

}  // namespace lxcmd

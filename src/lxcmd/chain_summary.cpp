// Reads back the history lines a chain appended and says in one line what was cancelled,
// refused or failed, and where the history is.
#include "lxcmd/chain_summary.h"

#include <cctype>
#include <cstdio>

#include "store/history_file.h"
#include "store/run_history.h"

namespace lxcmd {
namespace {

// The outcome a refused item is entered with; a reason may follow it.
constexpr std::string_view kRefusedWord = "refused";

// A chain of ten items appends a few dozen lines; more than a rotated history's worth is not
// read.
constexpr std::uint64_t kMostRead = lumvex::kHistoryRotateBytes;

std::string PathIn(const std::string& folder, const char* name) {
  return folder + "/" + name;
}

// One history line's item outcome, when it is a cancel, a refusal or a failure.
bool ParseLine(std::string_view line, ItemOutcomeLine& out) {
  // "YYYY-MM-DD HH:MM:SS item N "NAME": OUTCOME"
  constexpr size_t kStamp = 20;
  constexpr std::string_view kItem = "item ";
  if (line.size() <= kStamp || line.substr(kStamp, kItem.size()) != kItem) return false;
  size_t at = kStamp + kItem.size();
  int item = 0;
  const size_t digits = at;
  while (at < line.size() && line[at] >= '0' && line[at] <= '9' && at - digits < 3) {
    item = item * 10 + (line[at] - '0');
    ++at;
  }
  if (at == digits || line.substr(at, 2) != " \"") return false;
  const size_t nameStart = at + 2;
  struct Ending {
    std::string_view word;
    ItemEnd end;
    bool reasonMayFollow;
  };
  const Ending endings[] = {
      {lumvex::OutcomeWord(lumvex::ItemOutcome::kCancelled), ItemEnd::kCancelled, false},
      {lumvex::OutcomeWord(lumvex::ItemOutcome::kFailed), ItemEnd::kFailed, false},
      {kRefusedWord, ItemEnd::kRefused, true},
  };
  for (const Ending& e : endings) {
    const std::string tail = "\": " + std::string(e.word);
    size_t found = std::string_view::npos;
    if (line.size() >= nameStart + tail.size() && line.substr(line.size() - tail.size()) == tail) {
      found = line.size() - tail.size();
    } else if (e.reasonMayFollow) {
      // The word, then its reason after a blank or a punctuation mark (": ", " (", ", ").
      const size_t with = line.rfind(tail);
      const size_t after = with + tail.size();
      if (with != std::string_view::npos && with >= nameStart && after < line.size() &&
          std::isalnum(static_cast<unsigned char>(line[after])) == 0) {
        found = with;
      }
    }
    if (found == std::string_view::npos) continue;
    out.item = item;
    out.name = std::string(line.substr(nameStart, found - nameStart));
    out.end = e.end;
    return true;
  }
  return false;
}

const char* EndWord(ItemEnd end) {
  switch (end) {
    case ItemEnd::kCancelled:
      return "was canceled";
    case ItemEnd::kRefused:
      return "was refused";
    case ItemEnd::kFailed:
      return "failed";
  }
  return "";
}

}  // namespace

HistoryMark MarkHistory(const std::string& folder) {
  HistoryMark mark;
  mark.folder = folder;
  if (const auto facts = lumvex::RegularFileAt(PathIn(folder, lumvex::kHistoryFile))) {
    mark.existed = true;
    mark.facts = *facts;
  }
  return mark;
}

std::vector<ItemOutcomeLine> ParseItemOutcomes(std::string_view lines) {
  std::vector<ItemOutcomeLine> outcomes;
  while (!lines.empty()) {
    const size_t end = lines.find('\n');
    // A line still being written has no end yet: it is not read.
    if (end == std::string_view::npos) break;
    ItemOutcomeLine outcome;
    if (ParseLine(lines.substr(0, end), outcome)) outcomes.push_back(std::move(outcome));
    lines.remove_prefix(end + 1);
  }
  return outcomes;
}

std::vector<ItemOutcomeLine> ReadChainOutcomes(const HistoryMark& mark) {
  const auto grown = [&](const lumvex::RegularFileFacts& facts) {
    return mark.existed && facts.SameFileAs(mark.facts) && facts.size >= mark.facts.size;
  };
  std::string now;
  const auto current = lumvex::ReadRegularFileTail(
      PathIn(mark.folder, lumvex::kHistoryFile),
      [&](const lumvex::RegularFileFacts& facts) { return grown(facts) ? mark.facts.size : 0; },
      kMostRead, now);
  std::string appended;
  if (!(current && grown(*current)) && mark.existed) {
    // Moved aside during the chain: its end is in the old history, the rest in the new one.
    std::string old;
    const auto moved = lumvex::ReadRegularFileTail(
        PathIn(mark.folder, lumvex::kOldHistoryFile),
        [&](const lumvex::RegularFileFacts&) { return mark.facts.size; }, kMostRead, old);
    if (moved && moved->SameFileAs(mark.facts)) appended = std::move(old);
  }
  appended += now;
  return ParseItemOutcomes(appended);
}

bool ItemFailedInChain(const std::vector<ItemOutcomeLine>& outcomes, int item) {
  for (auto it = outcomes.rbegin(); it != outcomes.rend(); ++it) {
    if (it->item == item) return it->end != ItemEnd::kCancelled;
  }
  return false;
}

std::string ChainSummaryLine(const std::vector<ItemOutcomeLine>& outcomes,
                             const std::string& historyPath) {
  if (outcomes.empty()) return "";
  std::string line = "lxcmd: ";
  for (size_t i = 0; i < outcomes.size(); ++i) {
    if (i > 0) line += ", ";
    line += "item " + std::to_string(outcomes[i].item) + " \"" + outcomes[i].name + "\" " +
            EndWord(outcomes[i].end);
  }
  return line + "; what ran is in " + historyPath + "\n";
}

BatchResult RunBatchAndSummarise(BatchSession& session, const std::string& name,
                                 const std::vector<std::string>& args) {
  // The chain runs in the folder it was started in; the history is that folder's.
  const std::string folder = session.cwd;
  const HistoryMark mark = MarkHistory(folder);
  const BatchResult result = RunBatch(session, name, args);
  if (result.end == BatchEnd::kInterrupted) return result;
  const std::string line =
      ChainSummaryLine(ReadChainOutcomes(mark), PathIn(folder, lumvex::kHistoryFile));
  if (!line.empty()) {
    std::fwrite(line.data(), 1, line.size(), session.err);
    std::fflush(session.err);
  }
  return result;
}

}  // namespace lxcmd

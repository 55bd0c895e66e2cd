// Tests of the chain's closing line: which history lines tell of a cancel, a refusal or a
// failure, what a chain appended (also across the history's move aside), and the line itself.
#include "lxcmd/chain_summary.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "store/history_file.h"
#include "support/lxcmd_session.h"

namespace lxcmd {
namespace {

// A history line without its line end, and with it.
std::string Stamped(const std::string& event) {
  return "2027-01-01 07:30:12 " + event;
}
std::string Line(const std::string& event) {
  return Stamped(event) + "\n";
}

TEST(ParseItemOutcomes, OnlyCancelsRefusalsAndFailuresOfItems) {
  // Given one history line of each kind, we should keep the item lines that tell of a cancel,
  // a refusal (with or without its reason) or a failure, with the item's number and name.
  struct Case {
    const char* what;
    std::string line;
    bool kept;
    int item = 0;
    std::string name = "";
    ItemEnd end = ItemEnd::kFailed;
  } cases[] = {
      {"failed", Line("item 2 \"Mail\": failed"), true, 2, "Mail", ItemEnd::kFailed},
      {"canceled", Line("item 10 \"Backup\": canceled"), true, 10, "Backup", ItemEnd::kCancelled},
      {"refused", Line("item 4 \"Odd\": refused"), true, 4, "Odd", ItemEnd::kRefused},
      {"refused with a reason", Line("item 4 \"Odd\": refused: the command holds a line break"),
       true, 4, "Odd", ItemEnd::kRefused},
      {"refused, the reason in brackets", Line("item 4 \"Odd\": refused (a line break)"), true, 4,
       "Odd", ItemEnd::kRefused},
      {"a word that only begins so", Line("item 4 \"Odd\": refusedx"), false},
      {"a name holding the separator", Line("item 3 \"a\": failed\": failed"), true, 3,
       "a\": failed", ItemEnd::kFailed},
      {"an empty name", Line("item 1 \"\": failed"), true, 1, "", ItemEnd::kFailed},
      {"done", Line("item 2 \"Mail\": done"), false},
      {"skipped", Line("item 2 \"Mail\": skipped"), false},
      {"handed off", Line("item 2 \"Mail\": handed off"), false},
      {"interrupted", Line("item 2 \"Mail\": interrupted"), false},
      {"a name ending in the word", Line("item 2 \"failed\": done"), false},
      {"a new run day", Line("new run day opened"), false},
      {"a refused start", Line("start refused: a run is already going on in this folder"), false},
      {"no number", Line("item x \"Mail\": failed"), false},
      {"no quote", Line("item 2 Mail: failed"), false},
      {"no stamp", "item 2 \"Mail\": failed\n", false},
      {"no line end yet", "2027-01-01 07:30:12 item 2 \"Mail\": failed", false},
  };
  for (const Case& c : cases) {
    const std::vector<ItemOutcomeLine> got = ParseItemOutcomes(c.line);
    ASSERT_EQ(got.size(), c.kept ? 1u : 0u) << c.what;
    if (!c.kept) continue;
    EXPECT_EQ(got[0].item, c.item) << c.what;
    EXPECT_EQ(got[0].name, c.name) << c.what;
    EXPECT_EQ(got[0].end, c.end) << c.what;
  }
}

TEST(ChainSummaryLine, NamesEachItemAndTheHistory) {
  EXPECT_EQ(ChainSummaryLine({}, "/f/lumvex.log"), "");
  const std::vector<ItemOutcomeLine> outcomes =
      ParseItemOutcomes(Line("item 1 \"Backup\": canceled") + Line("item 2 \"Mail\": done") +
                        Line("item 3 \"Odd\": refused: the command holds a line break") +
                        Line("item 5 \"Disk\": failed"));
  EXPECT_EQ(ChainSummaryLine(outcomes, "/f/lumvex.log"),
            "lxcmd: item 1 \"Backup\" was canceled, item 3 \"Odd\" was refused, item 5 \"Disk\" "
            "failed; what ran is in /f/lumvex.log\n");
}

TEST(ItemFailedInChain, TheItemsLastLineDecides) {
  const std::vector<ItemOutcomeLine> outcomes =
      ParseItemOutcomes(Line("item 3 \"A\": failed") + Line("item 4 \"B\": canceled") +
                        Line("item 5 \"C\": refused") + Line("item 6 \"D\": failed") +
                        Line("item 6 \"D\": canceled"));
  EXPECT_TRUE(ItemFailedInChain(outcomes, 3));
  EXPECT_FALSE(ItemFailedInChain(outcomes, 4));
  EXPECT_TRUE(ItemFailedInChain(outcomes, 5));
  EXPECT_FALSE(ItemFailedInChain(outcomes, 6));
  EXPECT_FALSE(ItemFailedInChain(outcomes, 7));
}

class ChainHistory : public testing::SessionFolder {
 protected:
  void Append(const std::string& name, const std::string& text) {
    std::ofstream(folder_ + "/" + name, std::ios::binary | std::ios::app) << text;
  }
  static std::string Contents(std::FILE* file) { return testing::StreamText(file); }
};

TEST_F(ChainHistory, OnlyWhatTheChainAppendedCounts) {
  // Given a history that held a failure before the chain, we should read only the lines that
  // came after the mark.
  Append(lumvex::kHistoryFile, Line("item 1 \"Old\": failed"));
  const HistoryMark mark = MarkHistory(folder_);
  Append(lumvex::kHistoryFile, Line("item 2 \"New\": canceled") + Line("item 3 \"Ok\": done"));
  const std::vector<ItemOutcomeLine> got = ReadChainOutcomes(mark);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].item, 2);
}

TEST_F(ChainHistory, AHistoryBegunByTheChainIsReadWhole) {
  const HistoryMark mark = MarkHistory(folder_);
  Append(lumvex::kHistoryFile, Line("item 2 \"New\": failed"));
  ASSERT_EQ(ReadChainOutcomes(mark).size(), 1u);
}

TEST_F(ChainHistory, AHistoryMovedAsideDuringTheChainKeepsItsEnd) {
  // Given the history moved to lumvex.log.1 after the chain's first line, we should read that
  // line from the old history and the rest from the new one, and nothing from before the mark.
  Append(lumvex::kHistoryFile, Line("item 1 \"Old\": failed"));
  const HistoryMark mark = MarkHistory(folder_);
  Append(lumvex::kHistoryFile, Line("item 2 \"Before\": failed"));
  std::filesystem::rename(folder_ + "/" + lumvex::kHistoryFile,
                          folder_ + "/" + lumvex::kOldHistoryFile);
  Append(lumvex::kHistoryFile, Line("item 3 \"After\": canceled"));
  const std::vector<ItemOutcomeLine> got = ReadChainOutcomes(mark);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].item, 2);
  EXPECT_EQ(got[1].item, 3);
}

TEST_F(ChainHistory, NoHistoryNothingToSay) {
  const HistoryMark mark = MarkHistory(folder_);
  EXPECT_TRUE(ReadChainOutcomes(mark).empty());
  std::filesystem::create_symlink("/etc/passwd", folder_ + "/" + lumvex::kHistoryFile);
  EXPECT_TRUE(ReadChainOutcomes(mark).empty()) << "a link in the history's place is not read";
}

TEST_F(ChainHistory, TheChainEndsWithItsLineOnTheErrorStream) {
  // Given a batch run whose program appends a failure and a done item to the history, we
  // should see the one closing line after it, naming the history by its full path; a run that
  // appends only a done item says nothing.
  Append(lumvex::kHistoryFile, Line("item 9 \"Earlier\": failed"));
  Append("fail.sh", "printf '%s\\n' '" + Stamped("item 2 \"Mail\": failed") + "' '" +
                        Stamped("item 3 \"Disk\": done") + "' >> lumvex.log\n");
  Append("fail.bat", "@echo off\r\nsh fail.sh\r\n");
  const BatchResult result = RunBatchAndSummarise(session_, "fail.bat", {});
  EXPECT_EQ(result.end, BatchEnd::kFinished);
  EXPECT_EQ(Contents(err_),
            "lxcmd: item 2 \"Mail\" failed; what ran is in " + folder_ + "/lumvex.log\n");

  std::FILE* quiet = std::tmpfile();
  ASSERT_NE(quiet, nullptr);
  session_.err = quiet;
  Append("done.sh", "printf '%s\\n' '" + Stamped("item 3 \"Disk\": done") + "' >> lumvex.log\n");
  Append("done.bat", "@echo off\r\nsh done.sh\r\n");
  RunBatchAndSummarise(session_, "done.bat", {});
  EXPECT_EQ(Contents(quiet), "");
  std::fclose(quiet);
}

}  // namespace
}  // namespace lxcmd

// Kills the real binary in the middle of its saves: every file must stay wholly old or wholly new,
// the files of one start in saving order, and the next start must cope with what is left.
#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <mutex>
#include <random>
#include <set>
#include <sstream>
#include <thread>

#include "reliability/reliability_support.h"
#include "store/run_folder.h"

namespace lumvex::reliability {
namespace {

using namespace std::chrono_literals;

constexpr const char* kFakeStart = "@2024-06-15 09:00:00";
// The start above as the program stamps it: its date, day number and second of the day.
constexpr const char* kStartDate = "06-15-2024";
constexpr long kStartDay = 11855;
constexpr long kStartTime = 32400;

// What the next start does with the files a kill left.
enum class NextStart { kList, kOutOfSync };

// One way to make the program save, with the files before and after.
struct SaveScenario {
  const char* name;
  std::vector<std::string> args;
  std::map<std::string, std::string> before;
  // The files the start replaces, in the order it saves them, with their new content.
  std::vector<std::pair<std::string, std::string>> saves;
  // Text to wait for and the key that then starts the saving; no text: nothing to press.
  std::string trigger;
  std::string key;
  // For each state 0..saves.size() (the first k saves done), what the next start does.
  std::vector<NextStart> nextStart;
  // The saves are one: once the next start has run, the files are all old or all new.
  bool asOne = false;
  friend void PrintTo(const SaveScenario& s, std::ostream* os) { *os << s.name; }
};

std::vector<SaveScenario> Scenarios() {
  const std::string commands = SecondDataFile({"echo backup", "echo mail", "echo news"});
  SaveScenario cancel{
      "CancelOfALowItem",
      {"/1"},
      {{kFile1, FirstFileText("06-14-2024", 11854, 36000, 14400,
                              {{"Backup", "L", "R"}, {"Mail", "M", "N"}, {"News", "H", "N"}})},
       {kFile2, commands}},
      {{kFile1, FirstFileText(kStartDate, kStartDay, kStartTime, 14400,
                              {{"Backup", "L", "D"}, {"Mail", "M", "N"}, {"News", "H", "N"}})}},
      " (Press any key within 10 seconds to cancel.)",
      "x",
      {NextStart::kList, NextStart::kList}};

  SaveScenario handOff{
      "HandOffOfAHighItem",
      {"/1"},
      {{kFile1, FirstFileText("06-14-2024", 11854, 36000, 14400,
                              {{"Backup", "H", "N"}, {"Mail", "M", "N"}, {"News", "H", "N"}})},
       {kFile2, commands},
       // A longer file from an earlier hand-off: a torn replacement would show its tail.
       {kHandOff, HandOffText("echo an earlier and much longer command line for item ten", 10)}},
      {{kFile1, FirstFileText(kStartDate, kStartDay, kStartTime, 14400,
                              {{"Backup", "H", "R"}, {"Mail", "M", "N"}, {"News", "H", "N"}})},
       {kHandOff, HandOffText("echo backup", 1)}},
      "",
      "",
      {NextStart::kList, NextStart::kList, NextStart::kList}};

  // Esc in the setup editor drops the item without a status and saves both files as one: a
  // mixed pair would count 2 names and 3 commands, or worse, pair names and commands wrongly.
  SaveScenario setup{
      "EscInTheSetupEditor",
      {"/S"},
      {{kFile1, FirstFileText("06-14-2024", 11854, 36000, 14400,
                              {{"Backup", "L", "D"}, {"Mail", "M", ""}, {"News", "H", "N"}})},
       {kFile2, commands}},
      {{kFile1, FirstFileText("06-14-2024", 11854, 36000, 14400,
                              {{"Backup", "L", "D"}, {"News", "H", "N"}})},
       {kFile2, SecondDataFile({"echo backup", "echo news"})}},
      "mins.",
      "\033",
      {NextStart::kList, NextStart::kOutOfSync, NextStart::kList},
      true};
  return {cancel, handOff, setup};
}

LaunchOptions ScenarioStart(const SaveScenario& scenario, const TempFolder& folder) {
  LaunchOptions options = e2e::LumvexIn(folder, scenario.args);
  UseFakeStart(options, kFakeStart);
  return options;
}

void WriteBefore(const SaveScenario& scenario, const TempFolder& folder) {
  for (const auto& [name, bytes] : scenario.before) folder.Write(name, bytes);
}

// Waits for the trigger text and presses the key; presses it again while nothing happens, for a
// key that came just as the countdown threw typed-ahead keys away.
bool Drive(const SaveScenario& scenario, PtyTerminal& term) {
  if (scenario.trigger.empty()) return true;
  if (!term.WaitForTextAnywhere(scenario.trigger, 20s)) return false;
  for (int attempt = 0; attempt < 5; ++attempt) {
    if (!term.SendKeys(scenario.key)) return true;  // it has ended or stopped taking keys
    if (WaitUntilStopped(term, 1500ms) || term.Exit()) return true;
  }
  return true;
}

// Which saves a folder shows done: k when the first k files are new and the rest old; -1 for a
// torn file (then `torn` is set) or for files done out of order. `problem` says which.
int StateOf(const SaveScenario& scenario, const TempFolder& folder, std::string& problem,
            bool& torn) {
  std::vector<int> isNew;
  for (const auto& [name, fresh] : scenario.saves) {
    const std::optional<std::string> now = folder.Read(name);
    auto old = scenario.before.find(name);
    const std::optional<std::string> before =
        old != scenario.before.end() ? std::optional<std::string>(old->second) : std::nullopt;
    if (now == fresh) {
      isNew.push_back(1);
    } else if (now == before) {
      isNew.push_back(0);
    } else {
      problem += name + " is torn: " + Shown(now) + "; ";
      torn = true;
      return -1;
    }
  }
  for (const auto& [name, bytes] : scenario.before) {
    const bool saved = std::any_of(scenario.saves.begin(), scenario.saves.end(),
                                   [&](const auto& save) { return save.first == name; });
    if (!saved && folder.Read(name) != bytes) problem += name + " changed; ";
  }
  int state = 0;
  while (state < static_cast<int>(isNew.size()) && isNew[static_cast<size_t>(state)]) ++state;
  for (size_t i = static_cast<size_t>(state); i < isNew.size(); ++i) {
    if (isNew[i]) {
      problem += "saved out of order; ";
      return -1;
    }
  }
  return problem.empty() ? state : -1;
}

// A start of the list mode in a folder a kill left: it lists, or goes through the out-of-sync
// message to the editor, where Esc saves a good pair. Empty when it went as expected.
std::string CheckNextStart(const TempFolder& folder, NextStart expected) {
  PtyTerminal term;
  if (!term.Start(e2e::LumvexIn(folder, {"/L"}))) return "cannot start: " + term.Error();
  std::string problems;
  if (expected == NextStart::kOutOfSync) {
    if (!term.WaitForTextAnywhere("Data files out of sync or corrupt. Running setup...", 10s)) {
      return "no out-of-sync message" + term.ScreenDump();
    }
    if (!term.WaitForText(3, 42, "hrs.", 10s)) return "no setup editor" + term.ScreenDump();
    term.SendKeys("\033");
  } else {
    if (!term.WaitForText(3, 50, " mins.", 10s)) return "no list" + term.ScreenDump();
    term.SendKeys("q");
  }
  const ExitResult exit = term.WaitForExit(15s);
  if (!exit.ExitedWith(0)) problems += "next start " + exit.Describe() + term.ScreenDump();
  problems += e2e::RestoreProblems(term);
  return problems;
}

struct KillOutcome {
  bool ran = false;
  bool killed = false;  // false: it ended by itself before the chosen moment
  int state = -1;
  bool torn = false;  // a file holds neither its old bytes nor its new (else -1 is a mixed set)
  std::string problem;
  int leftovers = 0;  // temporary files left in the folder by the kill
};

// Shared between the runs of one scenario: the states whose next start was already checked.
struct Checked {
  std::mutex mutex;
  std::set<int> states;
  bool Claim(int state) {
    std::lock_guard<std::mutex> lock(mutex);
    return states.insert(state).second;
  }
};

void Inspect(const SaveScenario& scenario, const TempFolder& folder, Checked& checked,
             KillOutcome& outcome) {
  if (scenario.asOne) {
    // The next start completes or undoes what the kill cut off; only then do the files count.
    outcome.problem += CheckNextStart(folder, NextStart::kList);
    outcome.state = StateOf(scenario, folder, outcome.problem, outcome.torn);
    const int last = static_cast<int>(scenario.saves.size());
    if (outcome.state > 0 && outcome.state < last) {
      outcome.problem += "a mixed set after the next start: " + std::to_string(outcome.state) +
                         " of " + std::to_string(last) + " files new; ";
      outcome.state = -1;
    }
  } else {
    outcome.state = StateOf(scenario, folder, outcome.problem, outcome.torn);
  }
  std::vector<std::string> expected;
  for (const auto& entry : scenario.before) expected.push_back(entry.first);
  for (const auto& entry : scenario.saves) expected.push_back(entry.first);
  for (const std::string& name : NamesBesides(folder, expected)) {
    if (name.rfind(".lumvex.d", 0) == 0 || name.rfind(".lxshell.bat", 0) == 0 ||
        name == ".lumvex-pending-save" || name.ends_with(".set-aside")) {
      ++outcome.leftovers;
    } else if (name != "lumvex.log") {  // the run history: appended, never rewritten
      outcome.problem += "unexpected file " + name + "; ";
    }
  }
  if (!scenario.asOne && outcome.state >= 0 && checked.Claim(outcome.state)) {
    outcome.problem +=
        CheckNextStart(folder, scenario.nextStart[static_cast<size_t>(outcome.state)]);
  }
}

// One run stopped just before file step `step` (0: never) and killed there.
KillOutcome KillAtStep(const SaveScenario& scenario, long step, Checked& checked) {
  KillOutcome outcome;
  TempFolder folder;
  WriteBefore(scenario, folder);
  PtyTerminal term;
  LaunchOptions options = ScenarioStart(scenario, folder);
  AddPreload(options, "stop_at_step", {{"LUMVEX_STOP_AT_STEP", std::to_string(step)}});
  if (!term.Start(options)) {
    outcome.problem = term.Error();
    return outcome;
  }
  outcome.ran = true;
  if (!Drive(scenario, term)) {
    outcome.problem = "the start never got to its save" + term.ScreenDump();
    return outcome;
  }
  if (WaitUntilStopped(term, 20s)) {
    outcome.killed = term.SendSignal(SIGKILL);
  }
  const ExitResult exit = term.WaitForExit(10s);
  if (!outcome.killed && !exit.ExitedWith(0)) {
    outcome.problem += "ended by itself: " + exit.Describe() + term.ScreenDump();
  }
  Inspect(scenario, folder, checked, outcome);
  return outcome;
}

// One run with slowed writes, killed at a random moment after its first save has begun.
KillOutcome KillAtRandom(const SaveScenario& scenario, std::chrono::microseconds delay,
                         Checked& checked) {
  KillOutcome outcome;
  TempFolder folder;
  WriteBefore(scenario, folder);
  PtyTerminal term;
  LaunchOptions options = ScenarioStart(scenario, folder);
  AddPreload(options, "slow_write", {{"LUMVEX_SLOW_WRITE_US", "300"}});
  if (!term.Start(options)) {
    outcome.problem = term.Error();
    return outcome;
  }
  outcome.ran = true;
  if (!scenario.trigger.empty()) {
    if (!term.WaitForTextAnywhere(scenario.trigger, 20s)) {
      outcome.problem = "no trigger" + term.ScreenDump();
      return outcome;
    }
    term.SendKeys(scenario.key);
  }
  // The first temporary file in the folder (not the run lock's file) marks the start of the
  // saving.
  const auto limit = std::chrono::steady_clock::now() + 20s;
  bool saving = false;
  int resent = 0;
  auto lastKey = std::chrono::steady_clock::now();
  while (!saving && !term.Exit() && std::chrono::steady_clock::now() < limit) {
    for (const std::string& name : folder.Names()) {
      saving = saving || (name[0] == '.' && name != kRunLockFile);
    }
    if (!saving) term.Pump(1ms);
    if (!saving && !scenario.key.empty() && resent < 4 &&
        std::chrono::steady_clock::now() - lastKey > 1500ms) {
      term.SendKeys(scenario.key);
      lastKey = std::chrono::steady_clock::now();
      ++resent;
    }
  }
  std::this_thread::sleep_for(delay);
  outcome.killed = term.SendSignal(SIGKILL);
  const ExitResult exit = term.WaitForExit(10s);
  if (!outcome.killed && !exit.ExitedWith(0)) {
    outcome.problem += "ended by itself: " + exit.Describe() + term.ScreenDump();
  }
  Inspect(scenario, folder, checked, outcome);
  return outcome;
}

// The file steps of one whole run, as the shim numbers them.
std::vector<std::string> StepsOfAWholeRun(const SaveScenario& scenario, std::string& problem) {
  TempFolder folder;
  TempFolder logFolder;
  WriteBefore(scenario, folder);
  const std::string log = (logFolder.Path() / "steps").string();
  PtyTerminal term;
  LaunchOptions options = ScenarioStart(scenario, folder);
  AddPreload(options, "stop_at_step", {{"LUMVEX_STEP_LOG", log}});
  if (!term.Start(options)) {
    problem = term.Error();
    return {};
  }
  Drive(scenario, term);
  const ExitResult exit = term.WaitForExit(30s);
  if (!exit.ExitedWith(0)) problem += "whole run " + exit.Describe() + term.ScreenDump();
  std::string state;
  bool torn = false;
  if (StateOf(scenario, folder, state, torn) != static_cast<int>(scenario.saves.size())) {
    problem += "a whole run does not leave the new files: " + state;
    for (const auto& [name, bytes] : scenario.saves) {
      problem += name + " " + Shown(folder.Read(name)) + "; ";
    }
  }
  std::vector<std::string> steps;
  std::ifstream in(log);
  for (std::string line; std::getline(in, line);) steps.push_back(line);
  return steps;
}

// The steps worth a kill: each step that is not a byte written, and the first, a middle and the
// last byte of every file; or, for the long campaign, every step.
std::vector<long> KillPoints(const std::vector<std::string>& steps, bool everyStep) {
  std::vector<long> points;
  std::vector<long> run;  // the byte steps of the file being written
  auto flush = [&] {
    if (run.empty()) return;
    points.push_back(run.front());
    if (run.size() > 2) points.push_back(run[run.size() / 2]);
    if (run.size() > 1) points.push_back(run.back());
    run.clear();
  };
  for (size_t i = 0; i < steps.size(); ++i) {
    const long number = static_cast<long>(i) + 1;
    const bool byte = steps[i].find(" write ") != std::string::npos;
    if (everyStep) {
      points.push_back(number);
    } else if (byte) {
      run.push_back(number);
    } else {
      flush();
      points.push_back(number);
    }
  }
  flush();
  return points;
}

long EnvNumber(const char* name, long fallback) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? std::atol(value) : fallback;
}

template <typename Job>
std::vector<KillOutcome> RunAll(size_t count, Job job) {
  std::vector<KillOutcome> outcomes(count);
  const size_t parallel = static_cast<size_t>(EnvNumber("LUMVEX_KILL_PARALLEL", 12));
  std::atomic<size_t> next{0};
  std::vector<std::thread> workers;
  for (size_t w = 0; w < std::min(parallel, count); ++w) {
    workers.emplace_back([&] {
      for (size_t i = next++; i < count; i = next++) outcomes[i] = job(i);
    });
  }
  for (std::thread& worker : workers) worker.join();
  return outcomes;
}

struct Tally {
  int kills = 0;
  int endedFirst = 0;
  int torn = 0;
  int mixed = 0;
  int leftovers = 0;
  std::map<int, int> states;
  void Add(const KillOutcome& outcome) {
    if (!outcome.ran) return;
    outcome.killed ? ++kills : ++endedFirst;
    if (outcome.state < 0) outcome.torn ? ++torn : ++mixed;
    ++states[outcome.state];
    leftovers += outcome.leftovers;
  }
  std::string Summary(const char* name) const {
    std::ostringstream out;
    out << name << ": kills " << kills << ", ended before the kill " << endedFirst
        << ", torn files " << torn << ", mixed sets " << mixed << ", temporary files left "
        << leftovers << ", states";
    for (const auto& [state, count] : states) out << " " << state << ":" << count;
    return out.str();
  }
};

class KillDuringSave : public ::testing::TestWithParam<SaveScenario> {
 protected:
  void SetUp() override {
    if (e2e::FaketimeLibrary().empty()) GTEST_SKIP() << "libfaketime not installed";
  }
};

TEST_P(KillDuringSave, LeavesEveryFileWhollyOldOrWhollyNew) {
  // Given a start that saves, stopped and killed before each kind of file step in turn (and,
  // in the long campaign, before every single byte), we should find each file either as it was
  // or as the finished start leaves it, the files of a pair in saving order, and a next start
  // that lists them or repairs them through the out-of-sync path.
  const SaveScenario& scenario = GetParam();
  std::string problem;
  const std::vector<std::string> steps = StepsOfAWholeRun(scenario, problem);
  ASSERT_TRUE(problem.empty()) << problem;
  ASSERT_FALSE(steps.empty()) << "the shim saw no file step";
  for (const auto& [name, bytes] : scenario.saves) {
    const bool renamed = std::any_of(steps.begin(), steps.end(), [&](const std::string& s) {
      return s.find(" rename ") != std::string::npos && s.ends_with(" " + name);
    });
    EXPECT_TRUE(renamed) << name << " is not put in place by a rename";
  }

  const bool everyStep = std::getenv("LUMVEX_KILL_EVERY_STEP") != nullptr;
  const std::vector<long> points = KillPoints(steps, everyStep);
  Checked checked;
  const std::vector<KillOutcome> outcomes =
      RunAll(points.size(), [&](size_t i) { return KillAtStep(scenario, points[i], checked); });

  Tally tally;
  for (size_t i = 0; i < outcomes.size(); ++i) {
    tally.Add(outcomes[i]);
    EXPECT_TRUE(outcomes[i].ran && outcomes[i].killed && outcomes[i].problem.empty())
        << "killed before step " << steps[static_cast<size_t>(points[i] - 1)] << ": "
        << outcomes[i].problem;
  }
  EXPECT_EQ(0, tally.torn);
  EXPECT_EQ(0, tally.mixed);
  for (size_t k = 0; k <= scenario.saves.size(); ++k) {
    if (scenario.asOne && k != 0 && k != scenario.saves.size()) continue;
    EXPECT_GT(tally.states[static_cast<int>(k)], 0) << "no kill left state " << k;
  }
  std::cout << tally.Summary(scenario.name) << "\n";
  RecordProperty("kills", tally.kills);
  RecordProperty("torn", tally.torn);
  RecordProperty("mixed", tally.mixed);
}

TEST_P(KillDuringSave, LeavesWholeFilesWhenKilledAtARandomMoment) {
  // Given a start whose writes are slowed to one byte at a time, killed at a random moment
  // once its saving has begun, we should again find only whole files in saving order.
  const SaveScenario& scenario = GetParam();
  const long kills = EnvNumber("LUMVEX_RANDOM_KILLS", 3);
  size_t bytes = 0;
  for (const auto& save : scenario.saves) bytes += save.second.size();
  // A save of the files as one also writes a copy of each old file and its note (about 200
  // bytes).
  if (scenario.asOne) {
    for (const auto& save : scenario.saves) bytes += scenario.before.at(save.first).size();
    bytes += 200;
  }
  // The saves take about 0.4 ms a byte with the shim; the kills spread a little beyond.
  const long spread = static_cast<long>(bytes) * 500;
  std::mt19937 random(static_cast<unsigned>(EnvNumber("LUMVEX_RANDOM_SEED", 20240615)));
  std::vector<std::chrono::microseconds> delays;
  for (long i = 0; i < kills; ++i) {
    delays.emplace_back(std::uniform_int_distribution<long>(0, spread)(random));
  }
  Checked checked;
  const std::vector<KillOutcome> outcomes =
      RunAll(delays.size(), [&](size_t i) { return KillAtRandom(scenario, delays[i], checked); });
  Tally tally;
  for (size_t i = 0; i < outcomes.size(); ++i) {
    tally.Add(outcomes[i]);
    EXPECT_TRUE(outcomes[i].ran && outcomes[i].problem.empty())
        << "killed " << delays[i].count() << " us into the saving: " << outcomes[i].problem;
  }
  EXPECT_EQ(0, tally.torn);
  EXPECT_EQ(0, tally.mixed);
  std::cout << tally.Summary(scenario.name) << "\n";
  RecordProperty("kills", tally.kills);
  RecordProperty("torn", tally.torn);
  RecordProperty("mixed", tally.mixed);
}

INSTANTIATE_TEST_SUITE_P(Saves, KillDuringSave, ::testing::ValuesIn(Scenarios()),
                         [](const ::testing::TestParamInfo<SaveScenario>& info) {
                           return std::string(info.param.name);
                         });

TEST(KillDuringSaveLeftovers, NextLockedStartClearsTheTemporaryFileAKillLeft) {
  // Given a start killed half-way through writing data file 1, which leaves its temporary file
  // behind, the next start (which holds the run lock) should leave the folder with the data
  // files and the run history alone: leftovers of crashes must not pile up in the user's
  // folder, one per crash.
  if (e2e::FaketimeLibrary().empty()) GTEST_SKIP() << "libfaketime not installed";
  const SaveScenario scenario = Scenarios()[0];  // the cancel: data file 1 only
  TempFolder folder;
  WriteBefore(scenario, folder);
  {
    PtyTerminal term;
    LaunchOptions options = ScenarioStart(scenario, folder);
    AddPreload(options, "stop_at_step", {{"LUMVEX_STOP_AT_STEP", "20"}});
    ASSERT_TRUE(term.Start(options)) << term.Error();
    ASSERT_TRUE(Drive(scenario, term)) << term.ScreenDump();
    ASSERT_TRUE(WaitUntilStopped(term, 20s)) << term.ScreenDump();
    ASSERT_TRUE(term.SendSignal(SIGKILL));
    term.WaitForExit(10s);
  }
  ASSERT_EQ(1u, NamesBesides(folder, {kFile1, kFile2}).size()) << "the kill left no temporary file";

  PtyTerminal term;
  ASSERT_TRUE(term.Start(ScenarioStart(scenario, folder))) << term.Error();
  ASSERT_TRUE(Drive(scenario, term)) << term.ScreenDump();
  const ExitResult exit = term.WaitForExit(15s);
  ASSERT_TRUE(exit.ExitedWith(0)) << exit.Describe() << term.ScreenDump();
  EXPECT_EQ(scenario.saves[0].second, folder.Read(kFile1));
  EXPECT_EQ((std::vector<std::string>{kFile1, kFile2, "lumvex.log"}), folder.Names());
}

// The editor's save of the pair, killed just before its given file step; false when the shim
// never stopped it there.
bool KillSetupSaveAt(long step, const TempFolder& folder, std::string& problem) {
  const SaveScenario scenario = Scenarios()[2];
  WriteBefore(scenario, folder);
  PtyTerminal term;
  LaunchOptions options = ScenarioStart(scenario, folder);
  AddPreload(options, "stop_at_step", {{"LUMVEX_STOP_AT_STEP", std::to_string(step)}});
  if (!term.Start(options)) {
    problem = term.Error();
    return false;
  }
  if (!Drive(scenario, term) || !WaitUntilStopped(term, 20s)) {
    problem = "the save never got to step " + std::to_string(step) + term.ScreenDump();
    return false;
  }
  term.SendSignal(SIGKILL);
  term.WaitForExit(10s);
  return true;
}

// The number of the first step whose line holds `text`; 0 when none does.
long StepWith(const std::vector<std::string>& steps, const std::string& text) {
  for (size_t i = 0; i < steps.size(); ++i) {
    if (steps[i].find(text) != std::string::npos) return static_cast<long>(i) + 1;
  }
  return 0;
}

void CopyFolder(const TempFolder& from, const TempFolder& to) {
  for (const std::string& name : from.Names()) to.Write(name, from.Read(name).value_or(""));
}

// The file steps of a list start in a copy of `folder`, which finishes a cut-off save there.
std::vector<std::string> StepsOfACompletion(const TempFolder& folder, std::string& problem) {
  TempFolder copy;
  TempFolder logFolder;
  CopyFolder(folder, copy);
  const std::string log = (logFolder.Path() / "steps").string();
  PtyTerminal term;
  LaunchOptions options = e2e::LumvexIn(copy, {"/L"});
  AddPreload(options, "stop_at_step", {{"LUMVEX_STEP_LOG", log}});
  if (!term.Start(options)) {
    problem = term.Error();
    return {};
  }
  if (!term.WaitForText(3, 50, " mins.", 10s)) problem += "no list" + term.ScreenDump();
  term.SendKeys("q");
  term.WaitForExit(10s);
  std::vector<std::string> steps;
  std::ifstream in(log);
  for (std::string line; std::getline(in, line);) steps.push_back(line);
  return steps;
}

class CutOffSaveCompletion : public ::testing::Test {
 protected:
  void SetUp() override {
    if (e2e::FaketimeLibrary().empty()) GTEST_SKIP() << "libfaketime not installed";
    std::string problem;
    steps = StepsOfAWholeRun(Scenarios()[2], problem);
    ASSERT_TRUE(problem.empty()) << problem;
    secondRename = StepWith(steps, " rename .lumvex.d2.lumvex-new lumvex.d2");
    ASSERT_GT(secondRename, 0) << "no rename of data file 2 among the steps";
  }
  std::vector<std::string> steps;
  long secondRename = 0;
};

TEST_F(CutOffSaveCompletion, ThatCannotReplaceTheSecondFileUndoesTheSave) {
  // Given the editor's save killed between its two renames, and data file 2 that cannot be
  // replaced at the next start either (EBUSY, as a bind mount over it gives), the next start
  // should put data file 1 back from its old copy, say so in one line, list the old pair, and
  // leave no copy or note behind.
  const SaveScenario scenario = Scenarios()[2];
  TempFolder folder;
  std::string problem;
  ASSERT_TRUE(KillSetupSaveAt(secondRename, folder, problem)) << problem;
  ASSERT_EQ(scenario.saves[0].second, folder.Read(kFile1)) << "data file 1 not yet new";

  PtyTerminal term;
  LaunchOptions options = e2e::LumvexIn(folder, {"/L"});
  AddPreload(options, "fail_file_step",
             {{"LUMVEX_FAIL_OP", "rename"},
              {"LUMVEX_FAIL_NAME", ".lumvex.d2.lumvex-new"},
              {"LUMVEX_FAIL_ERRNO", "EBUSY"}});
  ASSERT_TRUE(term.Start(options)) << term.Error();
  ASSERT_TRUE(term.WaitForText(3, 50, " mins.", 10s)) << term.ScreenDump();
  term.SendKeys("q");
  const ExitResult exit = term.WaitForExit(10s);
  EXPECT_TRUE(exit.ExitedWith(0)) << exit.Describe() << term.ScreenDump();
  EXPECT_NE(term.Output().find("lumvex: the save of lumvex.d1 and lumvex.d2 was cut off and cannot "
                               "be finished (cannot replace lumvex.d2: Device or resource busy), "
                               "so it was undone: the files are as they were before it."),
            std::string::npos)
      << term.Output();
  bool torn = false;
  EXPECT_EQ(0, StateOf(scenario, folder, problem, torn)) << problem;
  EXPECT_EQ((std::vector<std::string>{}), NamesBesides(folder, {kFile1, kFile2, "lumvex.log"}));
}

TEST_F(CutOffSaveCompletion, LeavesFilesEditedByHandSinceAsTheyAre) {
  // Given the editor's save killed between its renames, and then both data files mended by
  // hand, the next start should run from the hand edit, not put the killed editor's version
  // back; what the save left is moved aside under visible names, and one line says so.
  TempFolder folder;
  std::string problem;
  ASSERT_TRUE(KillSetupSaveAt(secondRename, folder, problem)) << problem;
  const std::string first = FirstFileText("06-14-2024", 11854, 36000, 14400,
                                          {{"Backup", "L", "D"}, {"Mended", "M", "N"}});
  const std::string second = SecondDataFile({"echo backup", "echo mended by hand"});
  ASSERT_TRUE(folder.Write(kFile1, first));
  ASSERT_TRUE(folder.Write(kFile2, second));
  PtyTerminal term;
  ASSERT_TRUE(term.Start(e2e::LumvexIn(folder, {"/L"}))) << term.Error();
  ASSERT_TRUE(term.WaitForText(3, 50, " mins.", 10s)) << term.ScreenDump();
  term.SendKeys("q");
  const ExitResult exit = term.WaitForExit(10s);
  EXPECT_TRUE(exit.ExitedWith(0)) << exit.Describe() << term.ScreenDump();
  EXPECT_EQ(Shown(first), Shown(folder.Read(kFile1)));
  EXPECT_EQ(Shown(second), Shown(folder.Read(kFile2)));
  EXPECT_EQ((std::vector<std::string>{"lumvex.d1.old.set-aside", "lumvex.d2.new.set-aside",
                                      "lumvex.d2.old.set-aside"}),
            NamesBesides(folder, {kFile1, kFile2, "lumvex.log"}));
  EXPECT_NE(term.Output().find("were changed since, so they stay as they are; what the save left "
                               "was moved aside: lumvex.d1.old.set-aside, lumvex.d2.new.set-aside, "
                               "lumvex.d2.old.set-aside."),
            std::string::npos)
      << term.Output();
}

TEST_F(CutOffSaveCompletion, KilledAtEveryStepLeavesTheOldPairOrTheNew) {
  // Given the editor's save killed at each step from its note onwards (so that a start has a
  // save to finish), and that start killed in turn before each of its own file steps, we
  // should find after one more start each file whole and the pair all old or all new, never
  // a mix.
  const SaveScenario scenario = Scenarios()[2];
  // The long campaign kills the save at every step of its note too; otherwise from the note's
  // close, when it is whole.
  const bool everyStep = std::getenv("LUMVEX_KILL_EVERY_STEP") != nullptr;
  const long note =
      StepWith(steps, everyStep ? " .lumvex-pending-save" : " close .lumvex-pending-save");
  ASSERT_GT(note, 0) << "the save writes no note";
  std::vector<std::pair<long, long>> kills;  // (save step, completion step)
  std::string problem;
  for (long saveStep = note; saveStep <= static_cast<long>(steps.size()); ++saveStep) {
    TempFolder folder;
    if (!KillSetupSaveAt(saveStep, folder, problem)) break;
    if (!folder.Exists(".lumvex-pending-save")) continue;
    const std::vector<std::string> completion = StepsOfACompletion(folder, problem);
    ASSERT_TRUE(problem.empty()) << problem;
    for (long step = 1; step <= static_cast<long>(completion.size()); ++step) {
      kills.emplace_back(saveStep, step);
    }
  }
  ASSERT_FALSE(kills.empty()) << "no kill left a save to finish";
  Checked checked;
  const std::vector<KillOutcome> outcomes = RunAll(kills.size(), [&](size_t i) {
    KillOutcome outcome;
    TempFolder folder;
    if (!KillSetupSaveAt(kills[i].first, folder, outcome.problem)) return outcome;
    outcome.ran = true;
    PtyTerminal term;
    LaunchOptions options = e2e::LumvexIn(folder, {"/L"});
    AddPreload(options, "stop_at_step", {{"LUMVEX_STOP_AT_STEP", std::to_string(kills[i].second)}});
    if (!term.Start(options)) {
      outcome.problem = term.Error();
      return outcome;
    }
    if (WaitUntilStopped(term, 10s)) outcome.killed = term.SendSignal(SIGKILL);
    term.WaitForExit(10s);
    Inspect(scenario, folder, checked, outcome);
    return outcome;
  });
  Tally tally;
  for (size_t i = 0; i < outcomes.size(); ++i) {
    tally.Add(outcomes[i]);
    EXPECT_TRUE(outcomes[i].ran && outcomes[i].killed && outcomes[i].problem.empty())
        << "save killed at step " << kills[i].first << ", its completion at step "
        << kills[i].second << ": " << outcomes[i].problem;
  }
  EXPECT_EQ(0, tally.torn);
  EXPECT_EQ(0, tally.mixed);
  std::cout << tally.Summary("CompletionOfTheEditorsSave") << "\n";
  RecordProperty("kills", tally.kills);
  RecordProperty("torn", tally.torn);
  RecordProperty("mixed", tally.mixed);
}

}  // namespace
}  // namespace lumvex::reliability

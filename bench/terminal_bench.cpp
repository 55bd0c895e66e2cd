// The real binaries on a real pseudo-terminal: start to first frame against a one-byte program,
// the CPU of a countdown, bytes per editor key, the hand-off round trip and peak memory.
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/select.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "budget_table.h"
#include "pty_session.h"
#include "support/data_file_bytes.h"

namespace lumvex::bench {
namespace {

namespace fs = std::filesystem;

constexpr int kLongWaitMs = 20000;
// The quiet check's status when nothing is new.
constexpr int kDueNothingStatus = 3;
// Budgets.
constexpr double kStartRatioBudget = 1.5;
constexpr double kDueRatioBudget = 1.3;  // lumvex --due against one program start
constexpr double kCountdownCpuBudgetMs = 50;
constexpr size_t kTypedBytesBudget = 64;
constexpr size_t kFocusBytesBudget = 400;
constexpr size_t kListFrameBytesBudget = 6000;  // "under": strictly less
constexpr double kRoundTripBudgetMs = 20;
constexpr long kMemoryBudgetKiB = 4096;
// The nothing-due chain runs only when items are open, so it is a guard, not a login's cost.
constexpr double kChainRatioBudget = 2.0;
constexpr double kShellLinesRatioBudget = 1.3;  // what the lines add, against anacron's check
constexpr double kLargeFolderRatioBudget = 1.3;
constexpr int kLargeFolderFiles = 100000;
constexpr double kWaitLateBudgetMs = 2;
constexpr double kIdleWakeUpsBudget = 2;      // a second
constexpr long kLxcmdMemoryBudgetKiB = 4096;  // the same as lumvex's own modes

struct Options {
  int startRuns = 301;
  int startCpu = -2;  // -2: not pinned (the verdicts); -1: the most idle one; else that CPU
  int chains = 2;
  int loginRuns = 31;
  // The shell lines' figure is the difference of two bash medians of a few ms each: it takes
  // more runs than a login to hold still.
  int shellRuns = 101;
  int waitRuns = 5;
  bool tmpfsChain = true;
  std::vector<std::string> only;  // empty: every group
  bool Wants(const std::string& group) const {
    return only.empty() || std::find(only.begin(), only.end(), group) != only.end();
  }
};

fs::path ScratchBase() {
  return BENCH_SCRATCH_DIR;
}

void Note(const std::string& text) {
  std::fprintf(stderr, "note: %s\n", text.c_str());
}

void Progress(const std::string& text) {
  std::fprintf(stderr, "-- %s\n", text.c_str());
}

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// A figure measured in two rounds, one after the other, each with its own reference: a
// verdict stands only when the medians of both rounds agree on it, so one lucky or unlucky
// round decides nothing. Rounds that disagree say SPLIT.
struct TwoRounds {
  double ratio[2] = {0, 0};
};

std::string RoundsValue(const TwoRounds& r) {
  return Fixed(r.ratio[0], 2) + " / " + Fixed(r.ratio[1], 2) + " x";
}

const char* RoundsVerdict(const TwoRounds& r, double budget) {
  const bool first = r.ratio[0] <= budget;
  const bool second = r.ratio[1] <= budget;
  if (first != second) return "SPLIT";
  return Verdict(first);
}

std::string RatioBudget(double budget, const std::string& reference) {
  return "<= " + Fixed(budget, 1) + " x " + reference;
}

double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const size_t i = static_cast<size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
  return v[std::min(i, v.size() - 1)];
}

// --- data files -----------------------------------------------------------------------------

using testing::ItemLine;

// Data file 1 and 2 for `items`, with a last-run day of 0 so a daily start opens a new run day.
std::string FirstFile(const std::vector<ItemLine>& items) {
  return testing::FirstDataFile("\"\",0,0,14400", testing::SlotsOf(items));
}

std::string SecondFile(const std::vector<ItemLine>& items) {
  return testing::SecondDataFile(testing::CommandsOf(items));
}

void WriteItems(const ScratchFolder& folder, const std::vector<ItemLine>& items) {
  folder.Write("lumvex.d1", FirstFile(items));
  folder.Write("lumvex.d2", SecondFile(items));
}

void CopyStarter(const ScratchFolder& folder) {
  folder.CopyIn(fs::path(LUMVEX_DIST_DIR) / "lumvex.d1");
  folder.CopyIn(fs::path(LUMVEX_DIST_DIR) / "lumvex.d2");
}

Launch Lumvex(const ScratchFolder& folder, const std::string& arg) {
  Launch launch;
  launch.argv = {LUMVEX_BINARY, arg};
  launch.folder = folder.Path();
  launch.env["LUMVEX_RUN_LOCK_FD"] = "";  // as the launcher starts it: no chain of its own
  return launch;
}

std::string ScreenAt(const PtySession& session, size_t bytes) {
  ReplayScreen screen;
  screen.Feed(std::string_view(session.Output()).substr(0, bytes));
  return screen.Dump();
}

// --- memory ---------------------------------------------------------------------------------

struct MemoryFigure {
  std::string mode;
  long maxRssKiB = 0;
  bool budget = true;  // false: a variant shown for comparison only
};

std::vector<MemoryFigure> g_memory;
std::optional<long> g_referenceRssKiB;

void KeepMemory(const std::string& mode, const std::optional<SpawnReport>& report,
                bool budget = true) {
  if (report) g_memory.push_back({mode, report->maxRssKiB, budget});
}

// --- start to first frame -------------------------------------------------------------------

struct Calibration {
  std::string picture;  // the settled first frame
  size_t bytes = 0;     // everything the program sent until it settled
};

std::optional<Calibration> Calibrate(const ScratchFolder& folder, const std::string& memoryMode) {
  PtySession session;
  if (!session.Start(Lumvex(folder, "/L"))) {
    Note(session.Error());
    return std::nullopt;
  }
  session.ReadUntilQuiet(300, 5000);
  ReplayScreen screen;
  screen.Feed(session.Output());
  Calibration c{screen.Picture(), session.Output().size()};
  if (screen.RowText(3).find("Cut Off Time") == std::string::npos) {
    Note("the list screen did not show its cut-off line:\n" + screen.Dump());
    return std::nullopt;
  }
  session.Send("q");
  const auto report = session.Finish();
  if (!memoryMode.empty()) KeepMemory(memoryMode, report);
  return c;
}

// Bytes from the start until the chunk that completed the frame; 0 if it never did.
size_t FrameBytes(const PtySession& session, const Calibration& c) {
  const int i = FirstChunkShowing(session.Output(), session.Chunks(), c.picture);
  return i < 0 ? 0 : session.Chunks()[static_cast<size_t>(i)].end;
}

std::optional<double> ReferenceStartUs(const ScratchFolder& folder,
                                       const char* program = BENCH_ONE_BYTE_BINARY,
                                       std::vector<double>* faults = nullptr) {
  Launch launch;
  launch.argv = {program};
  launch.folder = folder.Path();
  PtySession session;
  if (!session.Start(launch)) return std::nullopt;
  session.ReadUntilBytes(1, 5000);
  const auto report = session.Finish();
  if (!report || session.Chunks().empty()) return std::nullopt;
  if (faults != nullptr) faults->push_back(static_cast<double>(report->minorFaults));
  if (!g_referenceRssKiB && program == std::string_view(BENCH_ONE_BYTE_BINARY)) {
    g_referenceRssKiB = report->maxRssKiB;
  }
  return static_cast<double>(session.Chunks().front().atNs - report->forkedAtNs) / 1000.0;
}

std::optional<double> ListStartUs(const ScratchFolder& folder, const Calibration& c,
                                  const char* program = LUMVEX_BINARY,
                                  std::vector<double>* cpuMs = nullptr,
                                  std::vector<double>* faults = nullptr) {
  Launch launch = Lumvex(folder, "/L");
  launch.argv[0] = program;
  PtySession session;
  if (!session.Start(launch)) return std::nullopt;
  session.ReadUntilBytes(c.bytes, 5000);
  session.SignalProgram(SIGTERM);
  const auto report = session.Finish();
  if (!report) return std::nullopt;
  if (cpuMs != nullptr) cpuMs->push_back(report->CpuMs());
  if (faults != nullptr) faults->push_back(static_cast<double>(report->minorFaults));
  const int i = FirstChunkShowing(session.Output(), session.Chunks(), c.picture);
  if (i < 0) return std::nullopt;
  return static_cast<double>(session.Chunks()[static_cast<size_t>(i)].atNs - report->forkedAtNs) /
         1000.0;
}

std::optional<double> g_listStartUs;
// How late the 1 s ending's wait returned in the terminal logins (median and largest).
std::optional<double> g_endingLateMs;
double g_endingLateMaxMs = 0;

// Busy and total time of every CPU from /proc/stat, by CPU number.
std::map<int, std::pair<long long, long long>> CpuTimes() {
  std::map<int, std::pair<long long, long long>> out;
  std::ifstream in("/proc/stat");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("cpu", 0) != 0 || line.size() < 4 || line[3] < '0' || line[3] > '9') continue;
    std::istringstream fields(line.substr(3));
    int cpu = 0;
    fields >> cpu;
    long long total = 0;
    long long idle = 0;
    long long v = 0;
    for (int i = 0; fields >> v; ++i) {
      total += v;
      if (i == 3 || i == 4) idle += v;  // idle, iowait
    }
    out[cpu] = {total - idle, total};
  }
  return out;
}

// Pins this process, and so every program it starts, to one CPU: the one of those it may use
// that was most idle over a quarter of a second. Starts then neither migrate nor wake across
// CPUs, which on a shared machine is most of their spread. Returns the CPU, or -1.
int PinToQuietCpu(int wanted, cpu_set_t* before) {
  if (::sched_getaffinity(0, sizeof *before, before) != 0) return -1;
  int chosen = wanted;
  if (chosen < 0) {
    const auto first = CpuTimes();
    ::usleep(250000);
    const auto second = CpuTimes();
    double quietest = 2;
    for (const auto& [cpu, times] : second) {
      const auto it = first.find(cpu);
      if (it == first.end() || !CPU_ISSET(cpu, before)) continue;
      const long long total = times.second - it->second.second;
      const double busy =
          total > 0 ? static_cast<double>(times.first - it->second.first) / total : 1.0;
      if (busy < quietest) {
        quietest = busy;
        chosen = cpu;
      }
    }
  }
  if (chosen < 0) return -1;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(chosen, &one);
  return ::sched_setaffinity(0, sizeof one, &one) == 0 ? chosen : -1;
}

void BenchStart(const Options& options) {
  Progress("start to first frame: two rounds of " + std::to_string(options.startRuns) +
           " interleaved starts of each program");
  const std::string budget = RatioBudget(kStartRatioBudget, "one-byte program");
  ScratchFolder folder(ScratchBase());
  CopyStarter(folder);
  const auto starter = Calibrate(folder, "/L, starter items, ended by a key");
  if (!starter) {
    PrintRow("start to first complete frame, lumvex /L", "-", budget, "-", kNotMeasured);
    return;
  }

  cpu_set_t unpinned;
  const int cpu = options.startCpu == -2 ? -1 : PinToQuietCpu(options.startCpu, &unpinned);
  // Warm the page cache and the loader for every program before timing any.
  for (int i = 0; i < 5; ++i) {
    ReferenceStartUs(folder);
    ReferenceStartUs(folder, BENCH_ONE_BYTE_CXX_BINARY);
    ReferenceStartUs(folder, BENCH_ONE_BYTE_STATIC_BINARY);
    ListStartUs(folder, *starter);
    ListStartUs(folder, *starter, BENCH_LUMVEX_STATIC_RUNTIME_BINARY);
    ListStartUs(folder, *starter, BENCH_LUMVEX_STATIC_BINARY);
  }
  std::vector<double> reference;
  std::vector<double> withRuntime;
  std::vector<double> staticReference;
  std::vector<double> list;
  std::vector<double> pairRatios;  // each list start over the reference start just before it
  std::vector<double> staticRuntime;
  std::vector<double> whollyStatic;
  std::vector<double> listCpu;
  std::vector<double> listFaults;
  std::vector<double> referenceFaults;
  std::vector<double> roundReference[2];
  std::vector<double> roundList[2];
  int failed = 0;
  for (int i = 0; i < 2 * options.startRuns; ++i) {
    const int round = i / options.startRuns;
    // Interleaved, so drifts of the machine fall on all alike.
    const auto r = ReferenceStartUs(folder, BENCH_ONE_BYTE_BINARY, &referenceFaults);
    if (r) {
      reference.push_back(*r);
      roundReference[round].push_back(*r);
    }
    if (auto l = ListStartUs(folder, *starter, LUMVEX_BINARY, &listCpu, &listFaults)) {
      list.push_back(*l);
      roundList[round].push_back(*l);
      if (r) pairRatios.push_back(*l / *r);
    } else {
      ++failed;
    }
    if (auto w = ReferenceStartUs(folder, BENCH_ONE_BYTE_CXX_BINARY)) withRuntime.push_back(*w);
    if (auto w = ReferenceStartUs(folder, BENCH_ONE_BYTE_STATIC_BINARY)) {
      staticReference.push_back(*w);
    }
    if (auto l = ListStartUs(folder, *starter, BENCH_LUMVEX_STATIC_RUNTIME_BINARY)) {
      staticRuntime.push_back(*l);
    }
    if (auto l = ListStartUs(folder, *starter, BENCH_LUMVEX_STATIC_BINARY)) {
      whollyStatic.push_back(*l);
    }
  }
  // A third as many pairs again, unpinned, to show what the scheduler adds to both.
  std::vector<double> freeReference;
  std::vector<double> freeList;
  if (cpu >= 0) {
    ::sched_setaffinity(0, sizeof unpinned, &unpinned);
    for (int i = 0; i < options.startRuns / 3; ++i) {
      if (auto r = ReferenceStartUs(folder)) freeReference.push_back(*r);
      if (auto l = ListStartUs(folder, *starter)) freeList.push_back(*l);
    }
  }
  if (failed > 0) Note(std::to_string(failed) + " list starts never completed their frame");
  if (roundReference[0].empty() || roundReference[1].empty() || roundList[0].empty() ||
      roundList[1].empty()) {
    PrintRow("start to first complete frame, lumvex /L", "-", budget, "-", kNotMeasured);
    return;
  }
  const double ref = Median(reference);
  const double lx = Median(list);
  g_listStartUs = lx;
  TwoRounds rounds;
  for (int round = 0; round < 2; ++round) {
    rounds.ratio[round] = Median(roundList[round]) / Median(roundReference[round]);
  }
  PrintRow("start to first complete frame, lumvex /L (medians of two rounds of " +
               std::to_string(options.startRuns) + ")",
           RoundsValue(rounds) + " (" + Fixed(lx, 0) + " us)", budget,
           Fixed(ref, 0) + " us one-byte program", RoundsVerdict(rounds, kStartRatioBudget));
  PrintRow("  the same as the median of " + std::to_string(pairRatios.size()) +
               " back-to-back pairs (10th-90th percentile)",
           Fixed(Median(pairRatios), 2) + " x (" + Fixed(Percentile(pairRatios, 0.1), 2) + "-" +
               Fixed(Percentile(pairRatios, 0.9), 2) + ")",
           "-", "-", kInfo);
  PrintRow(
      "  spread of the list start, 10th-90th percentile",
      Fixed(Percentile(list, 0.1), 0) + "-" + Fixed(Percentile(list, 0.9), 0) + " us", "-",
      Fixed(Percentile(reference, 0.1), 0) + "-" + Fixed(Percentile(reference, 0.9), 0) + " us",
      kInfo);
  PrintRow("  every start pinned to one CPU", cpu >= 0 ? "CPU " + std::to_string(cpu) : "no", "-",
           "-", kInfo);
  if (!freeReference.empty() && !freeList.empty()) {
    PrintRow("  the same unpinned (median of " + std::to_string(freeList.size()) + ")",
             Fixed(Median(freeList) / Median(freeReference), 2) + " x (" +
                 Fixed(Median(freeList), 0) + " us)",
             "-", Fixed(Median(freeReference), 0) + " us one-byte program", kInfo);
  }
  PrintRow("  CPU of one list start (to the frame, then SIGTERM)",
           Fixed(Median(listCpu), 2) + " ms", "-", "-", kInfo);
  PrintRow("  page faults of one list start (to the frame, then SIGTERM)",
           Fixed(Median(listFaults), 0), "-",
           Fixed(Median(referenceFaults), 0) + " one-byte program", kInfo);
  const double runtime = Median(withRuntime);
  PrintRow("  the list start against the one-byte program loading the C++ runtime",
           Fixed(lx / runtime, 2) + " x", "-", Fixed(runtime, 0) + " us", kInfo);
  if (!staticRuntime.empty()) {
    const double v = Median(staticRuntime);
    PrintRow("  the same start linked with only -static-libstdc++ -static-libgcc (maps libm too)",
             Fixed(v / ref, 2) + " x (" + Fixed(v, 0) + " us)", "-",
             Fixed(ref, 0) + " us one-byte program", kInfo);
  }
  if (!whollyStatic.empty() && !staticReference.empty()) {
    // Built with the same flags, the reference would be linked -static as well.
    const double v = Median(whollyStatic);
    const double sref = Median(staticReference);
    PrintRow("  the same start linked -static, against the one-byte program linked -static",
             Fixed(v / sref, 2) + " x (" + Fixed(v, 0) + " us)", "-",
             Fixed(sref, 0) + " us static one-byte program", kInfo);
  }

  // The frame's size: the starter items, and a full table of long names and commands.
  PtySession sized;
  if (sized.Start(Lumvex(folder, "/L"))) {
    sized.ReadUntilBytes(starter->bytes, 5000);
    sized.SignalProgram(SIGTERM);
    sized.Finish();
  }
  const size_t starterBytes = FrameBytes(sized, *starter);
  PrintRow("bytes of the first list frame, starter items", std::to_string(starterBytes), "< 6000",
           "-", Verdict(starterBytes > 0 && starterBytes < kListFrameBytesBudget));

  ScratchFolder full(ScratchBase());
  WriteItems(full, testing::FullWidthItems());
  if (const auto c = Calibrate(full, "/L, ten long items, ended by a key")) {
    PrintRow("bytes of the first list frame, ten long items", std::to_string(c->bytes), "< 6000",
             "-", Verdict(c->bytes < kListFrameBytesBudget));
  }
}

// --- countdown ------------------------------------------------------------------------------

// The CPU time that timed waits of `stepS` alone cost over `totalS` on this machine, in a thread
// of this process: what a countdown that wakes that often pays before doing anything.
double PollOnlyCpuMs(double totalS, double stepS) {
  timespec before{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &before);
  const int64_t end = MonotonicNs() + static_cast<int64_t>(totalS * 1e9);
  const timespec step{0, static_cast<long>(stepS * 1e9)};
  while (MonotonicNs() < end) ::pselect(0, nullptr, nullptr, nullptr, &step, nullptr);
  timespec after{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &after);
  return static_cast<double>(after.tv_sec - before.tv_sec) * 1e3 +
         static_cast<double>(after.tv_nsec - before.tv_nsec) / 1e6;
}

void BenchCountdown() {
  Progress("two 10 s countdowns: stdin the terminal, then /dev/null");
  // Runs beside the first countdown, so it costs no time of its own.
  double pollOnlyMs = 0;
  std::thread pollOnly([&pollOnlyMs] { pollOnlyMs = PollOnlyCpuMs(10, 0.005); });
  for (const bool stdinNull : {false, true}) {
    ScratchFolder folder(ScratchBase());
    WriteItems(folder, {{"Countdown", "L", "N", "true"}});
    Launch launch = Lumvex(folder, "/1");
    launch.stdinNull = stdinNull;
    PtySession session;
    const std::string figure = stdinNull
                                   ? "CPU of one 10 s countdown, stdin /dev/null, stdout a terminal"
                                   : "CPU of one 10 s countdown on a terminal (lumvex /1, L item)";
    if (!session.Start(launch)) {
      PrintRow(figure, "-", "<= 50 ms", "-", kNotMeasured);
      continue;
    }
    session.ReadUntilClosed(kLongWaitMs);
    const auto report = session.Finish();
    if (!report) {
      PrintRow(figure, "-", "<= 50 ms", "-", kNotMeasured);
      continue;
    }
    const double wallS = static_cast<double>(report->endedAtNs - report->forkedAtNs) / 1e9;
    const double cpuMs = report->CpuMs();
    const bool handedOff = fs::exists(folder.Path() / "lxshell.bat");
    if (!handedOff) Note(figure + ": the countdown ended without handing the item off");
    if (!stdinNull &&
        session.Output().find("Press any key within 10 seconds to cancel") == std::string::npos) {
      Note(figure + ": the countdown notice never appeared");
    }
    // Without a terminal (stdin /dev/null) the countdown may be skipped: nobody can press a key.
    const bool waited = wallS >= 8.9;
    if (!waited && !stdinNull) Note(figure + ": ended after only " + Fixed(wallS, 2) + " s");
    PrintRow(
        figure,
        Fixed(cpuMs, 1) + " ms" +
            (waited ? " (" + Fixed(cpuMs / (wallS * 10.0), 3) + "% of a core)"
                    : " (no countdown waited: no terminal)"),
        "<= 50 ms",
        "wall " + Fixed(wallS, 2) + " s; " + std::to_string(report->voluntarySwitches) + " sleeps",
        Verdict(cpuMs <= kCountdownCpuBudgetMs));
    PrintRow("  user / system CPU of that countdown",
             Fixed(static_cast<double>(report->userUs) / 1000.0, 1) + " / " +
                 Fixed(static_cast<double>(report->systemUs) / 1000.0, 1) + " ms",
             "-", "-", kInfo);
    if (!stdinNull) KeepMemory("countdown of an L item, then the hand-off", report);
    if (pollOnly.joinable()) pollOnly.join();
  }
  if (pollOnly.joinable()) pollOnly.join();
  PrintRow("  10 s of 5 ms timed waits alone, nothing else (a thread of the benchmark)",
           Fixed(pollOnlyMs, 1) + " ms", "-", "-", kInfo);
}

// --- setup editor ---------------------------------------------------------------------------

// The editor's fields in order: the cut-off hours and minutes, then four per item.
std::string FieldName(int field) {
  if (field == 1) return "hours";
  if (field == 2) return "minutes";
  static const char* kColumns[] = {"name", "priority", "status", "command"};
  return "item " + std::to_string((field + 1) / 4) + " " + kColumns[(field - 3) % 4];
}

void BenchEditor() {
  Progress("setup editor: bytes per key");
  constexpr int kFields = 42;
  ScratchFolder folder(ScratchBase());
  CopyStarter(folder);
  PtySession session;
  if (!session.Start(Lumvex(folder, "/S"))) {
    PrintRow("bytes per editor key", "-", "-", "-", kNotMeasured);
    return;
  }
  session.ReadUntilQuiet(300, 5000);
  const size_t firstFrame = session.Output().size();

  int field = 1;
  struct Move {
    std::string what;
    size_t bytes;
  };
  std::vector<Move> focus;
  std::vector<Move> typed;
  bool refused = false;

  auto send = [&](const std::string& keys) -> size_t {
    const size_t before = session.Output().size();
    session.Send(keys);
    session.ReadUntilQuiet(150, 5000);
    const std::string_view sent = std::string_view(session.Output()).substr(before);
    if (sent.find('\a') != std::string_view::npos) refused = true;
    return sent.size();
  };
  auto moveOn = [&](bool forward) {
    const int from = field;
    field = forward ? (field % kFields) + 1 : (field == 1 ? kFields : field - 1);
    const size_t bytes = send(forward ? "\t" : "\x1b[Z");
    focus.push_back({FieldName(from) + " -> " + FieldName(field), bytes});
  };
  auto type = [&](const std::string& key) {
    typed.push_back({"in the " + FieldName(field), send(key)});
  };

  moveOn(true);
  moveOn(true);  // item 1 name
  type("x");
  const std::string afterName = ScreenAt(session, session.Output().size());
  if (afterName.find("Say good morningx") == std::string::npos) {
    Note("the typed character did not show in the name:\n" + afterName);
  }
  for (int i = 0; i < 3; ++i) moveOn(true);  // item 1 command
  type("y");
  while (field != 1) moveOn(true);            // round to the cut-off hours
  for (int i = 0; i < 4; ++i) moveOn(false);  // back to item 10 name, an empty slot
  type("z");
  if (refused) Note("the editor refused a key during the walk (a bell was sent)");

  session.Send("\x1b");
  session.ReadUntilClosed(kLongWaitMs);
  KeepMemory("/S, keys and Esc (saves both files)", session.Finish());

  const auto largest = [](const std::vector<Move>& moves) {
    return *std::max_element(moves.begin(), moves.end(),
                             [](const Move& a, const Move& b) { return a.bytes < b.bytes; });
  };
  const Move topTyped = largest(typed);
  std::string each;
  for (const Move& m : typed) each += (each.empty() ? "" : ", ") + std::to_string(m.bytes);
  PrintRow("bytes sent for a typed character (largest of " + std::to_string(typed.size()) + ")",
           std::to_string(topTyped.bytes) + " (" + topTyped.what + ")", "<= 64", "each: " + each,
           Verdict(topTyped.bytes <= kTypedBytesBudget));

  const Move topFocus = largest(focus);
  std::vector<double> sizes;
  for (const Move& m : focus) sizes.push_back(static_cast<double>(m.bytes));
  PrintRow("bytes sent for a focus move (largest of " + std::to_string(focus.size()) + ")",
           std::to_string(topFocus.bytes) + " (" + topFocus.what + ")", "<= 400",
           "median " + Fixed(Median(sizes), 0), Verdict(topFocus.bytes <= kFocusBytesBudget));
  PrintRow("  bytes of the editor's first frame, starter items", std::to_string(firstFrame), "-",
           "-", kInfo);
}

// --- other modes, for their memory ----------------------------------------------------------

void BenchOtherModes() {
  Progress("memory of the other modes");
  if (!g_referenceRssKiB) {
    ScratchFolder folder(ScratchBase());
    ReferenceStartUs(folder);
  }
  {
    ScratchFolder folder(ScratchBase());
    CopyStarter(folder);
    PtySession session;
    if (session.Start(Lumvex(folder, "/?"))) KeepMemory("/? (the help text)", session.Finish());
  }
  {
    // The re-entry after item 1: marks it done, draws, finds no item 2, ends through Exiting.
    ScratchFolder folder(ScratchBase());
    WriteItems(folder, {{"Handed off", "H", "R", "true"}});
    PtySession session;
    if (session.Start(Lumvex(folder, "+++1"))) {
      KeepMemory("+++1 (re-entry, then the ending)", session.Finish(kLongWaitMs));
    }
  }
  {
    // The list mode of the program linked -static, for comparison.
    ScratchFolder folder(ScratchBase());
    CopyStarter(folder);
    Launch launch = Lumvex(folder, "/L");
    launch.argv[0] = BENCH_LUMVEX_STATIC_BINARY;
    PtySession session;
    if (session.Start(launch)) {
      session.ReadUntilQuiet(300, 5000);
      session.Send("q");
      KeepMemory("/L of the program linked -static", session.Finish(), false);
    }
  }
}

void ReportMemory() {
  const std::string reference =
      g_referenceRssKiB ? std::to_string(*g_referenceRssKiB) + " KiB one-byte program" : "-";
  for (const MemoryFigure& m : g_memory) {
    if (m.budget) {
      PrintRow("peak resident memory, " + m.mode, std::to_string(m.maxRssKiB) + " KiB",
               "<= 4096 KiB", reference, Verdict(m.maxRssKiB <= kMemoryBudgetKiB));
    } else {
      PrintRow("  peak resident memory, " + m.mode, std::to_string(m.maxRssKiB) + " KiB", "-", "-",
               kInfo);
    }
  }
}

// --- lxcmd's memory -------------------------------------------------------------------------

// The peak resident size (VmHWM) of the spawner's child, read from /proc until it ends: the
// kernel's own figure for that one process, where wait4 would fold in its children's.
class PeakSampler {
 public:
  explicit PeakSampler(pid_t spawner) : thread_([this, spawner] { Run(spawner); }) {}
  ~PeakSampler() { Stop(); }
  long StopAndGetKiB() {
    Stop();
    return peakKiB_;
  }

 private:
  void Stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }
  void Run(pid_t spawner) {
    const std::string children =
        "/proc/" + std::to_string(spawner) + "/task/" + std::to_string(spawner) + "/children";
    pid_t child = 0;
    while (!stop_) {
      if (child == 0) {
        std::ifstream in(children);
        in >> child;
        if (!in) child = 0;
      }
      if (child != 0) {
        std::ifstream status("/proc/" + std::to_string(child) + "/status");
        std::string line;
        bool seen = false;
        while (std::getline(status, line)) {
          if (line.rfind("VmHWM:", 0) == 0) {
            peakKiB_ = std::max(peakKiB_, std::atol(line.c_str() + 6));
            seen = true;
          }
        }
        if (!seen && peakKiB_ > 0) break;  // it ended
      }
      ::usleep(5000);
    }
  }
  std::atomic<bool> stop_{false};
  long peakKiB_ = 0;
  std::thread thread_;
};

// A C program waiting for a command: the shell running `sleep` before its next builtin.
std::optional<long> ShellWaitingPeakKiB(const fs::path& folder) {
  Launch launch;
  launch.argv = {"/bin/sh", "-c", "sleep 0.3; :"};
  launch.folder = folder;
  PtySession session;
  if (!session.Start(launch)) return std::nullopt;
  PeakSampler sampler(session.SpawnerPid());
  session.ReadUntilClosed(5000);
  const long kib = sampler.StopAndGetKiB();
  session.Finish();
  if (kib <= 0) return std::nullopt;
  return kib;
}

// --- hand-off round trip --------------------------------------------------------------------

// A stretch of output with no pause of a second or more inside it.
struct Burst {
  int64_t firstNs;
  int64_t lastNs;
  size_t end;  // output offset after the burst
};

std::vector<Burst> Bursts(const std::vector<Chunk>& chunks, int64_t gapNs) {
  std::vector<Burst> out;
  for (const Chunk& c : chunks) {
    if (out.empty() || c.atNs - out.back().lastNs >= gapNs) {
      out.push_back({c.atNs, c.atNs, c.end});
    } else {
      out.back().lastNs = c.atNs;
      out.back().end = c.end;
    }
  }
  return out;
}

struct ChainResult {
  std::vector<double> roundTripMs;  // from the notice's frame to the next item's frame, less 3 s
  std::vector<double>
      tillEndedMs;                // from the notice's frame to the hand-off's last output, less 3 s
  std::vector<double> reentryMs;  // from there to the re-entry's frame
  double chainOverheadMs = 0;     // whole chain less every fixed wait, per item
  long lxcmdPeakKiB = 0;          // lxcmd's own peak resident size over the chain
};

constexpr int kChainItems = 10;

std::optional<ChainResult> RunChain(const fs::path& base) {
  ScratchFolder folder(base);
  std::vector<ItemLine> items;
  for (int i = 1; i <= kChainItems; ++i)
    items.push_back({"Chain " + std::to_string(i), "H", "N", "true"});
  WriteItems(folder, items);
  folder.CopyIn(fs::path(LUMVEX_DIST_DIR) / "lx.bat");

  Launch launch;
  launch.argv = {LXCMD_BINARY, "lx.bat"};
  launch.folder = folder.Path();
  const char* path = std::getenv("PATH");
  launch.env["PATH"] =
      fs::path(LUMVEX_BINARY).parent_path().string() + ":" + (path ? path : "/usr/bin:/bin");
  PtySession session;
  if (!session.Start(launch)) {
    Note(session.Error());
    return std::nullopt;
  }
  PeakSampler lxcmdPeak(session.SpawnerPid());
  session.ReadUntilClosed(kChainItems * 3000 + 30000);
  const long lxcmdPeakKiB = lxcmdPeak.StopAndGetKiB();
  const auto report = session.Finish();
  if (!report) return std::nullopt;

  // The notices are 3 s apart and the work between them takes milliseconds: one burst per item
  // (the first start, then each hand-off with its re-entry), then the ending after "Exiting...".
  const std::vector<Burst> bursts = Bursts(session.Chunks(), 900000000LL);
  if (bursts.size() != static_cast<size_t>(kChainItems) + 2) {
    Note("the hand-off chain showed " + std::to_string(bursts.size()) + " bursts of output, not " +
         std::to_string(kChainItems + 2) + "; last screen:\n" +
         ScreenAt(session, session.Output().size()));
    return std::nullopt;
  }
  // Each burst must end on the next item's notice, the last on "Exiting...".
  ReplayScreen screen;
  size_t fed = 0;
  for (int k = 0; k <= kChainItems; ++k) {
    const Burst& b = bursts[static_cast<size_t>(k)];
    screen.Feed(std::string_view(session.Output()).substr(fed, b.end - fed));
    fed = b.end;
    const bool ok = k < kChainItems ? screen.RowText(2 * (k + 1) + 4).find("High Priority!") !=
                                          std::string::npos
                                    : screen.RowText(25).find("Exiting...") != std::string::npos;
    if (!ok) {
      Note("after the hand-off of item " + std::to_string(k) +
           " the screen was not as expected:\n" + screen.Dump());
      return std::nullopt;
    }
  }
  ChainResult r;
  r.lxcmdPeakKiB = lxcmdPeakKiB;
  constexpr double kNoticeMs = 3000;
  for (int k = 1; k <= kChainItems; ++k) {
    const Burst& before = bursts[static_cast<size_t>(k - 1)];
    const Burst& b = bursts[static_cast<size_t>(k)];
    r.roundTripMs.push_back(static_cast<double>(b.lastNs - before.lastNs) / 1e6 - kNoticeMs);
    r.tillEndedMs.push_back(static_cast<double>(b.firstNs - before.lastNs) / 1e6 - kNoticeMs);
    r.reentryMs.push_back(static_cast<double>(b.lastNs - b.firstNs) / 1e6);
  }
  const double wholeMs = static_cast<double>(report->endedAtNs - report->forkedAtNs) / 1e6;
  r.chainOverheadMs = (wholeMs - kChainItems * kNoticeMs - 1000) / kChainItems;
  return r;
}

std::string FileSystemOf(const fs::path& path) {
  std::string command = "stat -f -c %T '" + path.string() + "' 2>/dev/null";
  std::string out;
  if (std::FILE* p = ::popen(command.c_str(), "r")) {
    char buf[128];
    while (std::fgets(buf, sizeof buf, p)) out += buf;
    ::pclose(p);
  }
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return out.empty() ? "?" : out;
}

// How far past its end one timed wait of `seconds` returns on this machine.
double WaitOvershootMs(double seconds) {
  const int64_t before = MonotonicNs();
  const double whole = static_cast<double>(static_cast<int64_t>(seconds));
  const timespec wait{static_cast<time_t>(whole), static_cast<long>((seconds - whole) * 1e9)};
  ::pselect(0, nullptr, nullptr, nullptr, &wait, nullptr);
  return static_cast<double>(MonotonicNs() - before) / 1e6 - seconds * 1000;
}

void BenchHandOff(const Options& options) {
  Progress("hand-off: " + std::to_string(options.chains) + " chains of " +
           std::to_string(kChainItems) + " high-priority items, about 31 s each" +
           (options.tmpfsChain ? ", and one on tmpfs" : ""));
  // Measured beside the first chain, so it costs no time of its own.
  double overshootMs = 0;
  std::thread overshoot([&overshootMs] { overshootMs = WaitOvershootMs(3); });
  ChainResult all;
  std::vector<double> overheads;
  long lxcmdPeakKiB = 0;
  for (int i = 0; i < options.chains; ++i) {
    if (auto r = RunChain(ScratchBase())) {
      lxcmdPeakKiB = std::max(lxcmdPeakKiB, r->lxcmdPeakKiB);
      all.roundTripMs.insert(all.roundTripMs.end(), r->roundTripMs.begin(), r->roundTripMs.end());
      all.tillEndedMs.insert(all.tillEndedMs.end(), r->tillEndedMs.begin(), r->tillEndedMs.end());
      all.reentryMs.insert(all.reentryMs.end(), r->reentryMs.begin(), r->reentryMs.end());
      overheads.push_back(r->chainOverheadMs);
    }
  }
  overshoot.join();
  const std::string figure = "hand-off round trip under lxcmd lx.bat, less the 3 s notice";
  if (all.roundTripMs.empty()) {
    PrintRow(figure, "-", "<= 20 ms", "-", kNotMeasured);
    return;
  }
  const double median = Median(all.roundTripMs);
  PrintRow(figure + " (median of " + std::to_string(all.roundTripMs.size()) + ")",
           Fixed(median, 1) + " ms", "<= 20 ms",
           g_listStartUs ? Fixed(*g_listStartUs / 1000.0, 1) + " ms a bare /L start" : "-",
           Verdict(median <= kRoundTripBudgetMs));
  PrintRow("  spread of the round trip, 10th-90th percentile",
           Fixed(Percentile(all.roundTripMs, 0.1), 1) + "-" +
               Fixed(Percentile(all.roundTripMs, 0.9), 1) + " ms",
           "-", "-", kInfo);
  PrintRow("  of which: notice frame to the hand-off's last output, less 3 s",
           Fixed(Median(all.tillEndedMs), 1) + " ms", "-", "-", kInfo);
  PrintRow("  of which: from there to the re-entry's frame",
           Fixed(Median(all.reentryMs), 1) + " ms", "-", "-", kInfo);
  PrintRow("  how late one 3 s timed wait returns on this machine (a thread of the benchmark)",
           Fixed(overshootMs, 2) + " ms", "-", "-", kInfo);
  PrintRow("  whole chain less every fixed wait, per item", Fixed(Median(overheads), 1) + " ms",
           "-", "-", kInfo);
  PrintRow("  file system of the chain's folder", FileSystemOf(ScratchBase()), "-", "-", kInfo);

  // The same chain where a flush to disk costs nothing, to show what the flushes cost, and how
  // late the notice's wait returns with (almost) nothing else between it and the next output.
  std::vector<double> noticeLateMs;
  if (options.tmpfsChain && fs::is_directory("/dev/shm")) {
    const fs::path shm = "/dev/shm/lumvex-bench";
    if (auto r = RunChain(shm)) {
      PrintRow("  the round trip in a folder on " + FileSystemOf(shm) + " (no disk flushes)",
               Fixed(Median(r->roundTripMs), 1) + " ms", "-", "-", kInfo);
      noticeLateMs = r->tillEndedMs;
      lxcmdPeakKiB = std::max(lxcmdPeakKiB, r->lxcmdPeakKiB);
    }
    std::error_code ignored;
    fs::remove_all(shm, ignored);
  }

  if (!noticeLateMs.empty()) {
    PrintRow(
        "  the 3 s notice: its frame to the hand-off's first output, less 3 s (tmpfs; the "
        "wait's lateness and the two saves before that output)",
        Fixed(Median(noticeLateMs), 2) + " ms", "-",
        "largest " + Fixed(*std::max_element(noticeLateMs.begin(), noticeLateMs.end()), 2) + " ms",
        kInfo);
  }

  const auto shell = ShellWaitingPeakKiB(ScratchBase());
  PrintRow("peak resident memory of lxcmd itself over the hand-off chains (VmHWM)",
           lxcmdPeakKiB > 0 ? std::to_string(lxcmdPeakKiB) + " KiB" : "-",
           "<= " + std::to_string(kLxcmdMemoryBudgetKiB) + " KiB",
           shell ? std::to_string(*shell) + " KiB /bin/sh waiting for a command" : "-",
           lxcmdPeakKiB > 0 ? Verdict(lxcmdPeakKiB <= kLxcmdMemoryBudgetKiB) : kNotMeasured);
}

// --- the nothing-due login against anacron --------------------------------------------------

// Ten items of every priority, each with a short command.
std::vector<ItemLine> TenShortItems(const std::string& status) {
  return testing::ShortItems(status, [](int) { return std::string("true"); });
}

Launch LoginLaunch(const fs::path& folder) {
  Launch launch;
  launch.argv = {LXCMD_BINARY, "lx.bat"};
  launch.folder = folder;
  const char* path = std::getenv("PATH");
  launch.env["PATH"] =
      fs::path(LUMVEX_BINARY).parent_path().string() + ":" + (path ? path : "/usr/bin:/bin");
  return launch;
}

// A run folder whose ten items were all done today: one real pass over a single item stamps the
// run record as lumvex itself does, then the ten items are written in, all "D".
bool MakeNothingDueFolder(const ScratchFolder& folder) {
  WriteItems(folder, {{"Stamp today", "H", "N", "true"}});
  folder.CopyIn(fs::path(LUMVEX_DIST_DIR) / "lx.bat");
  Launch launch = LoginLaunch(folder.Path());
  launch.noTerminal = true;
  PtySession pass;
  if (!pass.Start(launch)) return false;
  pass.Finish(kLongWaitMs);
  std::ifstream in(folder.Path() / "lumvex.d1", std::ios::binary);
  std::string record;
  if (!std::getline(in, record) || record.find("\"\",") == 0) {
    Note("the stamping pass left no run record in lumvex.d1");
    return false;
  }
  const std::string first = FirstFile(TenShortItems("D"));
  folder.Write("lumvex.d1", record + "\n" + first.substr(first.find('\n') + 1));
  folder.Write("lumvex.d2", SecondFile(TenShortItems("D")));
  return true;
}

// The reference check: an anacron table of one daily job whose time stamp says today, so the
// check finds nothing to run. No delay, so a run that crosses midnight runs `true` at once
// instead of sleeping for minutes.
constexpr const char* kAnacronReference = "anacron -d, one job done today";

void MakeAnacronFolder(const ScratchFolder& folder) {
  char today[16];
  const time_t now = ::time(nullptr);
  tm local{};
  ::localtime_r(&now, &local);
  std::strftime(today, sizeof today, "%Y%m%d", &local);
  fs::create_directories(folder.Path() / "spool");
  folder.Write("spool/job1", std::string(today) + "\n");
  folder.Write("anacrontab", "1 0 job1 true\n");
}

Launch AnacronLaunch(const fs::path& folder) {
  Launch launch;
  launch.argv = {BENCH_ANACRON_BINARY, "-d", "-t", "anacrontab", "-S", "spool"};
  launch.folder = folder;
  return launch;
}

struct Timed {
  double ms = 0;                 // fork to exit
  std::optional<double> lateMs;  // how late the 1 s ending's wait returned, when seen
  bool ok = false;
};

// One start, fork to exit, that must end with `status`. In a terminal the output falls into
// the frame and, after the 1 s ending, the terminal's restoring; the gap between them less 1 s
// is the wait's lateness. `typed` goes to the terminal at once, as keys typed ahead.
Timed TimeOnce(Launch launch, bool terminal, const std::string& mustShow = "", int status = 0,
               const std::string& typed = "") {
  launch.noTerminal = !terminal;
  Timed t;
  PtySession session;
  if (!session.Start(launch)) return t;
  if (!typed.empty()) session.Send(typed);
  session.ReadUntilClosed(kLongWaitMs);
  const auto report = session.Finish();
  if (!report || report->kind != "exit" || report->code != status) return t;
  if (!mustShow.empty() && session.Output().find(mustShow) == std::string::npos) return t;
  t.ms = static_cast<double>(report->endedAtNs - report->forkedAtNs) / 1e6;
  t.ok = true;
  if (terminal) {
    const std::vector<Burst> bursts = Bursts(session.Chunks(), 900000000LL);
    if (bursts.size() == 2) {
      t.lateMs = static_cast<double>(bursts[1].firstNs - bursts[0].lastNs) / 1e6 - 1000;
    }
  }
  return t;
}

void BenchLogin(const Options& options) {
  Progress("nothing-due chain against anacron's check: two rounds of " +
           std::to_string(options.loginRuns) +
           " interleaved runs of each, without a terminal and in one");
  const std::string noTermFigure = "nothing-due chain, lxcmd lx.bat, no terminal";
  const std::string ptyFigure =
      "nothing-due chain, lxcmd lx.bat, in a terminal, less the 1 s ending";
  const std::string budget = RatioBudget(kChainRatioBudget, "anacron");
  if (!fs::exists(BENCH_ANACRON_BINARY)) {
    Note(std::string(BENCH_ANACRON_BINARY) + " is missing (bench/run installs anacron)");
    PrintRow(noTermFigure, "-", budget, "-", kNotMeasured);
    PrintRow(ptyFigure, "-", budget, "-", kNotMeasured);
    return;
  }
  ScratchFolder ours(ScratchBase());
  ScratchFolder anacron(ScratchBase());
  if (!MakeNothingDueFolder(ours)) {
    PrintRow(noTermFigure, "-", budget, "-", kNotMeasured);
    PrintRow(ptyFigure, "-", budget, "-", kNotMeasured);
    return;
  }
  MakeAnacronFolder(anacron);
  const Launch login = LoginLaunch(ours.Path());
  const Launch check = AnacronLaunch(anacron.Path());
  // The screen must say so, or the folder was not nothing-due after all.
  const std::string nothing = "Nothing more to do today!";
  for (int i = 0; i < 2; ++i) {  // warm the page cache for both
    TimeOnce(login, false);
    TimeOnce(check, false);
  }
  struct Samples {
    std::vector<double> loginBare, checkBare, loginPty, checkPty, lateness;
  };
  auto measure = [&] {
    Samples s;
    int failed = 0;
    for (int i = 0; i < options.loginRuns; ++i) {
      const Timed a = TimeOnce(login, false);
      const Timed b = TimeOnce(check, false);
      const Timed c = TimeOnce(login, true, nothing);
      const Timed d = TimeOnce(check, true);
      if (a.ok) s.loginBare.push_back(a.ms);
      if (b.ok) s.checkBare.push_back(b.ms);
      if (c.ok) s.loginPty.push_back(c.ms - 1000);
      if (c.lateMs) s.lateness.push_back(*c.lateMs);
      if (d.ok) s.checkPty.push_back(d.ms);
      failed += !a.ok + !b.ok + !c.ok + !d.ok;
    }
    if (failed > 0)
      Note(std::to_string(failed) + " login or anacron runs failed or showed otherwise");
    return s;
  };
  // Wherever the scheduler puts them, as a user's login runs (the verdicts). With --pin, on one
  // CPU first: a login is two processes (lxcmd, and the lumvex it starts) handing over to each
  // other, against anacron's one, and on a machine whose idle processors are slow to wake (a
  // virtual machine's) each hand-over to a sleeping CPU counts against the chain; the unpinned
  // figures then follow, for information.
  cpu_set_t unpinned;
  const int cpu = options.startCpu == -2 ? -1 : PinToQuietCpu(options.startCpu, &unpinned);
  const Samples pinned[2] = {measure(), measure()};  // pinned only with --pin
  if (cpu >= 0) ::sched_setaffinity(0, sizeof unpinned, &unpinned);
  const Samples roaming = cpu >= 0 ? measure() : Samples{};
  // The verdict rows, from both rounds.
  auto judged = [&](const std::string& figure, std::vector<double> Samples::*v,
                    std::vector<double> Samples::*ref) {
    TwoRounds rounds;
    for (int round = 0; round < 2; ++round) {
      if ((pinned[round].*v).empty() || (pinned[round].*ref).empty()) {
        PrintRow(figure, "-", budget, "-", kNotMeasured);
        return;
      }
      rounds.ratio[round] = Median(pinned[round].*v) / Median(pinned[round].*ref);
    }
    PrintRow(figure + " (medians of two rounds of " + std::to_string(options.loginRuns) + ")",
             RoundsValue(rounds) + " (" + Fixed(Median(pinned[1].*v), 2) + " ms)", budget,
             Fixed(Median(pinned[1].*ref), 2) + " ms " + kAnacronReference,
             RoundsVerdict(rounds, kChainRatioBudget));
  };
  auto row = [](const std::string& figure, const std::vector<double>& v,
                const std::vector<double>& ref) {
    if (v.empty() || ref.empty()) {
      PrintRow(figure, "-", "-", "-", kInfo);
      return;
    }
    const double ratio = Median(v) / Median(ref);
    PrintRow(figure + " (median of " + std::to_string(v.size()) + ")",
             Fixed(ratio, 2) + " x (" + Fixed(Median(v), 2) + " ms)", "-",
             Fixed(Median(ref), 2) + " ms " + kAnacronReference, kInfo);
  };
  judged(noTermFigure, &Samples::loginBare, &Samples::checkBare);
  judged(ptyFigure, &Samples::loginPty, &Samples::checkPty);
  PrintRow("  every login pinned to one CPU", cpu >= 0 ? "CPU " + std::to_string(cpu) : "no", "-",
           "-", kInfo);
  if (cpu >= 0) {
    row("  the same unpinned, no terminal", roaming.loginBare, roaming.checkBare);
    row("  the same unpinned, in a terminal, less the 1 s ending", roaming.loginPty,
        roaming.checkPty);
  }
  std::vector<double> lateness = pinned[0].lateness;
  lateness.insert(lateness.end(), pinned[1].lateness.begin(), pinned[1].lateness.end());
  if (!lateness.empty()) {
    g_endingLateMs = Median(lateness);
    g_endingLateMaxMs = *std::max_element(lateness.begin(), lateness.end());
  }
}

// --- a login in a large folder ---------------------------------------------------------------

// The nothing-due login in a folder that also holds 100,000 other files, against the same login
// in the small folder: a start must not read every name of the folder it runs in.
void BenchLargeFolder(const Options& options) {
  Progress("nothing-due login in a folder of " + std::to_string(kLargeFolderFiles) +
           " files against a small one: " + std::to_string(options.loginRuns) +
           " interleaved runs of each, without a terminal");
  const std::string figure = "nothing-due login in a folder of " +
                             std::to_string(kLargeFolderFiles) + " files, no terminal";
  const std::string budget = "<= " + Fixed(kLargeFolderRatioBudget, 1) + " x small folder";
  ScratchFolder small(ScratchBase());
  ScratchFolder large(ScratchBase());
  if (!MakeNothingDueFolder(small) || !MakeNothingDueFolder(large)) {
    PrintRow(figure, "-", budget, "-", kNotMeasured);
    return;
  }
  for (int i = 0; i < kLargeFolderFiles; ++i) {
    const std::string name = (large.Path() / ("note-" + std::to_string(i) + ".txt")).string();
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
      Note("cannot make the large folder: " + std::string(std::strerror(errno)));
      PrintRow(figure, "-", budget, "-", kNotMeasured);
      return;
    }
    ::close(fd);
  }
  const Launch inSmall = LoginLaunch(small.Path());
  const Launch inLarge = LoginLaunch(large.Path());
  for (int i = 0; i < 2; ++i) {  // warm the page cache and the folders' entries
    TimeOnce(inSmall, false);
    TimeOnce(inLarge, false);
  }
  cpu_set_t unpinned;
  const int cpu = options.startCpu == -2 ? -1 : PinToQuietCpu(options.startCpu, &unpinned);
  std::vector<double> smallMs[2], largeMs[2];
  for (int round = 0; round < 2; ++round) {
    for (int i = 0; i < options.loginRuns; ++i) {
      const Timed a = TimeOnce(inSmall, false);
      const Timed b = TimeOnce(inLarge, false);
      if (a.ok) smallMs[round].push_back(a.ms);
      if (b.ok) largeMs[round].push_back(b.ms);
    }
  }
  if (cpu >= 0) ::sched_setaffinity(0, sizeof unpinned, &unpinned);
  TwoRounds rounds;
  for (int round = 0; round < 2; ++round) {
    if (smallMs[round].empty() || largeMs[round].empty()) {
      PrintRow(figure, "-", budget, "-", kNotMeasured);
      return;
    }
    rounds.ratio[round] = Median(largeMs[round]) / Median(smallMs[round]);
  }
  PrintRow(figure + " (medians of two rounds of " + std::to_string(options.loginRuns) + ")",
           RoundsValue(rounds) + " (" + Fixed(Median(largeMs[1]), 2) + " ms)", budget,
           Fixed(Median(smallMs[1]), 2) + " ms the same login in a small folder",
           RoundsVerdict(rounds, kLargeFolderRatioBudget));
}

// --- what the shell lines add to a login, against anacron -------------------------------------

// An interactive login bash on a pty in a HOME of its own, told "exit" by keys typed ahead (a
// shell given a command with -c is a script, which the lines leave alone): bare, or with the
// install's shell lines (written by tools/install --shell-lines-only, the prefix's bin holding
// lumvex and lxcmd) and a run folder with nothing new, so the lines cost one quiet check each
// login.
constexpr const char* kTypedExit = "exit\n";

Launch ShellLogin(const fs::path& home) {
  Launch launch;
  launch.argv = {"/bin/bash", "-i", "-l"};
  launch.env["HISTFILE"] = "/dev/null";
  launch.env["PS1"] = "$ ";
  launch.folder = home;
  launch.env["HOME"] = home.string();
  launch.env["PATH"] = "/usr/bin:/bin";
  launch.env["XDG_CONFIG_HOME"] = (home / ".config").string();
  launch.env["TMUX"] = std::nullopt;
  launch.env["STY"] = std::nullopt;
  launch.env["BASH_ENV"] = std::nullopt;
  return launch;
}

// The install's lines in the home's start-up files; or, with keep false, the same files with
// the lines taken out again, so that both logins read the same files.
bool WriteShellLines(const fs::path& home, const fs::path& prefix, bool keep) {
  fs::create_directories(prefix / "bin");
  if (!fs::exists(prefix / "bin" / "lumvex")) {
    fs::create_symlink(LUMVEX_BINARY, prefix / "bin" / "lumvex");
    fs::create_symlink(LXCMD_BINARY, prefix / "bin" / "lxcmd");
  }
  const fs::path install = fs::path(LUMVEX_DIST_DIR).parent_path() / "tools" / "install";
  const std::string command = "env -i HOME='" + home.string() + "' PATH=/usr/bin:/bin '" +
                              install.string() + "' --shell-lines-only --prefix '" +
                              prefix.string() + "' >/dev/null";
  if (std::system(command.c_str()) != 0) return false;
  if (!keep && std::system((command + " --uninstall").c_str()) != 0) return false;
  return true;
}

void BenchShellLines(const Options& options) {
  Progress("what the shell lines add to an interactive login bash: two rounds of " +
           std::to_string(options.shellRuns) + " interleaved runs of each, unpinned");
  const std::string figure = "what the shell lines add to an interactive login bash, nothing new";
  const std::string budget = RatioBudget(kShellLinesRatioBudget, "anacron");
  if (!fs::exists(BENCH_ANACRON_BINARY) || !fs::exists("/bin/bash")) {
    Note("anacron or bash is missing (bench/run installs anacron)");
    PrintRow(figure, "-", budget, "-", kNotMeasured);
    return;
  }
  ScratchFolder bare(ScratchBase());
  ScratchFolder lined(ScratchBase());
  ScratchFolder anacron(ScratchBase());
  ScratchFolder nothingDue(ScratchBase());
  if (!MakeNothingDueFolder(nothingDue) ||
      !WriteShellLines(bare.Path() / "home", bare.Path() / "prefix", false) ||
      !WriteShellLines(lined.Path() / "home", lined.Path() / "prefix", true)) {
    PrintRow(figure, "-", budget, "-", kNotMeasured);
    return;
  }
  const fs::path run = lined.Path() / "home" / ".lumvex";
  for (const fs::path& folder : {bare.Path() / "home" / ".lumvex", run}) {
    fs::create_directories(folder);
    for (const char* name : {"lumvex.d1", "lumvex.d2", "lx.bat"}) {
      fs::copy_file(nothingDue.Path() / name, folder / name);
    }
  }
  MakeAnacronFolder(anacron);
  const Launch without = ShellLogin(bare.Path() / "home");
  const Launch with = ShellLogin(lined.Path() / "home");
  const Launch check = AnacronLaunch(anacron.Path());
  // The quiet check's status for nothing new is 3, which TimeOnce counts as a failure, so it
  // runs under sh -c and the same sh -c without it is taken off.
  Launch due;
  due.argv = {"/bin/sh", "-c", std::string("'") + LUMVEX_BINARY + "' --due; exit 0"};
  due.folder = run;
  Launch dueRef = due;
  dueRef.argv = {"/bin/sh", "-c", "exit 0"};
  for (int i = 0; i < 2; ++i) {
    TimeOnce(without, true, "", 0, kTypedExit);
    TimeOnce(with, true, "", 0, kTypedExit);
    TimeOnce(check, true);
  }
  // Per round: bash without the lines, with them, anacron's check; the quiet check under sh
  // -c and that sh -c alone, over both rounds.
  std::vector<double> a[2], b[2], c[2], d, e;
  int failed = 0;
  for (int round = 0; round < 2; ++round) {
    for (int i = 0; i < options.shellRuns; ++i) {
      const Timed ta = TimeOnce(without, true, "", 0, kTypedExit);
      const Timed tb = TimeOnce(with, true, "", 0, kTypedExit);
      const Timed tc = TimeOnce(check, true);
      const Timed td = TimeOnce(due, true);
      const Timed te = TimeOnce(dueRef, true);
      if (ta.ok) a[round].push_back(ta.ms);
      if (tb.ok) b[round].push_back(tb.ms);
      if (tc.ok) c[round].push_back(tc.ms);
      if (td.ok) d.push_back(td.ms);
      if (te.ok) e.push_back(te.ms);
      failed += !ta.ok + !tb.ok + !tc.ok + !td.ok + !te.ok;
    }
  }
  if (failed > 0) Note(std::to_string(failed) + " shell, check or anacron runs failed");
  TwoRounds rounds;
  for (int round = 0; round < 2; ++round) {
    if (a[round].empty() || b[round].empty() || c[round].empty()) {
      PrintRow(figure, "-", budget, "-", kNotMeasured);
      return;
    }
    rounds.ratio[round] = (Median(b[round]) - Median(a[round])) / Median(c[round]);
  }
  PrintRow(figure + " (medians of two rounds of " + std::to_string(options.shellRuns) + ")",
           RoundsValue(rounds) + " (" + Fixed(Median(b[1]) - Median(a[1]), 2) + " ms)", budget,
           Fixed(Median(c[1]), 2) + " ms " + kAnacronReference + ", in a terminal",
           RoundsVerdict(rounds, kShellLinesRatioBudget));
  PrintRow("  bash -i -l without and with the lines",
           Fixed(Median(a[1]), 2) + " / " + Fixed(Median(b[1]), 2) + " ms", "-", "-", kInfo);
  if (!d.empty() && !e.empty()) {
    PrintRow("  the quiet check alone, lumvex --due, in a terminal (less its sh -c)",
             Fixed(Median(d) - Median(e), 2) + " ms", "-", Fixed(Median(c[1]), 2) + " ms anacron",
             kInfo);
  }
}

// --- the quiet check against one program start ----------------------------------------------

// lumvex --due in a run folder with nothing new (status 3), against the one-byte program, both
// fork to exit on the pty, interleaved: what a shell line's check costs beyond any program's
// start.
void BenchDueCheck(const Options& options) {
  Progress("the quiet check against one program start: two rounds of " +
           std::to_string(options.startRuns) + " interleaved runs of each");
  const std::string figure = "lumvex --due, nothing new, fork to exit in a terminal";
  const std::string budget = RatioBudget(kDueRatioBudget, "one-byte program");
  ScratchFolder folder(ScratchBase());
  if (!MakeNothingDueFolder(folder)) {
    PrintRow(figure, "-", budget, "-", kNotMeasured);
    return;
  }
  Launch due;
  due.argv = {LUMVEX_BINARY, "--due"};
  due.folder = folder.Path();
  Launch reference;
  reference.argv = {BENCH_ONE_BYTE_BINARY};
  reference.folder = folder.Path();
  for (int i = 0; i < 5; ++i) {
    TimeOnce(due, true, "", kDueNothingStatus);
    TimeOnce(reference, true);
  }
  std::vector<double> checks[2], starts[2];
  int failed = 0;
  for (int round = 0; round < 2; ++round) {
    for (int i = 0; i < options.startRuns; ++i) {
      const Timed t = TimeOnce(due, true, "", kDueNothingStatus);
      const Timed r = TimeOnce(reference, true);
      if (t.ok) checks[round].push_back(t.ms);
      if (r.ok) starts[round].push_back(r.ms);
      failed += !t.ok + !r.ok;
    }
  }
  if (failed > 0) Note(std::to_string(failed) + " quiet checks or one-byte starts failed");
  TwoRounds rounds;
  for (int round = 0; round < 2; ++round) {
    if (checks[round].empty() || starts[round].empty()) {
      PrintRow(figure, "-", budget, "-", kNotMeasured);
      return;
    }
    rounds.ratio[round] = Median(checks[round]) / Median(starts[round]);
  }
  PrintRow(figure + " (medians of two rounds of " + std::to_string(options.startRuns) + ")",
           RoundsValue(rounds) + " (" + Fixed(Median(checks[1]) * 1000, 0) + " us)", budget,
           Fixed(Median(starts[1]) * 1000, 0) + " us one-byte program, fork to exit",
           RoundsVerdict(rounds, kDueRatioBudget));
}

// --- frames against ncursesw ----------------------------------------------------------------

// What a frame draws: everything but the sequences that only set the terminal up (private modes
// such as the alternate screen and the cursor's visibility, keypad modes, window operations),
// which each program sends once and which change no cell.
size_t DrawingBytes(std::string_view out) {
  size_t setUp = 0;
  for (size_t i = 0; i + 1 < out.size(); ++i) {
    if (out[i] != '\x1b') continue;
    if (out[i + 1] == '=' || out[i + 1] == '>') {
      setUp += 2;
      ++i;
      continue;
    }
    if (out[i + 1] != '[') continue;
    size_t j = i + 2;
    const bool isPrivate = j < out.size() && out[j] == '?';
    if (isPrivate) ++j;
    while (j < out.size() && ((out[j] >= '0' && out[j] <= '9') || out[j] == ';')) ++j;
    if (j >= out.size()) break;
    const char final = out[j];
    if ((isPrivate && (final == 'h' || final == 'l')) || (!isPrivate && final == 't')) {
      setUp += j - i + 1;
    }
    i = j;
  }
  return out.size() - setUp;
}

struct Frame {
  std::string picture;
  size_t bytes = 0;    // everything sent up to the read that completed the picture
  size_t drawing = 0;  // the same less the set-up sequences
};

// Runs `launch` on a terminal, waits until its output settles and takes that screen as the
// frame; `mustShow` checks it is the screen meant.
std::optional<Frame> SettledFrame(const Launch& launch, const std::string& mustShow) {
  PtySession session;
  if (!session.Start(launch)) {
    Note(session.Error());
    return std::nullopt;
  }
  session.ReadUntilQuiet(300, 5000);
  ReplayScreen screen;
  screen.Feed(session.Output());
  Frame f{screen.Picture()};
  if (screen.Dump().find(mustShow) == std::string::npos) {
    Note("the screen did not show \"" + mustShow + "\":\n" + screen.Dump());
    return std::nullopt;
  }
  const int i = FirstChunkShowing(session.Output(), session.Chunks(), f.picture);
  if (i < 0) return std::nullopt;
  f.bytes = session.Chunks()[static_cast<size_t>(i)].end;
  f.drawing = DrawingBytes(std::string_view(session.Output()).substr(0, f.bytes));
  session.SignalProgram(SIGTERM);
  session.Finish();
  return f;
}

// The same picture drawn by ncursesw; nullopt if it could not draw exactly that picture.
std::optional<Frame> NcursesFrame(const ScratchFolder& folder, const Frame& ours) {
  folder.Write("picture.txt", ours.picture);
  Launch launch;
  launch.argv = {BENCH_NCURSES_FRAME_BINARY, (folder.Path() / "picture.txt").string()};
  launch.folder = folder.Path();
  PtySession session;
  if (!session.Start(launch)) return std::nullopt;
  session.ReadUntilQuiet(300, 5000);
  const int i = FirstChunkShowing(session.Output(), session.Chunks(), ours.picture);
  session.Send("q");
  session.Finish();
  if (i < 0) {
    ReplayScreen screen;
    screen.Feed(session.Output());
    Note("ncursesw did not draw the same picture:\n" + screen.Dump());
    return std::nullopt;
  }
  Frame f{ours.picture};
  f.bytes = session.Chunks()[static_cast<size_t>(i)].end;
  f.drawing = DrawingBytes(std::string_view(session.Output()).substr(0, f.bytes));
  return f;
}

void BenchFrames() {
  Progress("frames against ncursesw drawing the same screens");
  struct Screen {
    std::string name;
    std::string arg;
    std::vector<ItemLine> items;  // empty: the nothing-due folder
    std::string mustShow;
  };
  const std::vector<ItemLine> longItems = testing::FullWidthItems();
  const std::vector<Screen> screens = {
      {"the nothing-due screen (lumvex, all ten items done today)", "", {}, "Nothing more"},
      {"the list frame, ten items with short commands (lumvex /L)", "/L", TenShortItems("N"),
       "Cut Off Time"},
      {"the list frame, ten long items (lumvex /L)", "/L", longItems, "Cut Off Time"},
  };
  ScratchFolder work(ScratchBase());
  for (const Screen& sc : screens) {
    ScratchFolder folder(ScratchBase());
    if (sc.items.empty()) {
      if (!MakeNothingDueFolder(folder)) {
        PrintRow("bytes of " + sc.name, "-", "<= ncursesw", "-", kNotMeasured);
        continue;
      }
    } else {
      WriteItems(folder, sc.items);
    }
    Launch launch = Lumvex(folder, sc.arg);
    if (sc.arg.empty()) launch.argv.pop_back();
    const auto ours = SettledFrame(launch, sc.mustShow);
    if (!ours) {
      PrintRow("bytes of " + sc.name, "-", "<= ncursesw", "-", kNotMeasured);
      continue;
    }
    if (sc.arg == "/L" && sc.items.front().command == "true") {
      PrintRow("bytes of the first list frame, ten items with short commands",
               std::to_string(ours->bytes), "< 6000", "-",
               Verdict(ours->bytes < kListFrameBytesBudget));
    }
    const auto theirs = NcursesFrame(work, *ours);
    if (!theirs) {
      PrintRow("bytes drawn for " + sc.name, std::to_string(ours->drawing), "<= ncursesw", "-",
               kNotMeasured);
      continue;
    }
    PrintRow("bytes drawn for " + sc.name + ", set-up excluded", std::to_string(ours->drawing),
             "<= ncursesw", std::to_string(theirs->drawing) + " ncursesw, same picture",
             Verdict(ours->drawing <= theirs->drawing));
    PrintRow("  the same with each program's terminal set-up", std::to_string(ours->bytes), "-",
             std::to_string(theirs->bytes) + " ncursesw", kInfo);
  }
}

// --- the fixed waits ------------------------------------------------------------------------

// How late a 3 s wait returns: the out-of-step message waits 3 s, as the notice of a
// high-priority item does, and then draws the setup editor without saving anything first, so
// the gap between the two frames less 3 s is the wait's lateness and a frame's drawing.
void BenchWaits(const Options& options) {
  Progress("fixed waits: " + std::to_string(options.waitRuns) + " out-of-step messages (3 s each)");
  std::vector<double> late;
  for (int i = 0; i < options.waitRuns; ++i) {
    ScratchFolder folder(ScratchBase());
    WriteItems(folder, {{"Named", "L", "N", "true"}, {"Named without a command", "L", "N", ""}});
    PtySession session;
    if (!session.Start(Lumvex(folder, "/L"))) continue;
    session.ReadUntilQuiet(300, 5000);  // the message
    const size_t messageEnd = session.Output().size();
    session.ReadUntilBytes(messageEnd + 1, 5000);  // the wait, then the editor
    session.ReadUntilQuiet(300, 5000);
    const std::string message = ScreenAt(session, messageEnd);
    const std::string editor = ScreenAt(session, session.Output().size());
    session.SignalProgram(SIGTERM);
    session.Finish();
    const std::vector<Burst> bursts = Bursts(session.Chunks(), 2000000000LL);
    if (bursts.size() < 2 ||
        message.find("Data files out of sync or corrupt") == std::string::npos ||
        editor.find("Cut Off Time") == std::string::npos) {
      Note("the out-of-step start did not show its message and then the editor:\n" + message +
           editor);
      continue;
    }
    late.push_back(static_cast<double>(bursts[1].firstNs - bursts[0].lastNs) / 1e6 - 3000);
  }
  const std::string figure =
      "how late a 3 s wait returns (the out-of-step message's, as the "
      "notice's; to the editor's first output)";
  if (late.empty()) {
    PrintRow(figure, "-", "<= 2 ms", "-", kNotMeasured);
  } else {
    PrintRow(figure + " (median of " + std::to_string(late.size()) + ")",
             Fixed(Median(late), 2) + " ms", "<= 2 ms",
             "largest " + Fixed(*std::max_element(late.begin(), late.end()), 2) + " ms",
             Verdict(Median(late) <= kWaitLateBudgetMs));
  }
  const std::string endingFigure =
      "how late the 1 s ending's wait returns (nothing-due login in a terminal, to the "
      "terminal's restoring)";
  if (!g_endingLateMs) {
    PrintRow(endingFigure, "-", "<= 2 ms", "-", kNotMeasured);
  } else {
    PrintRow(endingFigure, Fixed(*g_endingLateMs, 2) + " ms", "<= 2 ms",
             "largest " + Fixed(g_endingLateMaxMs, 2) + " ms",
             Verdict(*g_endingLateMs <= kWaitLateBudgetMs));
  }
  PrintRow("  how late one 3 s timed wait of the benchmark's own returns (pselect, no slack set)",
           Fixed(WaitOvershootMs(3), 2) + " ms", "-", "-", kInfo);
}

// --- idle screens ---------------------------------------------------------------------------

// The measured program: the one child of the spawner.
std::optional<pid_t> ProgramPid(pid_t spawner) {
  std::ifstream children("/proc/" + std::to_string(spawner) + "/task/" + std::to_string(spawner) +
                         "/children");
  long pid = 0;
  if (children >> pid && pid > 0) return static_cast<pid_t>(pid);
  return std::nullopt;
}

// Every time the process gave up the processor or was taken off it so far (/proc status).
std::optional<long> ContextSwitches(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  long total = 0;
  int found = 0;
  while (std::getline(status, line)) {
    for (const char* key : {"voluntary_ctxt_switches:", "nonvoluntary_ctxt_switches:"}) {
      if (line.rfind(key, 0) == 0) {
        total += std::atol(line.c_str() + std::strlen(key));
        ++found;
      }
    }
  }
  if (found != 2) return std::nullopt;
  return total;
}

// How often a screen that waits for a key wakes up: its context switches over a few quiet
// seconds, once its first frame is out.
void BenchIdle() {
  constexpr int kIdleSeconds = 5;
  Progress("idle screens: the list and the setup editor, " + std::to_string(kIdleSeconds) +
           " s each");
  for (const char* mode : {"/L", "/S"}) {
    const std::string figure =
        std::string("wake-ups a second of an idle screen (lumvex ") + mode + ", waiting for a key)";
    ScratchFolder folder(ScratchBase());
    WriteItems(folder, {{"Named", "L", "N", "true"}});
    PtySession session;
    std::optional<long> before;
    std::optional<long> after;
    if (session.Start(Lumvex(folder, mode))) {
      session.ReadUntilQuiet(300, 5000);
      if (const auto pid = ProgramPid(session.SpawnerPid())) {
        before = ContextSwitches(*pid);
        std::this_thread::sleep_for(std::chrono::seconds(kIdleSeconds));
        after = ContextSwitches(*pid);
      }
      session.SignalProgram(SIGTERM);
      session.Finish();
    }
    if (!before || !after) {
      PrintRow(figure, "-", "<= 2", "-", kNotMeasured);
      continue;
    }
    const double perSecond = static_cast<double>(*after - *before) / kIdleSeconds;
    PrintRow(figure, Fixed(perSecond, 1), "<= 2",
             std::to_string(*after - *before) + " in " + std::to_string(kIdleSeconds) + " s",
             Verdict(perSecond <= kIdleWakeUpsBudget));
  }
}

int Usage() {
  std::fputs(
      "usage: terminal_bench [--start-runs N] [--pin | --start-cpu N] [--login-runs N]\n"
      "                      [--shell-runs N] [--chains N] [--no-tmpfs] [GROUP...]\n"
      "groups: start due frames login folder shells waits idle countdown editor memory handoff "
      "(default: all)\n",
      stderr);
  return 2;
}

}  // namespace
}  // namespace lumvex::bench

int main(int argc, char** argv) {
  using namespace lumvex::bench;
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--start-runs" && i + 1 < argc) {
      options.startRuns = std::max(1, std::atoi(argv[++i]));
    } else if (arg == "--chains" && i + 1 < argc) {
      options.chains = std::max(1, std::atoi(argv[++i]));
    } else if (arg == "--start-cpu" && i + 1 < argc) {
      options.startCpu = std::max(0, std::atoi(argv[++i]));
    } else if (arg == "--login-runs" && i + 1 < argc) {
      options.loginRuns = std::max(1, std::atoi(argv[++i]));
    } else if (arg == "--shell-runs" && i + 1 < argc) {
      options.shellRuns = std::max(1, std::atoi(argv[++i]));
    } else if (arg == "--pin") {
      options.startCpu = -1;
    } else if (arg == "--no-pin") {
      options.startCpu = -2;
    } else if (arg == "--no-tmpfs") {
      options.tmpfsChain = false;
    } else if (!arg.empty() && arg[0] != '-') {
      options.only.push_back(arg);
    } else {
      return Usage();
    }
  }
  // A child's ending must not take the benchmark with it.
  ::signal(SIGPIPE, SIG_IGN);
  if (options.Wants("start")) BenchStart(options);
  if (options.Wants("due")) BenchDueCheck(options);
  if (options.Wants("frames")) BenchFrames();
  if (options.Wants("login")) BenchLogin(options);
  if (options.Wants("folder")) BenchLargeFolder(options);
  if (options.Wants("shells")) BenchShellLines(options);
  if (options.Wants("waits")) BenchWaits(options);
  if (options.Wants("idle")) BenchIdle();
  if (options.Wants("countdown")) BenchCountdown();
  if (options.Wants("editor")) BenchEditor();
  if (options.Wants("memory")) BenchOtherModes();
  ReportMemory();
  if (options.Wants("handoff")) BenchHandOff(options);
  return 0;
}

// In-process cost of building one frame with the diffing presenter: a frame with one changed
// cell against a frame in which every cell changed, and the cases around them.
#include <benchmark/benchmark.h>

#include <map>
#include <string>

#include "budget_table.h"
#include "platform/frame_presenter.h"
#include "platform/text_screen.h"

namespace lumvex::bench {
namespace {

// A screen shaped like the item list: a blue title row, the double-line frame on light grey
// with a few items and commands, a blue bottom row.
TextScreen ListLikeScreen() {
  TextScreen s;
  SetPalette5(s, 63);
  SetColours(s, 14, 1);
  WriteAt(s, 1, 1, std::string(80, ' '));
  WriteAt(s, 1, 37, "LUMVEX");
  SetColours(s, 0, 3);
  WriteAt(s, 2, 1, std::string(80, ' '));
  WriteAt(s, 2, 26, "Last Run: 01-15-1995 at 9:05");
  SetColours(s, 15, 7);
  for (int row = 3; row <= 24; ++row) WriteAt(s, row, 1, std::string(80, ' '));
  WriteAt(s, 3, 3, "NAME");
  WriteAt(s, 3, 63, "PRIORITY  STATUS");
  WriteAt(s, 4, 2, "\xC9" + std::string(76, '\xCD') + "\xBB");
  for (int item = 1; item <= 10; ++item) {
    const int row = 3 + 2 * item;
    SetColours(s, 15, 7);
    WriteAt(s, row, 2, "\xBA");
    WriteAt(s, row, 79, "\xBA");
    WriteAt(s, row + 1, 2, "\xCC" + std::string(76, '\xCD') + "\xB9");
    SetColours(s, 0, 7);
    WriteAt(s, row, 4, "Item number " + std::to_string(item));
    WriteAt(s, row, 66, "L");
    WriteAt(s, row, 75, "N");
    SetColours(s, 1, 7);
    WriteAt(s, row + 1, 30, "echo item " + std::to_string(item));
  }
  SetColours(s, 15, 7);
  WriteAt(s, 24, 2, "\xC8" + std::string(76, '\xCD') + "\xBC");
  SetColours(s, 14, 1);
  WriteAt(s, 25, 1, std::string(79, ' '));
  return s;
}

// The same screen with a different character in every cell and the same colours.
TextScreen EveryCellOther(const TextScreen& base) {
  TextScreen s = base;
  for (Cell& cell : s.cells) cell.ch = cell.ch == ' ' ? '.' : ' ';
  return s;
}

struct Shown {
  PresenterState state;
  std::string out;
};

// The presenter after the first frame of `screen`, as a running program has it.
Shown AfterFirstFrame(const TextScreen& screen) {
  Shown shown;
  SetTerminalSize(shown.state, kScreenRows, kScreenCols);
  BuildFrame(screen, shown.state, shown.out);
  shown.out.reserve(32768);
  return shown;
}

void BM_FrameOneCellChanged(benchmark::State& state) {
  TextScreen screen = ListLikeScreen();
  Shown shown = AfterFirstFrame(screen);
  Cell& cell = screen.cells[11 * kScreenCols + 39];
  size_t bytes = 0;
  for (auto _ : state) {
    cell.ch = cell.ch == 'a' ? 'b' : 'a';
    shown.out.clear();
    BuildFrame(screen, shown.state, shown.out);
    benchmark::DoNotOptimize(shown.out.data());
    bytes = shown.out.size();
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_FrameOneCellChanged);

void BM_FrameEveryCellChanged(benchmark::State& state) {
  const TextScreen a = ListLikeScreen();
  const TextScreen b = EveryCellOther(a);
  Shown shown = AfterFirstFrame(a);
  bool showingA = true;
  size_t bytes = 0;
  for (auto _ : state) {
    showingA = !showingA;
    shown.out.clear();
    BuildFrame(showingA ? a : b, shown.state, shown.out);
    benchmark::DoNotOptimize(shown.out.data());
    // The two directions send different amounts; the count is always that of the way to `b`,
    // whatever the number of iterations.
    if (!showingA) bytes = shown.out.size();
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_FrameEveryCellChanged);

void BM_FrameNothingChanged(benchmark::State& state) {
  const TextScreen screen = ListLikeScreen();
  Shown shown = AfterFirstFrame(screen);
  for (auto _ : state) {
    shown.out.clear();
    BuildFrame(screen, shown.state, shown.out);
    benchmark::DoNotOptimize(shown.out.data());
  }
}
BENCHMARK(BM_FrameNothingChanged);

void BM_FrameFullRepaint(benchmark::State& state) {
  const TextScreen screen = ListLikeScreen();
  Shown shown = AfterFirstFrame(screen);
  size_t bytes = 0;
  for (auto _ : state) {
    InvalidateFrame(shown.state);
    shown.out.clear();
    BuildFrame(screen, shown.state, shown.out);
    benchmark::DoNotOptimize(shown.out.data());
    bytes = shown.out.size();
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_FrameFullRepaint);

// Keeps each benchmark's CPU time per frame (the median when repetitions are asked for) while
// the console report goes on as usual.
class RecordingReporter : public benchmark::ConsoleReporter {
 public:
  // Plain text: the output goes to a log as well as to the screen.
  RecordingReporter() : ConsoleReporter(OO_Tabular) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      const std::string name = run.run_name.function_name;
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      const bool plain = run.run_type == Run::RT_Iteration;
      if (median || (plain && !medians_.count(name))) {
        cpuNs[name] = run.GetAdjustedCPUTime();
        if (median) medians_[name] = true;
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> cpuNs;

 private:
  std::map<std::string, bool> medians_;
};

}  // namespace
}  // namespace lumvex::bench

int main(int argc, char** argv) {
  using namespace lumvex::bench;
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RecordingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  const auto& t = reporter.cpuNs;
  const auto one = t.find("BM_FrameOneCellChanged");
  const auto all = t.find("BM_FrameEveryCellChanged");
  if (one == t.end() || all == t.end() || all->second <= 0) {
    PrintRow("frame, one changed cell / every cell changed", "-", "<= 0.100", "-", kNotMeasured);
    return 0;
  }
  const double ratio = one->second / all->second;
  PrintRow("frame, one changed cell / every cell changed", Fixed(ratio, 3), "<= 0.100",
           Fixed(all->second, 0) + " ns every cell; " + Fixed(one->second, 0) + " ns one cell",
           Verdict(ratio <= 0.1));
  return 0;
}

// The frame builder's output read back through libvterm, a terminal emulator that erases in the
// background colour in effect as xterm-like terminals do: every frame of real runs (first frames
// and diffs) must leave exactly the model's characters and colours; the frames must stay within
// their byte budgets; a terminal below 80x25 must show the size notice and nothing else.
#include <gtest/gtest.h>
#include <vterm.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "app/start_up.h"
#include "platform/cp437.h"
#include "platform/frame_presenter.h"
#include "support/data_file_bytes.h"
#include "support/fake_platform.h"
#include "support/keys.h"

namespace lumvex {
namespace {

using testing::FakePlatform;
using testing::ItemLine;

// A libvterm screen of a given size holding stale coloured content, as a terminal has before a
// repaint.
class VtermView {
 public:
  VtermView(int rows, int cols) : rows_(rows), cols_(cols) {
    vt_ = vterm_new(rows, cols);
    vterm_set_utf8(vt_, 1);
    screen_ = vterm_obtain_screen(vt_);
    vterm_screen_reset(screen_, 1);
    Stale();
  }
  ~VtermView() { vterm_free(vt_); }
  VtermView(const VtermView&) = delete;
  VtermView& operator=(const VtermView&) = delete;

  void Feed(std::string_view bytes) {
    vterm_input_write(vt_, bytes.data(), bytes.size());
    vterm_screen_flush_damage(screen_);
  }
  // A new window size keeps what fits, as terminals do on a resize.
  void Resize(int rows, int cols) {
    rows_ = rows;
    cols_ = cols;
    vterm_set_size(vt_, rows, cols);
    Stale();
  }

  struct Seen {
    char32_t ch;
    int fg;  // palette index; -1 the default colour
    int bg;
  };
  Seen At(int row, int col) const {
    VTermScreenCell cell{};
    vterm_screen_get_cell(screen_, VTermPos{row - 1, col - 1}, &cell);
    return {cell.chars[0] == 0 ? U' ' : static_cast<char32_t>(cell.chars[0]), Index(cell.fg),
            Index(cell.bg)};
  }
  std::string RowText(int row) const {
    std::string text;
    for (int c = 1; c <= cols_; ++c) {
      const char32_t ch = At(row, c).ch;
      text += ch < 0x80 ? static_cast<char>(ch) : '?';
    }
    return text;
  }

  // Empty when the 80x25 area shows `screen` exactly and everything beyond it is blank in the
  // default colours; otherwise the first cell that differs.
  std::string Difference(const TextScreen& screen, bool utf8) const {
    for (int r = 1; r <= rows_; ++r) {
      for (int c = 1; c <= cols_; ++c) {
        const Seen got = At(r, c);
        Seen want{U' ', -1, -1};
        if (r <= kScreenRows && c <= kScreenCols) {
          const Cell& cell = CellAt(screen, r, c);
          want = {utf8 ? FirstCodePoint(Cp437Utf8(cell.ch))
                       : static_cast<char32_t>(Cp437Ascii(cell.ch)),
                  SgrIndex(ForegroundSgr(cell.fg, screen.palette5)),
                  SgrIndex(BackgroundSgr(cell.bg, screen.palette5))};
        }
        if (got.ch != want.ch || got.fg != want.fg || got.bg != want.bg) {
          return "cell " + std::to_string(r) + "," + std::to_string(c) + " shows U+" +
                 std::to_string(got.ch) + " " + std::to_string(got.fg) + "/" +
                 std::to_string(got.bg) + ", want U+" + std::to_string(want.ch) + " " +
                 std::to_string(want.fg) + "/" + std::to_string(want.bg);
        }
      }
    }
    return {};
  }

 private:
  void Stale() {
    std::string junk = "\x1b[H\x1b[35;41m";
    for (int r = 1; r <= rows_; ++r) {
      junk += "\x1b[" + std::to_string(r) + "H" + std::string(static_cast<size_t>(cols_), '#');
    }
    Feed(junk + "\x1b[0m");
  }
  static int Index(const VTermColor& colour) {
    if (VTERM_COLOR_IS_DEFAULT_FG(&colour) || VTERM_COLOR_IS_DEFAULT_BG(&colour)) return -1;
    return VTERM_COLOR_IS_INDEXED(&colour) ? colour.indexed.idx : -2;
  }
  static int SgrIndex(int sgr) {
    if (sgr >= 100) return sgr - 100 + 8;
    if (sgr >= 90) return sgr - 90 + 8;
    return sgr % 10;
  }
  static char32_t FirstCodePoint(std::string_view utf8) {
    const auto b = static_cast<unsigned char>(utf8[0]);
    if (b < 0x80) return b;
    char32_t cp = b < 0xE0 ? b & 0x1F : b < 0xF0 ? b & 0x0F : b & 0x07;
    for (size_t i = 1; i < utf8.size(); ++i) cp = (cp << 6) | (utf8[i] & 0x3F);
    return cp;
  }

  int rows_;
  int cols_;
  VTerm* vt_ = nullptr;
  VTermScreen* screen_ = nullptr;
};

// The fake platform, keeping the screen model at every point where the real one presents.
class Recording : public FakePlatform {
 public:
  std::vector<TextScreen> shots;
  void Present() override {
    Shot();
    FakePlatform::Present();
  }
  bool KeyWaiting() override {
    Shot();
    return FakePlatform::KeyWaiting();
  }
  Key ReadKey() override {
    Shot();
    return FakePlatform::ReadKey();
  }
  void Idle(double seconds) override {
    Shot();
    FakePlatform::Idle(seconds);
  }
  void Wait(double seconds) override {
    Shot();
    FakePlatform::Wait(seconds);
  }
  void Beep() override {
    Shot();
    FakePlatform::Beep();
  }

 private:
  void Shot() {
    if (shots.empty() || !(shots.back().cells == screen.cells) ||
        shots.back().palette5 != screen.palette5) {
      shots.push_back(screen);
    }
  }
};

void PutFiles(FakePlatform& p, const std::string& runRecord, const std::vector<ItemLine>& items) {
  p.PutFile("lumvex.d1", testing::FirstDataFile(runRecord, testing::SlotsOf(items)));
  p.PutFile("lumvex.d2", testing::SecondDataFile(testing::CommandsOf(items)));
}

// A run day opened on 14 June 2024 at 10:00 with the cut-off at 4:00.
constexpr const char* kRunRecord = "\"06-14-2024\",11854,36000,14400";

std::vector<ItemLine> ShortItems() {
  return testing::ShortItems("N", [](int i) { return "echo " + std::to_string(i); });
}

std::vector<ItemLine> StarterItems() {
  return {{"Say good morning", "L", "N", "echo Good morning from Lumvex; sleep 2"},
          {"Show the date and time", "M", "N", "date; sleep 2"},
          {"Free space in this folder", "H", "N", "df -h .; sleep 2"}};
}

struct RunCase {
  const char* name;
  std::vector<ItemLine> items;
  const char* tail;
  std::vector<Key> keys;  // one a second from the first second on
  int day = 14;           // of June 2024, at 10:01:40
};

// Every screen of a run as the real platform would present it.
std::vector<TextScreen> Screens(const RunCase& run) {
  Recording p;
  p.SetClock(2024, 6, run.day, 36100);
  PutFiles(p, kRunRecord, run.items);
  double at = 1;
  for (const Key key : run.keys) p.AddKey(key, at++);
  RunProgram(p, p.runFolder, run.tail);
  return p.shots;
}

using testing::keys::kEsc;
using testing::keys::kShiftTab;
using testing::keys::kTab;

// The runs whose frames are checked: the nothing-due start, the list mode with short, long and
// starter items, the run loop's countdowns and hand-off, and an editor walk over every field
// with typed characters, the highlight shown on the bright background set.
std::vector<RunCase> Runs() {
  std::vector<ItemLine> done = StarterItems();
  for (ItemLine& item : done) item.status = "D";
  std::vector<Key> walk = {kTab, kTab, 'x'};
  for (int i = 0; i < 3; ++i) walk.push_back(kTab);
  walk.push_back('y');
  for (int i = 0; i < 36; ++i) walk.push_back(kTab);
  for (int i = 0; i < 4; ++i) walk.push_back(kShiftTab);
  walk.push_back('z');
  walk.push_back(kEsc);
  return {
      {"nothing due", done, "", {}},
      {"list, short commands", ShortItems(), "/L", {'q'}},
      {"list, long items", testing::FullWidthItems(), "/L", {'q'}},
      {"list, starter items", StarterItems(), "/L", {'q'}},
      {"run loop, countdowns",
       ShortItems(),
       "",
       {kNoKey, kNoKey, kNoKey, kNoKey, kNoKey, kNoKey, kNoKey, kNoKey, kNoKey, kNoKey, kNoKey,
        'x'},
       15},
      {"editor walk", StarterItems(), "/S", walk},
  };
}

// Whether `frame` erases cells in a colour of its own: EL, ECH, or ED after any colour but the
// default.
bool ErasesInColour(std::string_view frame) {
  std::string_view lastSgr = "0";
  for (size_t i = frame.find("\x1b["); i != std::string_view::npos;
       i = frame.find("\x1b[", i + 1)) {
    const size_t end = frame.find_first_not_of("0123456789;", i + 2);
    if (end == std::string_view::npos) return false;
    const std::string_view params = frame.substr(i + 2, end - i - 2);
    if (frame[end] == 'm') lastSgr = params;
    if (frame[end] == 'K' || frame[end] == 'X') return true;
    if (frame[end] == 'J' && lastSgr != "0") return true;
  }
  return false;
}

std::string Frame(const TextScreen& screen, PresenterState& state) {
  std::string out;
  BuildFrame(screen, state, out);
  return out;
}

TEST(FramePresenterVtermTest, EveryFrameOfRealRunsShowsTheModelCellForCell) {
  // Given the screens of real runs presented in order, libvterm should show exactly the model's
  // characters and colours after each frame, in UTF-8 and in the ASCII stand-ins, with and
  // without erasing, on a terminal of the screen's size and on a larger one.
  struct Setup {
    int rows;
    int cols;
    bool utf8;
    bool erase;
  };
  bool highlightSeen = false;
  for (const RunCase& run : Runs()) {
    const std::vector<TextScreen> screens = Screens(run);
    // The nothing-due start presents once: its last frame, the cleared screen, is never sent.
    ASSERT_FALSE(screens.empty()) << run.name;
    for (const TextScreen& screen : screens) {
      for (const Cell& cell : screen.cells) {
        highlightSeen |= cell.bg == kMagenta && screen.palette5 == kPaletteBrightWhite;
      }
    }
    for (const Setup setup : {Setup{25, 80, true, true}, Setup{25, 80, false, true},
                              Setup{25, 80, true, false}, Setup{30, 100, true, true}}) {
      SCOPED_TRACE(std::string(run.name) + " at " + std::to_string(setup.rows) + "x" +
                   std::to_string(setup.cols) + (setup.utf8 ? "" : ", ASCII") +
                   (setup.erase ? "" : ", no erasing"));
      VtermView term(setup.rows, setup.cols);
      PresenterState state;
      state.utf8 = setup.utf8;
      state.backColourErase = setup.erase;
      SetTerminalSize(state, setup.rows, setup.cols);
      for (size_t i = 0; i < screens.size(); ++i) {
        const std::string out = Frame(screens[i], state);
        if (!setup.erase) {
          EXPECT_FALSE(ErasesInColour(out)) << "frame " << i;
        }
        term.Feed(out);
        ASSERT_EQ(term.Difference(screens[i], setup.utf8), "") << "frame " << i;
      }
    }
  }
  EXPECT_TRUE(highlightSeen) << "no frame showed the highlight on the bright background set";
}

TEST(FramePresenterVtermTest, FramesStayWithinTheirBudgets) {
  // Given the screens of real runs, the first frames should be no larger than a small ncursesw
  // program (ncurses 6.4, TERM=xterm-256color) sends for the same screen: nothing due 401
  // bytes, short commands 4,540, long items 3,574, starter items 3,851. (This presenter sent
  // 2,157, 4,416, 3,018 and 4,124 before it erased blank runs; 174, 3,488, 2,612, 3,268 while it
  // priced its cursor moves and cleared in the most frequent blank; 275, 3,708, 2,769, 3,320
  // with its plain rules.)
  struct Budget {
    const char* run;
    size_t firstFrame;
  };
  const Budget budgets[] = {{"nothing due", 401},
                            {"list, short commands", 4540},
                            {"list, long items", 3574},
                            {"list, starter items", 3851}};
  int checked = 0;
  for (const RunCase& run : Runs()) {
    for (const Budget& budget : budgets) {
      if (std::string(run.name) != budget.run) continue;
      const std::vector<TextScreen> screens = Screens(run);
      PresenterState state;
      EXPECT_LE(Frame(screens.front(), state).size(), budget.firstFrame) << run.name;
      ++checked;
    }
  }
  EXPECT_EQ(checked, 4);
}

// The bytes of a sequence of frames: the whole and the largest single frame.
struct FrameBytes {
  size_t total = 0;
  size_t largest = 0;
  void Add(std::string_view frame) {
    total += frame.size();
    largest = std::max(largest, frame.size());
  }
};

// Scattered edits and blank runs in random colours, with a palette change now and then.
std::vector<TextScreen> RandomScreens(unsigned seed, int count) {
  std::mt19937 rng(seed);
  // One draw a statement: the order of a call's arguments is the compiler's choice.
  auto draw = [&rng](unsigned n) { return static_cast<int>(rng() % n); };
  TextScreen screen;
  std::vector<TextScreen> screens;
  for (int frame = 0; frame < count; ++frame) {
    const int edits = draw(12);
    for (int e = 0; e < edits; ++e) {
      const int fg = draw(16);
      SetColours(screen, fg, draw(8));
      std::string text(static_cast<size_t>(draw(6) + 1), ' ');
      for (char& c : text) c = static_cast<char>(draw(256));
      if (draw(3) == 0) {
        const auto length = static_cast<size_t>(draw(80) + 1);
        text.assign(length, draw(2) == 0 ? ' ' : '\0');
      }
      const int row = draw(25) + 1;
      WriteAt(screen, row, draw(80) + 1, text);
    }
    if (draw(20) == 0) SetPalette5(screen, screen.palette5 == 63 ? 5 : 63);
    screens.push_back(screen);
  }
  return screens;
}

TEST(FramePresenterVtermTest, FramesStayWithinTheirRecordedBytes) {
  // Given the screens of real runs (and of random edits) presented in order, no frame should be
  // larger than the largest recorded for its sequence, nor the sequence larger in all: a change
  // that sends more has to say so here. (Checked cell for cell above.)
  struct Setup {
    const char* name;
    int rows;
    int cols;
    bool utf8;
    bool erase;
  };
  const Setup setups[] = {{"utf8", 25, 80, true, true},
                          {"ascii", 25, 80, false, true},
                          {"no erasing", 25, 80, true, false},
                          {"100x30", 30, 100, true, true}};
  struct Sequence {
    std::string name;
    std::vector<TextScreen> screens;
  };
  std::vector<Sequence> sequences;
  for (const RunCase& run : Runs()) sequences.push_back({run.name, Screens(run)});
  // The list drawn, then shown again through a new palette entry for colour 5.
  std::vector<TextScreen> palette = Screens({"list", StarterItems(), "/L", {'q'}});
  palette.resize(1);
  palette.push_back(palette.front());
  SetPalette5(palette.back(), palette.back().palette5 == 63 ? 5 : 63);
  sequences.push_back({"palette change", palette});
  sequences.push_back({"random edits", RandomScreens(12345, 300)});

  // Largest frame and all frames of each sequence, in bytes.
  const std::map<std::string, std::pair<size_t, size_t>> budgets = {
      {"nothing due, utf8", {275, 275}},
      {"nothing due, ascii", {275, 275}},
      {"nothing due, no erasing", {2093, 2093}},
      {"nothing due, 100x30", {323, 323}},
      {"list, short commands, utf8", {3708, 3728}},
      {"list, short commands, ascii", {2074, 2094}},
      {"list, short commands, no erasing", {4352, 4375}},
      {"list, short commands, 100x30", {3714, 3734}},
      {"list, long items, utf8", {2769, 2789}},
      {"list, long items, ascii", {2533, 2553}},
      {"list, long items, no erasing", {2954, 2977}},
      {"list, long items, 100x30", {2775, 2795}},
      {"list, starter items, utf8", {3320, 3340}},
      {"list, starter items, ascii", {1698, 1718}},
      {"list, starter items, no erasing", {4060, 4083}},
      {"list, starter items, 100x30", {3326, 3346}},
      {"run loop, countdowns, utf8", {3621, 3621}},
      {"run loop, countdowns, ascii", {1955, 1955}},
      {"run loop, countdowns, no erasing", {4294, 4294}},
      {"run loop, countdowns, 100x30", {3627, 3627}},
      {"editor walk, utf8", {3331, 7420}},
      {"editor walk, ascii", {1709, 4262}},
      {"editor walk, no erasing", {4071, 10007}},
      {"editor walk, 100x30", {3337, 7426}},
      {"palette change, utf8", {3320, 6108}},
      {"palette change, ascii", {1698, 2864}},
      {"palette change, no erasing", {4060, 7412}},
      {"palette change, 100x30", {3326, 6114}},
      {"random edits, utf8", {3404, 72684}},
      {"random edits, ascii", {3103, 65999}},
      {"random edits, no erasing", {4175, 103668}},
      {"random edits, 100x30", {3426, 73709}},
  };
  std::string table;
  for (const Sequence& sequence : sequences) {
    for (const Setup& setup : setups) {
      const std::string key = sequence.name + ", " + setup.name;
      PresenterState state;
      state.utf8 = setup.utf8;
      state.backColourErase = setup.erase;
      SetTerminalSize(state, setup.rows, setup.cols);
      FrameBytes bytes;
      for (const TextScreen& screen : sequence.screens) bytes.Add(Frame(screen, state));
      char line[160];
      std::snprintf(line, sizeof line, "      {\"%s\", {%zu, %zu}},\n", key.c_str(), bytes.largest,
                    bytes.total);
      table += line;
      const auto it = budgets.find(key);
      if (it == budgets.end()) {
        ADD_FAILURE() << "no recorded bytes for " << key;
        continue;
      }
      EXPECT_LE(bytes.largest, it->second.first) << key;
      EXPECT_LE(bytes.total, it->second.second) << key;
    }
  }
  EXPECT_EQ(budgets.size(), sequences.size() * std::size(setups));
  if (HasFailure()) std::printf("The bytes now (largest frame, all frames):\n%s", table.c_str());
}

TEST(FramePresenterVtermTest, SmallTerminalShowsTheNoticeAndNothingOfThePicture) {
  // Given the list at 60x20 and at tiny sizes, libvterm should show the notice centred and
  // blanks in the default colours everywhere else, nothing garbled; while the countdown changes
  // the model nothing more is sent; grown to 80x25 the picture should be there cell for cell.
  const std::vector<TextScreen> screens = Screens({"list", StarterItems(), "/L", {'q'}});
  const TextScreen& list = screens.front();
  struct Size {
    int rows;
    int cols;
  };
  for (const Size size : {Size{20, 60}, Size{24, 80}, Size{25, 79}, Size{3, 10}, Size{1, 1}}) {
    SCOPED_TRACE(std::to_string(size.rows) + "x" + std::to_string(size.cols));
    VtermView term(size.rows, size.cols);
    PresenterState state;
    SetTerminalSize(state, size.rows, size.cols);
    term.Feed(Frame(list, state));
    const std::vector<std::string> lines = SizeNoticeLines(size.rows, size.cols);
    ASSERT_FALSE(lines.empty());
    const int top = (size.rows - static_cast<int>(lines.size())) / 2 + 1;
    for (int r = 1; r <= size.rows; ++r) {
      std::string want(static_cast<size_t>(size.cols), ' ');
      const int i = r - top;
      if (i >= 0 && i < static_cast<int>(lines.size())) {
        const std::string& line = lines[static_cast<size_t>(i)];
        want.replace(static_cast<size_t>(size.cols - static_cast<int>(line.size())) / 2,
                     line.size(), line);
      }
      EXPECT_EQ(term.RowText(r), want) << "row " << r;
      for (int c = 1; c <= size.cols; ++c) {
        EXPECT_EQ(term.At(r, c).fg, -1) << r << "," << c;
        EXPECT_EQ(term.At(r, c).bg, -1) << r << "," << c;
      }
    }
    for (const TextScreen& later : screens) EXPECT_EQ(Frame(later, state), "");

    SetTerminalSize(state, 25, 80);
    term.Resize(25, 80);
    term.Feed(Frame(list, state));
    EXPECT_EQ(term.Difference(list, true), "");
  }
  VtermView term(20, 60);
  PresenterState state;
  SetTerminalSize(state, 20, 60);
  term.Feed(Frame(list, state));
  EXPECT_EQ(term.RowText(10), "    Lumvex needs a terminal of 80x25; this one is 60x20.    ");
}

}  // namespace
}  // namespace lumvex

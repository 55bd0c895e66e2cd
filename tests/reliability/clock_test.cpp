// The real binary under a faked wall clock: a countdown across a step of the clock, a start dated
// before the last run, and a run that crosses midnight.
#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "reliability/reliability_support.h"

namespace lumvex::reliability {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr const char* kCancelNotice = "(Press any key within 10 seconds to cancel.)";
constexpr const char* kSkipNotice = "(Press any key within 10 seconds to skip.)";

const std::string& Commands() {
  static const std::string text = SecondDataFile({"echo backup", "echo mail"});
  return text;
}

// Runs the program under a clock read from a file that the test may rewrite while it runs.
LaunchOptions UnderClockFile(const TempFolder& folder, const std::filesystem::path& clockFile,
                             std::vector<std::string> args) {
  LaunchOptions options = e2e::LumvexIn(folder, std::move(args));
  options.SetEnv("LD_PRELOAD", e2e::FaketimeLibrary().string());
  options.SetEnv("FAKETIME_TIMESTAMP_FILE", clockFile.string());
  options.SetEnv("FAKETIME_NO_CACHE", "1");
  // A step of the wall clock leaves the monotonic clock alone, as on a real system.
  options.SetEnv("FAKETIME_DONT_FAKE_MONOTONIC", "1");
  options.UnsetEnv("FAKETIME");
  options.SetEnv("ASAN_OPTIONS", "verify_asan_link_order=0");
  return options;
}

void SetClock(const std::filesystem::path& clockFile, const std::string& setting) {
  std::ofstream(clockFile, std::ios::trunc) << setting << "\n";
}

class ClockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (e2e::FaketimeLibrary().empty()) GTEST_SKIP() << "libfaketime not installed";
  }
};

struct StepCase {
  const char* name;
  const char* after;  // the clock after the step
  friend void PrintTo(const StepCase& c, std::ostream* os) { *os << c.name; }
};

class ClockStep : public ClockTest, public ::testing::WithParamInterface<StepCase> {};

TEST_P(ClockStep, CountdownStillEndsWithinItsTenSeconds) {
  // Given a low item's countdown started at 09:00:00 and a step of the wall clock two seconds
  // in, we should see the countdown run out after about ten seconds (neither at once nor an
  // hour later), the item handed off, and the stamp of the start kept in data file 1.
  TempFolder folder;
  TempFolder clockHolder;
  const auto clockFile = clockHolder.Path() / "clock";
  SetClock(clockFile, "@2024-06-15 09:00:00");
  ASSERT_TRUE(folder.Write(kFile1, FirstFileText("06-14-2024", 11854, 36000, 14400,
                                                 {{"Backup", "L", "N"}, {"Mail", "M", "N"}})));
  ASSERT_TRUE(folder.Write(kFile2, Commands()));

  PtyTerminal term;
  ASSERT_TRUE(term.Start(UnderClockFile(folder, clockFile, {"/1"}))) << term.Error();
  ASSERT_TRUE(term.WaitForTextAnywhere(kCancelNotice)) << term.ScreenDump();
  const auto shown = Clock::now();
  term.WaitFor([] { return false; }, 2s);
  SetClock(clockFile, GetParam().after);
  const ExitResult exit = term.WaitForExit(30s);
  const double seconds = std::chrono::duration<double>(Clock::now() - shown).count();

  ASSERT_TRUE(exit.ExitedWith(0)) << exit.Describe() << term.ScreenDump();
  EXPECT_LT(seconds, 13.0) << "the countdown outlasted its ten seconds";
  EXPECT_GT(seconds, 7.0) << "the step cut the countdown short";
  EXPECT_EQ(HandOffText("echo backup", 1), folder.Read(kHandOff));
  EXPECT_EQ(
      FirstFileText("06-15-2024", 11855, 32400, 14400, {{"Backup", "L", "R"}, {"Mail", "M", "N"}}),
      folder.Read(kFile1))
      << "the stamp is the start's date and second";
}

INSTANTIATE_TEST_SUITE_P(Steps, ClockStep,
                         ::testing::Values(StepCase{"OneHourForward", "@2024-06-15 10:00:02"},
                                           StepCase{"OneHourBack", "@2024-06-15 08:00:02"}),
                         [](const ::testing::TestParamInfo<StepCase>& info) {
                           return std::string(info.param.name);
                         });

// Presses a key in each countdown as it appears, pressing again when a key came so early that
// it counted as typed ahead.
bool StopCountdown(PtyTerminal& term, const char* notice, int row) {
  if (!term.WaitForText(row, 6, std::string(" ") + notice, 15s)) return false;
  for (int i = 0; i < 5 && term.SendKeys("k"); ++i) {
    if (term.WaitFor([&] { return term.Text(row, 6, 3) != " (P"; }, 1500ms)) return true;
  }
  return false;
}

struct StartCase {
  const char* name;
  const char* start;
  bool newRunDay;
  // Data file 1 after the run: the new run day's stamp, the cancel and the skip.
  std::string after;
  friend void PrintTo(const StartCase& c, std::ostream* os) { *os << c.name; }
};

class StartDate : public ClockTest, public ::testing::WithParamInterface<StartCase> {};

TEST_P(StartDate, OpensANewRunDayUnlessTheStartBelongsToTheLastOne) {
  // Given a last run on 15 June 2024 at 9:00 with every item done and a cut-off at 4:00, a
  // start within that run day, and one dated up to a day before it (a clock set back), should
  // end with "Nothing more to do today!" and save nothing; a start in the next run day, or
  // more than a day before the record (which a wrong clock stamped), offers the items again
  // and stamps the start.
  const StartCase& c = GetParam();
  TempFolder folder;
  const std::string before =
      FirstFileText("06-15-2024", 11855, 32400, 14400, {{"Backup", "L", "D"}, {"Mail", "M", "D"}});
  ASSERT_TRUE(folder.Write(kFile1, before));
  ASSERT_TRUE(folder.Write(kFile2, Commands()));
  LaunchOptions options = e2e::LumvexIn(folder, {});
  ASSERT_TRUE(UseFakeStart(options, c.start));

  PtyTerminal term;
  ASSERT_TRUE(term.Start(options)) << term.Error();
  if (c.newRunDay) {
    ASSERT_TRUE(StopCountdown(term, kCancelNotice, 6)) << term.ScreenDump();
    ASSERT_TRUE(StopCountdown(term, kSkipNotice, 8)) << term.ScreenDump();
  } else {
    ASSERT_TRUE(term.WaitForText(12, 27, "Nothing more to do today!", 15s)) << term.ScreenDump();
  }
  const ExitResult exit = term.WaitForExit(15s);
  ASSERT_TRUE(exit.ExitedWith(0)) << exit.Describe() << term.ScreenDump();
  EXPECT_EQ(Shown(c.newRunDay ? c.after : before), Shown(folder.Read(kFile1)));
}

INSTANTIATE_TEST_SUITE_P(
    Starts, StartDate,
    ::testing::Values(StartCase{"TheDayBefore", "@2024-06-14 10:00:00", false, ""},
                      StartCase{"AYearBefore", "@2023-06-15 09:00:00", true,
                                FirstFileText("06-15-2023", 11489, 32400, 14400,
                                              {{"Backup", "L", "D"}, {"Mail", "M", "N"}})},
                      StartCase{"ABootClockOf2000", "@2000-01-01 00:00:10", true,
                                FirstFileText("01-01-2000", 2923, 10, 14400,
                                              {{"Backup", "L", "D"}, {"Mail", "M", "N"}})},
                      StartCase{"AnHourBeforeTheSameDay", "@2024-06-15 08:00:00", false, ""},
                      StartCase{"LaterTheSameRunDay", "@2024-06-16 03:00:00", false, ""},
                      StartCase{"TheNextRunDay", "@2024-06-16 04:00:00", true,
                                FirstFileText("06-16-2024", 11856, 14400, 14400,
                                              {{"Backup", "L", "D"}, {"Mail", "M", "N"}})}),
    [](const ::testing::TestParamInfo<StartCase>& info) { return std::string(info.param.name); });

struct WrongClockCase {
  const char* name;
  const char* start;
  std::string record;  // the run record line of data file 1
  std::string after;   // data file 1 after the run
  friend void PrintTo(const WrongClockCase& c, std::ostream* os) { *os << c.name; }
};

class WrongClock : public ClockTest, public ::testing::WithParamInterface<WrongClockCase> {};

TEST_P(WrongClock, ADailyStartOpensARunDayAndStampsThePresent) {
  // Given every item done under a record that names no run day of the present (one stamped
  // years ahead, or the never-run record under a clock before 1992), a daily start should
  // offer the items again (Backup cancelled, Mail skipped) and stamp its own date and second;
  // the quiet check before it says a new run day has begun.
  const WrongClockCase& c = GetParam();
  TempFolder folder;
  ASSERT_TRUE(folder.Write(
      kFile1, testing::FirstDataFile(c.record, {{"Backup", "L", "D"}, {"Mail", "M", "D"}})));
  ASSERT_TRUE(folder.Write(kFile2, Commands()));
  {
    LaunchOptions options = e2e::LumvexIn(folder, {"--due"});
    ASSERT_TRUE(UseFakeStart(options, c.start));
    const PlainRun run = RunWithoutTerminal(options, OutputTo::kFile, 10s);
    EXPECT_EQ(run.exitCode, 0) << run.err;
  }
  LaunchOptions options = e2e::LumvexIn(folder, {});
  ASSERT_TRUE(UseFakeStart(options, c.start));
  PtyTerminal term;
  ASSERT_TRUE(term.Start(options)) << term.Error();
  ASSERT_TRUE(StopCountdown(term, kCancelNotice, 6)) << term.ScreenDump();
  ASSERT_TRUE(StopCountdown(term, kSkipNotice, 8)) << term.ScreenDump();
  const ExitResult exit = term.WaitForExit(15s);
  ASSERT_TRUE(exit.ExitedWith(0)) << exit.Describe() << term.ScreenDump();
  EXPECT_EQ(Shown(c.after), Shown(folder.Read(kFile1)));
}

// 15 June 2027 is day 12950, 1 March 2031 day 14305, 15 June 1985 day -2390.
INSTANTIATE_TEST_SUITE_P(
    Records, WrongClock,
    ::testing::Values(WrongClockCase{"ARecordOf2031In2027", "@2027-06-15 09:00:00",
                                     "\"03-01-2031\",14305,32400,14400",
                                     FirstFileText("06-15-2027", 12950, 32400, 14400,
                                                   {{"Backup", "L", "D"}, {"Mail", "M", "N"}})},
                      WrongClockCase{"ANeverRunFolderIn1985", "@1985-06-15 09:00:00",
                                     "\"\",0,0,14400",
                                     FirstFileText("06-15-1985", -2390, 32400, 14400,
                                                   {{"Backup", "L", "D"}, {"Mail", "M", "N"}})}),
    [](const ::testing::TestParamInfo<WrongClockCase>& info) {
      return std::string(info.param.name);
    });

TEST_F(ClockTest, RunAcrossMidnightKeepsTheDateAndSecondOfItsStart) {
  // Given a low item's countdown started at 23:59:55, we should see it run out after midnight
  // (its deadline wrapped to 0:00:05) and the hand-off stamp the start's date and second,
  // 06-15-2024 and 86395, not the moment of the save.
  TempFolder folder;
  ASSERT_TRUE(folder.Write(kFile1, FirstFileText("06-14-2024", 11854, 36000, 14400,
                                                 {{"Backup", "L", "N"}, {"Mail", "M", "N"}})));
  ASSERT_TRUE(folder.Write(kFile2, Commands()));
  LaunchOptions options = e2e::LumvexIn(folder, {"/1"});
  ASSERT_TRUE(UseFakeStart(options, "@2024-06-15 23:59:55"));

  PtyTerminal term;
  ASSERT_TRUE(term.Start(options)) << term.Error();
  ASSERT_TRUE(term.WaitForTextAnywhere(kCancelNotice)) << term.ScreenDump();
  EXPECT_TRUE(term.WaitForText(2, 26, "Last Run: 06-14-2024 at 10:00")) << term.ScreenDump();
  const ExitResult exit = term.WaitForExit(20s);
  ASSERT_TRUE(exit.ExitedWith(0)) << exit.Describe() << term.ScreenDump();
  EXPECT_EQ(
      FirstFileText("06-15-2024", 11855, 86395, 14400, {{"Backup", "L", "R"}, {"Mail", "M", "N"}}),
      folder.Read(kFile1));
  EXPECT_EQ(HandOffText("echo backup", 1), folder.Read(kHandOff));
}

TEST_F(ClockTest, TheEndOfSummerTimeRunsNothingTwice) {
  // Given cut-off 2:30 in Berlin and the items done at 2:45 summer time on 27 October 2024, a
  // start at 2:15 winter time, half an hour later, should find nothing more to do and leave
  // the stamp where it was.
  TempFolder folder;
  const std::string before =
      FirstFileText("10-27-2024", 11989, 9900, 9000, {{"Backup", "L", "D"}, {"Mail", "M", "D"}});
  ASSERT_TRUE(folder.Write(kFile1, before));
  ASSERT_TRUE(folder.Write(kFile2, Commands()));
  LaunchOptions options = e2e::LumvexIn(folder, {});
  options.SetEnv("TZ", "Europe/Berlin");
  ASSERT_TRUE(UseFakeStart(options, "@2024-10-27 02:15:00"));
  PtyTerminal term;
  ASSERT_TRUE(term.Start(options)) << term.Error();
  ASSERT_TRUE(term.WaitForText(12, 27, "Nothing more to do today!", 15s)) << term.ScreenDump();
  ASSERT_TRUE(term.WaitForExit(15s).ExitedWith(0)) << term.ScreenDump();
  EXPECT_EQ(Shown(before), Shown(folder.Read(kFile1)));
}

TEST_F(ClockTest, AStartAtTheCutOffSecondOpensItsRunDayOnce) {
  // Given cut-off 4:00 and a last run the day before, a daily start at 04:00:00 should open
  // the run day once (stamped 14400): Backup cancelled, Mail skipped. Starts later in that
  // second and at 10:00 belong to the same run day: they offer Mail only, never Backup again.
  TempFolder folder;
  ASSERT_TRUE(folder.Write(kFile1, FirstFileText("06-15-2024", 11855, 36000, 14400,
                                                 {{"Backup", "L", "D"}, {"Mail", "M", "D"}})));
  ASSERT_TRUE(folder.Write(kFile2, Commands()));
  const std::string opened =
      FirstFileText("06-16-2024", 11856, 14400, 14400, {{"Backup", "L", "D"}, {"Mail", "M", "N"}});
  {
    LaunchOptions options = e2e::LumvexIn(folder, {});
    ASSERT_TRUE(UseFakeStart(options, "@2024-06-16 04:00:00"));
    PtyTerminal term;
    ASSERT_TRUE(term.Start(options)) << term.Error();
    ASSERT_TRUE(StopCountdown(term, kCancelNotice, 6)) << term.ScreenDump();
    ASSERT_TRUE(StopCountdown(term, kSkipNotice, 8)) << term.ScreenDump();
    ASSERT_TRUE(term.WaitForExit(15s).ExitedWith(0)) << term.ScreenDump();
  }
  ASSERT_EQ(Shown(opened), Shown(folder.Read(kFile1)));
  for (const char* start : {"@2024-06-16 04:00:00", "@2024-06-16 10:00:00"}) {
    LaunchOptions options = e2e::LumvexIn(folder, {});
    ASSERT_TRUE(UseFakeStart(options, start));
    PtyTerminal term;
    ASSERT_TRUE(term.Start(options)) << term.Error();
    ASSERT_TRUE(StopCountdown(term, kSkipNotice, 8)) << start << term.ScreenDump();
    ASSERT_TRUE(term.WaitForExit(15s).ExitedWith(0)) << start << term.ScreenDump();
    const std::optional<std::string> after = folder.Read(kFile1);
    ASSERT_TRUE(after.has_value());
    EXPECT_EQ(after->substr(0, 19), "\"06-16-2024\",11856,") << start << Shown(after);
    EXPECT_NE(std::string::npos, after->find("\"Backup\",\"L\",\"D\"")) << start << Shown(after);
  }
}

}  // namespace
}  // namespace lumvex::reliability

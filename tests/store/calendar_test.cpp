// Day numbers across month, year and leap-year ends, and the start-time values of a process.
#include "store/calendar.h"

#include <gtest/gtest.h>

#include "support/fake_platform.h"

namespace lumvex {
namespace {

TEST(DayNumber, TableOfDates) {
  struct Case {
    int day, month, year;
    float number;
  } cases[] = {
      {1, 1, 1992, 1},       {31, 1, 1992, 31},    {1, 2, 1992, 32},     {29, 2, 1992, 60},
      {1, 3, 1992, 61},      {31, 12, 1992, 366},  {1, 1, 1993, 367},    {31, 12, 1995, 1461},
      {1, 1, 1996, 1462},    {1, 3, 1996, 1522},   {31, 12, 1996, 1827}, {1, 1, 1997, 1828},
      {1, 1, 2000, 2923},    {15, 6, 2024, 11855}, {31, 12, 1991, 0},    {1, 1, 1980, -4382},
      {28, 2, 2100, 39506},  {1, 3, 2100, 39507},  {15, 1, 1995, 1111},  {29, 2, 2096, 38046},
      {31, 12, 2100, 39812}, {1, 1, 2101, 39813},  {1, 3, 2200, 76031},  {1, 3, 2300, 112555},
      {1, 3, 2400, 149080},  {1, 3, 2401, 149445}, {1, 1, 1900, -33602}, {1, 3, 1900, -33542},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DayNumber(c.month, c.day, c.year), c.number)
        << c.day << "." << c.month << "." << c.year;
  }
}

TEST(DayNumber, ConsecutiveDaysDifferByOneAcrossYearEnds) {
  // Leap years every fourth year, except the years of a hundred from 2100 on that 400 does not
  // divide.
  for (int year = 1875; year <= 2410; ++year) {
    EXPECT_EQ(DayNumber(1, 1, year + 1) - DayNumber(12, 31, year), 1) << year;
    EXPECT_EQ(DayNumber(2, 1, year) - DayNumber(1, 31, year), 1) << year;
    const bool leap = (year - 1992) % 4 == 0 && (year < 2100 || year % 100 != 0 || year % 400 == 0);
    EXPECT_EQ(DayNumber(3, 1, year) - DayNumber(2, 28, year), leap ? 2 : 1) << year;
  }
}

TEST(StartTime, DateTextAndDayNumberNameTheSameDay) {
  // Given a start on a date, we should take its date text and its day number together.
  struct Case {
    int year, month, day;
    const char* text;
    float number;
  } cases[] = {{2024, 6, 15, "06-15-2024", 11855}, {1980, 1, 1, "01-01-1980", -4382}};
  for (const Case& c : cases) {
    testing::FakePlatform fake;
    fake.SetClock(c.year, c.month, c.day, 9 * 3600);
    ProgramState state(fake, fake.runFolder);
    TakeDateAndTime(state);
    EXPECT_EQ(TodayDate(state), c.text);
    EXPECT_EQ(state.today, c.number) << c.text;
  }
}

TEST(StartTime, DateTextPadsEveryPartAndKeepsOutOfRangeParts) {
  // Given readings with one-digit parts, the era's edges and parts too long for their fields,
  // we should pad each part with zeros to its width and write a longer one whole.
  struct Case {
    int year, month, day;
    const char* text;
  } cases[] = {
      {2026, 12, 24, "12-24-2026"}, {1992, 1, 1, "01-01-1992"},    {5, 9, 7, "09-07-0005"},
      {0, 0, 0, "00-00-0000"},      {9999, 99, 99, "99-99-9999"},  {10000, 1, 2, "01-02-10000"},
      {-1, 1, 2, "01-02--001"},     {2024, 100, 2, "100-02-2024"},
  };
  for (const Case& c : cases) {
    ClockReading reading;
    reading.year = c.year;
    reading.month = c.month;
    reading.day = c.day;
    EXPECT_EQ(DateText(reading), c.text);
  }
}

TEST(StartTime, TakenOnceFromOneReading) {
  // Given a start in the last instant of a day, we should pair that day's date with its time,
  // even when the date text is first asked for after midnight.
  testing::FakePlatform fake;
  fake.clockStep = 0;
  fake.SetClock(1995, 1, 15, 86399.9);
  ProgramState state(fake, fake.runFolder);
  TakeDateAndTime(state);
  fake.SetClock(1995, 1, 16, 5);
  EXPECT_EQ(TodayDate(state), "01-15-1995");
  EXPECT_EQ(state.today, 1111);
  EXPECT_EQ(state.now, 86399);

  fake.SetClock(1995, 1, 16, 0.999);
  TakeDateAndTime(state);
  EXPECT_EQ(TodayDate(state), "01-16-1995");
  EXPECT_EQ(state.now, 0);
}

}  // namespace
}  // namespace lumvex

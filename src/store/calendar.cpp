// Calendar arithmetic and the start-time values of a process.
#include "store/calendar.h"

#include <cmath>
#include <cstdio>

namespace lumvex {
namespace {

constexpr int kMonthLengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

long FloorDiv(long a, long b) {
  long q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

long FloorMod(long a, long b) {
  return a - b * FloorDiv(a, b);
}

}  // namespace

float DayNumber(int month, int day, int year) {
  const long years = static_cast<long>(year) - 1992;
  const long yearBase = 365 * years + FloorDiv(years + 3, 4);
  long monthSum = 0;
  for (int m = 1; m < month && m <= 12; ++m) monthSum += kMonthLengths[m - 1];
  if (month > 2 && FloorMod(years, 4) == 0) monthSum += 1;
  // The years of a hundred that 400 does not divide (2100, 2200, 2300, 2500...) have no
  // 29 February: one day fewer for every such year whose end of February has passed.
  const long throughYear = month > 2 ? year : static_cast<long>(year) - 1;
  const long commonCenturies =
      throughYear >= 2100 ? (throughYear / 100 - 20) - (throughYear / 400 - 5) : 0;
  return static_cast<float>(yearBase + monthSum + day - commonCenturies);
}

bool IsBefore(float day, float time, float otherDay, float otherTime) {
  return day < otherDay || (day == otherDay && time < otherTime);
}

std::string DateText(const ClockReading& reading) {
  char text[32];
  std::snprintf(text, sizeof text, "%02d-%02d-%04d", reading.month, reading.day, reading.year);
  return text;
}

float SecondsOfDayOf(const ClockReading& reading) {
  const double s = std::floor(reading.secondsOfDay);
  if (!(s >= 0)) return 0;
  return static_cast<float>(s > 86399 ? 86399 : s);
}

float SecondsOfDay(Platform& platform) {
  return SecondsOfDayOf(platform.ReadClock());
}

void TakeDateAndTime(ProgramState& state) {
  const ClockReading reading = state.platform.ReadClock();
  state.startClock = reading;
  state.today = DayNumber(reading.month, reading.day, reading.year);
  state.now = SecondsOfDayOf(reading);
}

std::string TodayDate(const ProgramState& state) {
  return DateText(state.startClock);
}

}  // namespace lumvex

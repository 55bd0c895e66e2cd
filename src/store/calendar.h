// Day numbers (1 January 1992 is day 1), the date text MM-DD-YYYY and the second of the day,
// taken once at every start from one reading of the clock.
#pragma once

#include <string>

#include "platform/platform.h"
#include "store/program_state.h"

namespace lumvex {

// Whole-day count. From 1 March 2100 on, leap years are those of the calendar; before, every
// year Y with (Y - 1992) divisible by 4 is one.
float DayNumber(int month, int day, int year);
std::string DateText(const ClockReading& reading);
// Whether the moment (day number, second of the day) comes before the other one: a clock set
// back gives a start before its run record.
bool IsBefore(float day, float time, float otherDay, float otherTime);
// Whole seconds since midnight, 0 to 86399.
float SecondsOfDayOf(const ClockReading& reading);
// The clock's current second of the day, read afresh.
float SecondsOfDay(Platform& platform);

// Takes the start's clock reading, and the day number and second of the day it gives.
void TakeDateAndTime(ProgramState& state);
// The start's date, MM-DD-YYYY, for a stamp.
std::string TodayDate(const ProgramState& state);

}  // namespace lumvex

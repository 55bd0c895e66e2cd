// The machine's clock in local time, for the POSIX platform's clock and for lxcmd, which has no
// platform of its own but stamps the history as lumvex does.
#pragma once

#include "platform/platform.h"

namespace lumvex {

// The local date and time of day now, from one reading of the system clock.
ClockReading ReadLocalClock();

}  // namespace lumvex

// The interpreter reaching into the program's run layer: the check must name this file.
#pragma once

#include <string>

#include "platform/run_lock.h"
#include "run/hand_off.h"

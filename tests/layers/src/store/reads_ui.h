// An include that runs up the layers: the check must name this file.
#pragma once

#include "store/calendar.h"
#include "ui/screen_layout.h"

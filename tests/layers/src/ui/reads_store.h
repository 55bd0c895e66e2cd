// Includes that run down the layers: the check must pass this file.
#pragma once

#include "platform/text_screen.h"
#include "store/program_state.h"
#include "ui/list_screens.h"

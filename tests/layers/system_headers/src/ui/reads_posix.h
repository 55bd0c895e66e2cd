// A POSIX body's header outside the POSIX folder: the check must name this file.
#pragma once

#include "platform/posix/terminal_body.h"

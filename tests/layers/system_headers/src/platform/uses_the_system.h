// The platform's shared part is no system folder: the check must name this file.
#pragma once

#include <unistd.h>

// The start looking at files through the system: the check must name this file.
#pragma once

#include <sys/stat.h>

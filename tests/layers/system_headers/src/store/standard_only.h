// Headers of the C and C++ standard libraries alone: the check must pass this file.
#pragma once

#include <stdint.h>

#include <cstdio>
#include <vector>

// The interpreter starting programs itself: the check must name this file.
#include <spawn.h>

#include <string>

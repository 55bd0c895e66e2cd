// The Win32 API as the Windows platform includes it: without the macros that would rename the
// platform's own members (ReplaceFile is ReplaceFileW there) or the standard min and max.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#undef ReplaceFile

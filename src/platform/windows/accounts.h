// Who owns a file, as the Windows trust rule sees its owner: the user who runs the program,
// SYSTEM or the Administrators group, whose files the run folder trusts, or anyone else.
#pragma once

#include "platform/windows/win32.h"

namespace lumvex::windows {

bool OwnerIsTrusted(PSID owner);

}  // namespace lumvex::windows

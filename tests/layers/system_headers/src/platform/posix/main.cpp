// The program's entry on POSIX builds its platform and may include every layer: the check must
// pass this file.
#include <unistd.h>

#include "app/start_up.h"
#include "lxcmd/lxcmd_main.h"
#include "platform/posix/posix_platform.h"

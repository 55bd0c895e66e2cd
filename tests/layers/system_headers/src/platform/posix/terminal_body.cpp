// A POSIX body of a seam: system headers and the platform's own; the check must pass this file.
#include <termios.h>

#include "platform/text_screen.h"

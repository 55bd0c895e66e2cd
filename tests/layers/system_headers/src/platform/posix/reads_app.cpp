// A POSIX body reaching up into the app: the check must name this file.
#include "app/start_up.h"

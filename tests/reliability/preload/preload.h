/* Shared by the preload shims: finding the C library's own definition of a function they stand
 * in for. */
#ifndef LUMVEX_PRELOAD_H
#define LUMVEX_PRELOAD_H

#include <dlfcn.h>
#include <string.h>

/* The next definition of a C library function; memcpy, since ISO C has no cast from an object
 * pointer to a function pointer. */
#define Resolve(slot, name)                 \
  do {                                      \
    void* found = dlsym(RTLD_NEXT, (name)); \
    memcpy((slot), &found, sizeof found);   \
  } while (0)

#endif

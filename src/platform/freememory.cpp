/*
 * Trims the glibc heap, leaving no padding at its top; a no-op elsewhere.
 */
#include "platform/freememory.h"

#include <cstdlib>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

void ReturnFreeMemory()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

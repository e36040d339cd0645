#include "core/common/heap.h"

#include <cstdlib> // defines __GLIBC__ with the GNU C library

#if defined(__GLIBC__)
#include <malloc.h>
#endif

void tuneHeap()
{
#if defined(__GLIBC__)
    // No fast bins: a freed chunk is merged with its free neighbours at once.
    mallopt(M_MXFAST, 0);
#endif
}

// SPDX-License-Identifier: GPL-3.0-or-later
#include "Memory.h"

// Any header of the C library says whether it is glibc.
#include <cstdlib>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace tvl {

void return_free_memory() {
#if defined(__GLIBC__)
    // Frees the pages between the blocks still in use as well, not only the heap's free top.
    malloc_trim(0);
#endif
}

}  // namespace tvl

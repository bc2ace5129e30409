#include "vorpane_desktop/memory.hpp"

#include <cstdlib>

#include <malloc.h>

namespace vorpane_desktop_lib {

void keep_freed_memory() {
    mallopt(M_MMAP_MAX, 0);
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
    // The page's process makes a new string of the whole text on every keystroke. Its own
    // allocator hands each such block back to the system soon after it is freed, so the next one
    // comes as fresh pages again (a 100,000-line file: tens of milliseconds of page faults per
    // key); the C library's heap reuses it. The web engine reads this when its process starts.
    setenv("Malloc", "1", 0);
}

} // namespace vorpane_desktop_lib

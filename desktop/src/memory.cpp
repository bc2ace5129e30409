#include "vorpane_desktop/memory.hpp"

#include <malloc.h>

namespace vorpane_desktop_lib {

void keep_freed_memory() {
    mallopt(M_MMAP_MAX, 0);
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
}

} // namespace vorpane_desktop_lib

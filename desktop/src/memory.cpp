/*
 * Tunes glibc malloc to keep freed memory, and runs a detached thread that every two seconds trims
 * the heap when more than 64 MiB lies free.
 */
#include "vorpane_desktop/memory.hpp"

#include <chrono>
#include <thread>

#include <malloc.h>

namespace vor::desktop {

void keep_freed_memory() {
    mallopt(M_MMAP_MAX, 0);
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
}

void give_back_free_memory_while_running() {
    constexpr std::size_t worth_giving_back = std::size_t{64} << 20;
    std::thread([] {
        for (;;) {
            std::this_thread::sleep_for(std::chrono::seconds(2));
            if (mallinfo2().fordblks > worth_giving_back)
                malloc_trim(0);
        }
    }).detach();
}

} // namespace vor::desktop

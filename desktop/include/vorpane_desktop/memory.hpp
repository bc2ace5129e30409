#pragma once
// How the programs' heap treats large blocks.

namespace vor::desktop {

// For the tools that answer requests one after another as fast as they can (vorpane-ipc, the
// benchmarks): freed memory stays with the process for the next request: large blocks come from
// the heap rather than from separate mappings, and the heap is given back to the system only above
// 256 MiB of free space at its top. The desktop program does not use this: it keeps the C
// library's and the web engine's defaults, which give memory back once a large file's texts are
// freed. Call at start-up.
void keep_freed_memory();

// For the desktop program: gives the C library's free memory back to the system once a fair amount
// of it has gathered. The texts of a large file are copied and freed in bursts (each analysis,
// lint and format request holds its own copies) by several threads, whose heaps would otherwise
// keep the space for good. A thread looks every two seconds; when little is free it does nothing.
void give_back_free_memory_while_running();

} // namespace vor::desktop

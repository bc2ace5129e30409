#pragma once
// How the programs' heap treats large blocks.

namespace vorpane_desktop_lib {

// Every keystroke in a long file builds answers of many megabytes (a 100,000-line file's plan is
// about 30 MB), freed again a moment later. Fresh pages cost one page fault each, which on some
// machines is most of the time of an answer; so freed memory stays with the program for the
// next answer: large blocks come from the heap rather than from separate mappings, and the heap
// is given back to the system only above 256 MiB of free space at its top. The web page's
// process is started with the same preference. Call at start-up, before the window opens.
void keep_freed_memory();

} // namespace vorpane_desktop_lib

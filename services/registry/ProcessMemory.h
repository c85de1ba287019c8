#pragma once

#include <QtGlobal>

// How the process gives memory back to the system. The program's pictures and the bands its tasks convert are
// large (megabytes to tens of megabytes) and freed on whichever of some fifty worker threads last held them. glibc's
// allocator raises its mmap threshold each time such a block is freed, up to 32 MiB, after which blocks of that size
// come from the per-thread arenas and, once freed, stay there for the next allocation of that thread: over a day's
// work every thread comes to hold its own copies, and the resident size grows while the live heap does not.
class ProcessMemory {
public:
    ProcessMemory() = delete;

    // Holds the mmap threshold at 1 MiB for the whole run (which also stops its raising), so that every large
    // block is mapped for itself and returned to the system when it is freed. Called at the very start of main.
    static void tuneAllocator();
    // Returns what the arenas hold free to the system: after an export run, and when a new picture has replaced the
    // one shown.
    static void giveBack();
    // The resident size of the process, in bytes (0 where it cannot be read).
    static qint64 residentBytes();
};

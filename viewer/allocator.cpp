#include "viewer/allocator.h"

#include <malloc.h>

void keepFrameMemoryMapped() {
    // The largest mmap threshold glibc accepts on 64-bit systems; allocations below it come
    // from the heap and are reused.
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    // Give freed heap back to the system only beyond a gigabyte at its top.
    mallopt(M_TRIM_THRESHOLD, 1024 * 1024 * 1024);
}

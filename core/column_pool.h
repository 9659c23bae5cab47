#ifndef LOBESCOPE_CORE_COLUMN_POOL_H
#define LOBESCOPE_CORE_COLUMN_POOL_H

#include <cstddef>
#include <vector>

// Storage for the large columns of the views' tables (core/views.h), handed back by whoever
// held a table's column last (the Python module's arrays, when Python drops them) for the next
// table to fill. A 1000-cell disk is eight columns of 3 MB: freed, the allocator hands such
// blocks back to the system, and the next table's are fresh pages that the kernel faults in and
// zeroes one by one, which costs a third as much again as evaluating a cheap model over them.
// Kept, they are written over as they stand.
//
// Thread-safe: the lock is held while a column is taken from or put in the list, never while
// one is filled.
namespace columnPool {

// A column of n floats, their values unspecified: the caller writes every one. Small columns
// are plain new vectors.
std::vector<float> take(std::size_t n);
// The column's storage kept for a later take, up to a bound on what is kept, else freed.
void give(std::vector<float>&& column);

}  // namespace columnPool

#endif

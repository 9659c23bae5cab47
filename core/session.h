#ifndef LOBESCOPE_CORE_SESSION_H
#define LOBESCOPE_CORE_SESSION_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/material.h"
#include "core/plot_directions.h"

// What one caller's views keep between calls: the disk's cells of the last window size. A
// session belongs to one thread at a time; two sessions never share anything, so states on
// two threads each with its own session run side by side.
//
// threads: the cores a batch of values is shared out to: 0 every core this process may run
// on (brdf/fr_batch.h), 1 the calling thread alone. The values are the same either way: each is
// the model's own for its direction.
class session {
  public:
    explicit session(unsigned threads = 0) : threads_(threads) {}

    unsigned threads() const { return threads_; }
    // The disk's cells for g's window size and layout, worked out once for them
    // (core/plot_directions.h).
    const std::vector<diskCell>& diskCells(const plotGeometry& g);
    // fr[i] = fr(in, -u[i], (0, 0, 1)) of m for every i < n (brdf/fr_batch.h).
    void values(const material& m, const pVect& in, const pVect* u, std::size_t n, float* fr);

  private:
    unsigned threads_;
    diskLayout::cellCache cells_;
};

#endif

#include "core/column_pool.h"

#include <mutex>
#include <utility>

namespace {

// Below this many floats (1 MB) a column is not worth keeping: the allocator reuses such blocks
// itself.
constexpr std::size_t smallest = std::size_t(1) << 18;
// What is kept at most: eight tables of eight 1000-cell disk columns, the working set of as
// many threads each making disks.
constexpr std::size_t keptFloats = std::size_t(1) << 25;  // 128 MB

struct pool {
    std::mutex lock;
    std::vector<std::vector<float>> kept;
    std::size_t keptSize = 0;  // the floats kept, by capacity
};

// Never destroyed: a column may come back while the process ends (a Python array freed as the
// interpreter finalises).
pool& thePool() {
    static pool* const p = new pool;
    return *p;
}

}  // namespace

namespace columnPool {

std::vector<float> take(std::size_t n) {
    std::vector<float> c;
    if (n >= smallest) {
        pool& p = thePool();
        std::lock_guard<std::mutex> hold(p.lock);
        // The smallest kept column that holds n, so that large ones stay for large tables.
        std::vector<std::vector<float>>& kept = p.kept;
        std::size_t best = kept.size();
        for (std::size_t k = 0; k < kept.size(); ++k)
            if (kept[k].capacity() >= n &&
                (best == kept.size() || kept[k].capacity() < kept[best].capacity()))
                best = k;
        if (best < kept.size()) {
            c = std::move(kept[best]);
            kept[best] = std::move(kept.back());
            kept.pop_back();
            p.keptSize -= c.capacity();
        }
    }
    c.resize(n);
    return c;
}

void give(std::vector<float>&& column) {
    std::vector<float> c = std::move(column);
    if (c.capacity() < smallest) return;
    pool& p = thePool();
    std::lock_guard<std::mutex> hold(p.lock);
    if (p.keptSize + c.capacity() > keptFloats) return;  // freed as c leaves, after the unlock
    p.keptSize += c.capacity();
    p.kept.push_back(std::move(c));
}

}  // namespace columnPool

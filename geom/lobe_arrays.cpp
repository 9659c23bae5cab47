/*
 * Builds a lobe as an indexed triangle list, working breadth first over the levels of the
 * subdivision. At each level the corners are normalised and looked up in a hash table, the new
 * ones are evaluated together, and only then is it decided which triangles split into the next
 * level. That order matters, because the decision needs the lobe points of all three corners. A
 * last depth-first walk over the stored levels turns the leaves into the index list. The
 * directions and points grow in step, so one index serves both.
 */
#include "geom/lobe_arrays.h"

#include <algorithm>
#include <cstring>

// The lobe's arrays built without GL; lobe_arrays_draw.cpp hands them to GL.

namespace {

constexpr uint32_t noCorner = 0xffffffffu;
// The deepest level of the subdivision (brdfGeom: depths 1 to 6, the first two always split).
constexpr int firstEvaluatedDepth = 3;
constexpr int deepest = 6;

uint32_t bitsOf(float f) {
    uint32_t b;
    std::memcpy(&b, &f, sizeof b);
    return b;
}

uint32_t hashOf(const pVect& u) {
    uint64_t h = bitsOf(u.x) * 0x9e3779b97f4a7c15ull;
    h ^= (h >> 29) ^ bitsOf(u.y) * 0xbf58476d1ce4e5b9ull;
    h ^= (h >> 32) ^ bitsOf(u.z) * 0x94d049bb133111ebull;
    return static_cast<uint32_t>(h ^ (h >> 31));
}

// Equality by bits, to agree with the hash: 0.0 and -0.0 count as different corners, and a NaN
// matches the same NaN, which == would refuse.
bool sameBits(const pVect& p, const pVect& q) {
    return bitsOf(p.x) == bitsOf(q.x) && bitsOf(p.y) == bitsOf(q.y) && bitsOf(p.z) == bitsOf(q.z);
}

}  // namespace

// Starts at 32,768 slots and then doubles, so the size stays a power of two and size - 1 works as
// a mask. The slots depend on that mask, so all directions are entered afresh.
void lobeArrays::growSlots() {
    slots_.assign(slots_.empty() ? 1u << 15 : 2 * slots_.size(), noCorner);
    const std::size_t mask = slots_.size() - 1;
    for (uint32_t i = 0; i < directions.size(); ++i) {
        std::size_t s = hashOf(directions[i]) & mask;
        while (slots_[s] != noCorner) s = (s + 1) & mask;
        slots_[s] = i;
    }
}

uint32_t lobeArrays::cornerOf(const pVect& u) {
    // Keeps the table at most half full: with 32,768 slots it grows once 16,384 directions are
    // stored. The probe below relies on a free slot to end its search.
    if (2 * (directions.size() + 1) > slots_.size()) growSlots();
    const std::size_t mask = slots_.size() - 1;
    std::size_t s = hashOf(u) & mask;
    for (; slots_[s] != noCorner; s = (s + 1) & mask)
        if (sameBits(directions[slots_[s]], u)) return slots_[s];
    slots_[s] = static_cast<uint32_t>(directions.size());
    directions.push_back(u);
    return slots_[s];
}

void lobeArrays::build(brdf& model, const pVect& in, float scale,
                       const brdfGeom::radiusMap* mapping, frBatch evaluate) {
    directions.clear();
    points.clear();
    corners.clear();
    evaluations = 0;
    // The table keeps its size from one build to the next, but its old indices would point into
    // the emptied directions.
    std::fill(slots_.begin(), slots_.end(), noCorner);
    depths_.resize(deepest - firstEvaluatedDepth + 1);
    for (auto& d : depths_) d.clear();

    // Depths 1 and 2 always split, whatever their corners' values: their grandchildren, in
    // drawing order, are the first triangles whose corners are evaluated.
    lobeSubdivision::forEachFirstTriangle([this](const pVect& a, const pVect& b, const pVect& c) {
        pVect second[4][3], third[4][3];
        lobeSubdivision::quarter(a, b, c, second);
        for (const auto& s : second) {
            lobeSubdivision::quarter(s[0], s[1], s[2], third);
            for (const auto& t : third) depths_[0].push_back({t[0], t[1], t[2], {}, 0, false});
        }
    });

    for (std::size_t k = 0; k < depths_.size(); ++k) {
        // The new corners of this depth, in one batch.
        const std::size_t known = directions.size();
        for (node& n : depths_[k]) {
            const pVect* abc[3] = {&n.a, &n.b, &n.c};
            for (int j = 0; j < 3; ++j) {
                pVect u(*abc[j]);
                u.normalize();
                n.corner[j] = cornerOf(u);
            }
        }
        // Corners already met at an earlier depth have their points, so only the tail from known
        // onwards is evaluated; appending in the same order keeps points[i] belonging to
        // directions[i].
        const std::size_t fresh = directions.size() - known;
        values_.resize(fresh);
        evaluate(model, in, directions.data() + known, fresh, values_.data());
        evaluations += fresh;
        for (std::size_t i = 0; i < fresh; ++i)
            points.push_back(
                lobeSubdivision::lobePoint(directions[known + i], values_[i], in, scale, mapping));

        const int depth = firstEvaluatedDepth + static_cast<int>(k);
        for (node& n : depths_[k]) {
            n.leaf = lobeSubdivision::finished(points[n.corner[0]], points[n.corner[1]],
                                               points[n.corner[2]], depth);
            if (n.leaf) continue;
            // This stays in range because depth 6 finishes every triangle. Children sit four in a
            // row, so the second triangle split at a depth gets first = 4.
            std::vector<node>& next = depths_[k + 1];
            n.first = static_cast<uint32_t>(next.size());
            pVect children[4][3];
            lobeSubdivision::quarter(n.a, n.b, n.c, children);
            for (const auto& t : children) next.push_back({t[0], t[1], t[2], {}, 0, false});
        }
    }
    for (std::size_t i = 0; i < depths_[0].size(); ++i) emit(0, i);
}

// The leaves under a triangle in drawing order: depth first, children in order.
void lobeArrays::emit(std::size_t depth, std::size_t i) {
    const node& n = depths_[depth][i];
    if (n.leaf) {
        corners.insert(corners.end(), n.corner, n.corner + 3);
        return;
    }
    for (uint32_t c = 0; c < 4; ++c) emit(depth + 1, n.first + c);
}

#include "geom/lobe_arrays.h"

#include <GL/gl.h>

#include <cstring>

static_assert(sizeof(pVect) == 3 * sizeof(float), "pVect arrays are GL's float triples");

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

bool sameBits(const pVect& p, const pVect& q) {
    return bitsOf(p.x) == bitsOf(q.x) && bitsOf(p.y) == bitsOf(q.y) && bitsOf(p.z) == bitsOf(q.z);
}

}  // namespace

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

void lobeArrays::gpuDraw(unsigned char mode, const float* wireColour) {
    lobeSubdivision::gpuBeginPass(mode, wireColour);
    if (!corners.empty()) {
        const pVect* p = points.data();
        if (mode == GL_LINE_LOOP) {
            lifted_ = points;
            for (pVect& q : lifted_) q *= lobeSubdivision::wireLift;
            p = lifted_.data();
        }
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_NORMAL_ARRAY);
        glVertexPointer(3, GL_FLOAT, 0, p);
        glNormalPointer(GL_FLOAT, 0, directions.data());
        drawIndexed(mode);
        glDisableClientState(GL_NORMAL_ARRAY);
        glDisableClientState(GL_VERTEX_ARRAY);
        // After drawing from a normal array the current normal is undefined; immediate mode
        // leaves the last corner's.
        const pVect& last = directions[corners.back()];
        glNormal3f(last.x, last.y, last.z);
    }
    lobeSubdivision::gpuEndPass(mode);
}

// Indexed drawing, so that llvmpipe transforms and lights each distinct corner once. Mesa draws
// a polygon of three corners (a, b, c) as the triangle (b, c, a) and a line loop as its three
// segments; the triangles and segments below are those, which give the same pixels.
void lobeArrays::drawIndexed(unsigned char mode) {
    const std::size_t n = triangles();
    order_.resize(mode == GL_LINE_LOOP ? 6 * n : 3 * n);
    uint32_t* o = order_.data();
    for (std::size_t t = 0; t < n; ++t) {
        const uint32_t a = corners[3 * t], b = corners[3 * t + 1], c = corners[3 * t + 2];
        if (mode == GL_LINE_LOOP) {
            *o++ = a, *o++ = b, *o++ = b, *o++ = c, *o++ = c, *o++ = a;
        } else {
            *o++ = b, *o++ = c, *o++ = a;
        }
    }
    glDrawElements(mode == GL_LINE_LOOP ? GL_LINES : GL_TRIANGLES,
                   static_cast<GLsizei>(order_.size()), GL_UNSIGNED_INT, order_.data());
}

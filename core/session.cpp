/*
 * Keeps one caller's disk cells between frames and evaluates batches of directions under the
 * material's locking rule.
 */
#include "core/session.h"

#include "brdf/fr_batch.h"

const std::vector<diskCell>& session::diskCells(const plotGeometry& g) {
    return cells_.cellsFor(g);
}

void session::values(const material& m, const pVect& in, const pVect* u, std::size_t n, float* fr) {
    m.evaluate([&](brdf& model) {
        // Any count other than 1 uses all cores.
        if (threads_ == 1)
            frInOrder(model, in, u, n, fr);
        else
            frOnAllCores(model, in, u, n, fr);
    });
}

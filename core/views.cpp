#include "core/views.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>
#include <stdexcept>

#include "brdf/fr_batch.h"
#include "brdf/measured.h"
#include "brdf/merl_file.h"
#include "core/column_pool.h"
#include "core/environment_render.h"
#include "core/sphere_image.h"
#include "geom/lobe_arrays.h"

namespace {

const pVect normal(0, 0, 1);

// The rows of a table before their values: the leading columns, and the outgoing direction.
struct rowSet {
    std::vector<std::string> names;
    std::vector<std::vector<float>> head;  // one per leading name
    std::vector<pVect> d;
};

struct shown {
    const material* m;
    std::string suffix;  // "" alone, "_a" or "_b" beside another
};

std::vector<shown> materialsOf(const viewState& s) {
    if (!s.b) return {{&s.a, ""}};
    return {{&s.a, "_a"}, {&*s.b, "_b"}};
}

const char* weightSuffix(valueWeight w) {
    return w == valueWeight::cosOut ? "_cos_out" : w == valueWeight::cosIn ? "_cos_in" : "";
}

// The value columns of a table over n outgoing directions d, after the leading columns head
// (one per name) and the direction's x, y, z (xyz, or formed from d when null).
table tableOf(const viewState& s, session& ses, std::vector<std::string> names,
              std::vector<std::vector<float>> head, const pVect* d, std::size_t n,
              const std::vector<float>* xyz = nullptr) {
    const std::vector<shown> ms = materialsOf(s);
    const pVect L = plotDirections::incident(s.geometry());
    // Each material's fr is evaluated straight into its value column, which is scaled in place
    // once the weighted columns have read it: no buffer of its own for a large disk to fill.
    std::vector<std::vector<float>> value;
    for (std::size_t i = 0; i < ms.size(); ++i) {
        value.push_back(columnPool::take(n));
        ses.values(*ms[i].m, L, d, n, value[i].data());
    }

    table t;
    t.names = std::move(names);
    t.columns = std::move(head);
    const char* const axes[] = {"x", "y", "z"};
    for (int a = 0; a < 3; ++a) {
        t.names.push_back(axes[a]);
        std::vector<float> c = columnPool::take(n);
        if (xyz) {
            std::copy(xyz[a].begin(), xyz[a].end(), c.begin());
            t.columns.push_back(std::move(c));
            continue;
        }
        for (std::size_t r = 0; r < n; ++r) c[r] = a == 0 ? d[r].x : a == 1 ? d[r].y : d[r].z;
        t.columns.push_back(std::move(c));
    }
    std::vector<std::vector<float>> weighted;
    if (s.weight != valueWeight::none) {
        for (std::size_t i = 0; i < ms.size(); ++i) {
            std::vector<float> c = columnPool::take(n);
            for (std::size_t r = 0; r < n; ++r)
                c[r] = weightedValue(s.weight, value[i][r], L, d[r]) * s.scale;
            weighted.push_back(std::move(c));
        }
    }
    // The product the views form with the display options off.
    for (std::size_t i = 0; i < ms.size(); ++i) {
        for (float& v : value[i]) v *= s.scale;
        t.names.push_back("value" + ms[i].suffix);
        t.columns.push_back(std::move(value[i]));
    }
    for (std::size_t i = 0; i < weighted.size(); ++i) {
        t.names.push_back("value" + ms[i].suffix + weightSuffix(s.weight));
        t.columns.push_back(std::move(weighted[i]));
    }
    for (const shown& m : ms) {
        const auto* measured = dynamic_cast<const rMeasured*>(&m.m->model());
        if (!measured) continue;
        t.names.push_back("measured" + m.suffix);
        std::vector<float> c = columnPool::take(n);
        for (std::size_t r = 0; r < n; ++r) {
            pVect dr = d[r];
            const pVect viewRay = -dr;  // the models are given -V
            c[r] = static_cast<float>(measured->measuredShare(L, viewRay, normal));
        }
        t.columns.push_back(std::move(c));
    }
    return t;
}

table tableOf(const viewState& s, session& ses, rowSet rows) {
    return tableOf(s, ses, std::move(rows.names), std::move(rows.head), rows.d.data(),
                   rows.d.size());
}

// A cells x cells grid over the disk: its cells' leading columns and directions, in columns.
// The grid depends on the window size and the cell count alone, and forming it (an asin, an
// acos and two sincos in double per cell) costs several times the values of a cheap model, so
// it is formed once and shared (gridOf).
struct diskGrid {
    std::vector<float> px, py, theta, phi;
    std::vector<float> xyz[3];
    std::vector<pVect> d;
};

std::shared_ptr<const diskGrid> formGrid(const plotGeometry& g, int cells) {
    auto grid = std::make_shared<diskGrid>();
    // Room for the whole square: the pages past the disk's share are never touched.
    const std::size_t room = static_cast<std::size_t>(cells) * static_cast<std::size_t>(cells);
    for (std::vector<float>* c : {&grid->px, &grid->py, &grid->theta, &grid->phi, &grid->xyz[0],
                                  &grid->xyz[1], &grid->xyz[2]})
        c->reserve(room);
    grid->d.reserve(room);
    // cells x cells centres over the square the disk fills: its radius is sqrt(2) quarter panels.
    const double W = g.width / 2, H = g.height;
    const double reach = std::sqrt(2.0) / 4;
    for (int j = 0; j < cells; ++j) {
        const double v = -1 + (j + 0.5) * 2 / cells;
        const float py = static_cast<float>(int(H) / 2 + v * reach * H);
        for (int i = 0; i < cells; ++i) {
            const double u = -1 + (i + 0.5) * 2 / cells;
            const float px = static_cast<float>(int(W) / 2 + u * reach * W);
            diskCell c;
            if (!diskLayout::cellAt(g, px, py, c)) continue;
            grid->px.push_back(c.px);
            grid->py.push_back(c.py);
            grid->theta.push_back(c.theta);
            grid->phi.push_back(c.phi);
            grid->xyz[0].push_back(c.d.x);
            grid->xyz[1].push_back(c.d.y);
            grid->xyz[2].push_back(c.d.z);
            grid->d.push_back(c.d);
        }
    }
    return grid;
}

// The grids formed last, shared by every session: a sweep makes a state per step, each with a
// new session, over the same grid. The lock is held for the lookup alone, never while a grid is
// formed or read, so states on other threads never wait on each other's grids; two threads that
// miss the same grid at once both form it, and the first one kept is the one both use.
std::shared_ptr<const diskGrid> gridOf(const plotGeometry& g, int cells) {
    struct kept {
        int width, height, cells;
        std::shared_ptr<const diskGrid> grid;
    };
    // A 1000-cell grid is some 30 MB: a few are kept, the one used last first.
    constexpr std::size_t keep = 4;
    struct keptGrids {
        std::mutex lock;
        std::vector<kept> grids;
        // The grid kept for g and cells, moved to the front, or null; under the lock.
        std::shared_ptr<const diskGrid> find(const plotGeometry& g, int cells) {
            for (std::size_t k = 0; k < grids.size(); ++k) {
                const kept& e = grids[k];
                if (e.width != g.width || e.height != g.height || e.cells != cells) continue;
                std::rotate(grids.begin(), grids.begin() + k, grids.begin() + k + 1);
                return grids.front().grid;
            }
            return nullptr;
        }
    };
    // Never destroyed: a thread may still ask for a grid while the process ends.
    static keptGrids* const all = new keptGrids;
    {
        std::lock_guard<std::mutex> hold(all->lock);
        if (std::shared_ptr<const diskGrid> grid = all->find(g, cells)) return grid;
    }
    std::shared_ptr<const diskGrid> grid = formGrid(g, cells);
    std::lock_guard<std::mutex> hold(all->lock);
    if (std::shared_ptr<const diskGrid> first = all->find(g, cells)) return first;
    all->grids.insert(all->grids.begin(), kept{g.width, g.height, cells, grid});
    if (all->grids.size() > keep) all->grids.pop_back();
    return grid;
}

// first + k step for k = 0 .. count - 1, formed in double, rounded once to float.
std::vector<float> anglesFrom(double first, double step, long count) {
    std::vector<float> out(static_cast<std::size_t>(count));
    for (long k = 0; k < count; ++k) out[k] = static_cast<float>(first + double(k) * step);
    return out;
}

void addDiskRow(rowSet& rows, const diskCell& c) {
    rows.head[0].push_back(c.px);
    rows.head[1].push_back(c.py);
    rows.head[2].push_back(c.theta);
    rows.head[3].push_back(c.phi);
    rows.d.push_back(c.d);
}

}  // namespace

const std::vector<float>* table::column(const std::string& name) const {
    for (std::size_t i = 0; i < names.size(); ++i)
        if (names[i] == name) return &columns[i];
    return nullptr;
}

table cutTable(const viewState& s, session& ses, double stepDeg) {
    const double step = stepDeg > 0 ? stepDeg : 2;
    // The view's 91 samples for its step of 2; the slack keeps 90 when 180 / step rounds low.
    const long count = static_cast<long>(std::floor(180 / step + 1e-9)) + 1;
    rowSet rows;
    rows.names = {"angle_deg"};
    rows.head = {anglesFrom(-90, step, count)};
    const plotGeometry g = s.geometry();
    for (const float a : rows.head[0]) rows.d.push_back(plotDirections::cut(g, a));
    return tableOf(s, ses, std::move(rows));
}

table cylinderTable(const viewState& s, session& ses, double stepDeg) {
    const double step = stepDeg > 0 ? stepDeg : 1;
    // Up to but not including 180, which is -180 again: 360 rows for the view's step of 1.
    const long count = static_cast<long>(std::ceil(360 / step - 1e-9));
    rowSet rows;
    rows.names = {"azimuth_deg"};
    rows.head = {anglesFrom(-180, step, count)};
    const plotGeometry g = s.geometry();
    for (const float a : rows.head[0])
        rows.d.push_back(plotDirections::cylinder(g, static_cast<float>(double(a) + 360)));
    return tableOf(s, ses, std::move(rows));
}

table diskTable(const viewState& s, session& ses, int cells) {
    const plotGeometry g = s.geometry();
    if (cells > 0) {
        const std::shared_ptr<const diskGrid> grid = gridOf(g, cells);
        std::vector<std::vector<float>> head;
        for (const std::vector<float>* c : {&grid->px, &grid->py, &grid->theta, &grid->phi}) {
            head.push_back(columnPool::take(c->size()));
            std::copy(c->begin(), c->end(), head.back().begin());
        }
        return tableOf(s, ses, {"px", "py", "theta_rad", "phi_rad"}, std::move(head),
                       grid->d.data(), grid->d.size(), grid->xyz);
    }
    rowSet rows;
    rows.names = {"px", "py", "theta_rad", "phi_rad"};
    rows.head.resize(4);
    // Each material at every cell of the one whole disk, in the cell's own direction: the window
    // shows B in the lower half, or in a disk of its own beside A's, whose cells are these.
    for (const diskCell& c : ses.diskCells(g)) addDiskRow(rows, c);
    return tableOf(s, ses, std::move(rows));
}

float autoScaleOf(const viewState& s, session& ses) {
    // The disk as the views lay it out: B in the lower half, or in a whole disk of its own.
    plotGeometry g = s.geometry();
    g.twoDisks = s.b && !(s.a.model().isotropic() && s.b->model().isotropic());
    const std::vector<diskCell>& cells = ses.diskCells(g);
    const pVect L = plotDirections::incident(g);
    double largest = 0;
    for (int half = 0; half < (s.b ? 2 : 1); ++half) {
        std::vector<pVect> d;
        for (const diskCell& c : cells)
            if (!s.b || diskLayout::showsB(g, c) == (half == 1)) d.push_back(c.d);
        std::vector<float> v(d.size());
        ses.values(half == 0 ? s.a : *s.b, L, d.data(), d.size(), v.data());
        for (std::size_t k = 0; k < d.size(); ++k) {
            // The views' value at scale 1 without the log mapping.
            const float shownValue = weightedValue(s.weight, v[k], L, d[k]) * 1.0f;
            if (shownValue > largest) largest = shownValue;
        }
    }
    if (!(largest > 0)) return 1;
    const numberField& f = *findNumberField("scale");
    return static_cast<float>(std::min<double>(f.highest, std::max<double>(f.lowest, 1 / largest)));
}

namespace {

struct vec3 {
    double x = 0, y = 0, z = 0;
};

// The cross product of two edges is the face's normal times twice its area: summed as they
// are, larger faces weigh more. In double, then rounded once.
void surfaceNormals(lobeMesh& mesh) {
    std::vector<vec3> sum(mesh.points.size());
    for (std::size_t t = 0; t < mesh.triangles(); ++t) {
        const std::uint32_t* c = &mesh.corners[3 * t];
        const pVect &a = mesh.points[c[0]], &b = mesh.points[c[1]], &d = mesh.points[c[2]];
        const vec3 e1{double(b.x) - a.x, double(b.y) - a.y, double(b.z) - a.z};
        const vec3 e2{double(d.x) - a.x, double(d.y) - a.y, double(d.z) - a.z};
        const vec3 n{e1.y * e2.z - e1.z * e2.y, e1.z * e2.x - e1.x * e2.z,
                     e1.x * e2.y - e1.y * e2.x};
        for (int k = 0; k < 3; ++k) {
            sum[c[k]].x += n.x;
            sum[c[k]].y += n.y;
            sum[c[k]].z += n.z;
        }
    }
    for (std::size_t i = 0; i < sum.size(); ++i) {
        const double len =
            std::sqrt(sum[i].x * sum[i].x + sum[i].y * sum[i].y + sum[i].z * sum[i].z);
        if (!(len > 0) || !std::isfinite(len)) continue;  // keeps the direction
        mesh.normals[i] =
            pVect(float(sum[i].x / len), float(sum[i].y / len), float(sum[i].z / len));
    }
}

pVect yUp(const pVect& v) {
    return pVect(v.x, v.z, -v.y);
}

// The lobe's radius as the 3D view maps it (core/value_mapping.h).
class mappedRadius : public brdfGeom::radiusMap {
  public:
    mappedRadius(valueWeight w, bool log) : weight_(w), log_(log) {}
    float radius(float fr, const pVect& in, const pVect& u, float scale) const override {
        return mappedValue(weight_, log_, fr, scale, in, u);
    }

  private:
    valueWeight weight_;
    bool log_;
};

}  // namespace

lobeMesh lobeMeshOf(const viewState& s, session& ses, meshNormals normals, meshUp up) {
    const mappedRadius radius(s.weight, s.log);
    const bool maps = s.weight != valueWeight::none || s.log;
    lobeArrays arrays;
    s.a.evaluate([&](brdf& model) {
        arrays.build(model, plotDirections::lobeIncident(s.geometry()), s.scale,
                     maps ? &radius : nullptr, ses.threads() == 1 ? frInOrder : frOnAllCores);
    });
    lobeMesh mesh;
    mesh.points = std::move(arrays.points);
    mesh.normals = std::move(arrays.directions);
    mesh.corners = std::move(arrays.corners);
    if (normals == meshNormals::surface) surfaceNormals(mesh);
    if (up == meshUp::y) {
        for (pVect& p : mesh.points) p = yUp(p);
        for (pVect& n : mesh.normals) n = yUp(n);
    }
    return mesh;
}

directionPair halfDiffPair(double thetaHDeg, double thetaDDeg, double phiDDeg, double phiHDeg) {
    // Exact at every quarter turn, so that theta_h 0 is the normal itself and phi_d 90 has no
    // residue along t.
    double cH, sH, cD, sD, cP, sP, cA, sA;
    plotDirections::azimuthCosSin(thetaHDeg, cH, sH);
    plotDirections::azimuthCosSin(thetaDDeg, cD, sD);
    plotDirections::azimuthCosSin(phiDDeg, cP, sP);
    plotDirections::azimuthCosSin(phiHDeg, cA, sA);
    const double h[3] = {sH * cA, sH * sA, cH};
    const double t[3] = {cH * cA, cH * sA, -sH};
    const double b[3] = {-sA, cA, 0};
    double L[3], V[3];
    for (int k = 0; k < 3; ++k) L[k] = sD * cP * t[k] + sD * sP * b[k] + cD * h[k];
    for (int k = 0; k < 3; ++k) V[k] = 2 * cD * h[k] - L[k];
    // A direction on the horizon (theta_h + theta_d = 90 in the plane phi_d = 0, say) keeps a
    // rounding residue of either sign in its height; it is on the horizon, and fr is 0 there.
    for (double* z : {&L[2], &V[2]})
        if (std::fabs(*z) < 1e-12) *z = 0;
    return {pVect(float(L[0]), float(L[1]), float(L[2])),
            pVect(float(V[0]), float(V[1]), float(V[2]))};
}

float halfDiffFr(brdf& model, const directionPair& p) {
    if (!(p.L.z > 0) || !(p.V.z > 0)) return 0;
    pVect V = p.V;
    return model.fr(p.L, -V, normal);
}

double measuredThetaHCentreDeg(int i) {
    const double u = (i + 0.5) / merl::thetaHBins;
    return 90 * u * u;
}

double measuredThetaDCentreDeg(int i) {
    return (i + 0.5) * 90 / merl::thetaDBins;
}

double sliceThetaHDeg(thetaHAxis axis, double u) {
    return axis == thetaHAxis::linear ? 90 * u : 90 * u * u;
}

namespace {

// Rows of direction pairs each with its own light: the angle columns, then the value columns
// as tableOf forms them from one light.
table pairTable(const viewState& s, std::vector<float> thetaH, std::vector<float> thetaD) {
    const std::size_t n = thetaH.size();
    std::vector<directionPair> pairs(n);
    for (std::size_t r = 0; r < n; ++r)
        pairs[r] = halfDiffPair(thetaH[r], thetaD[r], s.phiD, plotDirections::oneTurn(s.azimuth));
    table t;
    t.names = {"theta_h_deg", "theta_d_deg", "phi_d_deg"};
    t.columns.push_back(std::move(thetaH));
    t.columns.push_back(std::move(thetaD));
    t.columns.push_back(std::vector<float>(n, s.phiD));
    const std::vector<shown> ms = materialsOf(s);
    std::vector<std::vector<float>> fr(ms.size(), std::vector<float>(n));
    for (std::size_t i = 0; i < ms.size(); ++i)
        ms[i].m->evaluate([&](brdf& model) {
            for (std::size_t r = 0; r < n; ++r) fr[i][r] = halfDiffFr(model, pairs[r]);
        });
    for (std::size_t i = 0; i < ms.size(); ++i) {
        std::vector<float> c(n);
        for (std::size_t r = 0; r < n; ++r) c[r] = fr[i][r] * s.scale;
        t.names.push_back("value" + ms[i].suffix);
        t.columns.push_back(std::move(c));
    }
    if (s.weight != valueWeight::none) {
        for (std::size_t i = 0; i < ms.size(); ++i) {
            std::vector<float> c(n);
            for (std::size_t r = 0; r < n; ++r)
                c[r] = weightedValue(s.weight, fr[i][r], pairs[r].L, pairs[r].V) * s.scale;
            t.names.push_back("value" + ms[i].suffix + weightSuffix(s.weight));
            t.columns.push_back(std::move(c));
        }
    }
    for (const shown& m : ms) {
        const auto* measured = dynamic_cast<const rMeasured*>(&m.m->model());
        if (!measured) continue;
        std::vector<float> c(n);
        for (std::size_t r = 0; r < n; ++r) {
            const pVect viewRay = -pairs[r].V;
            c[r] = static_cast<float>(measured->measuredShare(pairs[r].L, viewRay, normal));
        }
        t.names.push_back("measured" + m.suffix);
        t.columns.push_back(std::move(c));
    }
    return t;
}

}  // namespace

table halfDiffTable(const viewState& s, session&) {
    std::vector<float> thetaH, thetaD;
    for (int k = 0; k < halfDiffSamples; ++k) {
        thetaH.push_back(float(k));
        thetaD.push_back(s.thetaD);
    }
    for (int k = 0; k < halfDiffSamples; ++k) {
        thetaH.push_back(s.thetaH);
        thetaD.push_back(float(k));
    }
    return pairTable(s, std::move(thetaH), std::move(thetaD));
}

table sliceTable(const viewState& s, session&, int cells) {
    const int n = cells > 0 ? cells : sliceCells;
    std::vector<float> thetaH, thetaD;
    for (int j = 0; j < n; ++j) {
        for (int i = 0; i < n; ++i) {
            thetaH.push_back(static_cast<float>(sliceThetaHDeg(s.sliceAxis, (i + 0.5) / n)));
            thetaD.push_back(static_cast<float>(90 * (j + 0.5) / n));
        }
    }
    return pairTable(s, std::move(thetaH), std::move(thetaD));
}

table polarTable(const viewState& s, session& ses, double stepDeg) {
    return cutTable(s, ses, stepDeg);
}

namespace {

// Each material's value columns under the state's environment after its spp samples, then
// their standard errors: error, or error_r, error_g, error_b.
void environmentColumns(const viewState& s, int n, float gain, const std::vector<std::size_t>& on,
                        table& t) {
    const std::shared_ptr<const environmentMap> map = turnedEnvironment(s);
    if (!map) throw std::invalid_argument("the sphere table's environment is not loaded");
    struct estimate {
        std::string suffix;
        int channels;
        std::vector<float> value, error;
    };
    std::vector<estimate> each;
    for (const shown& m : materialsOf(s)) {
        environmentSphere sphere(*m.m, map, n, s.seed);
        sphere.addSamples(std::size_t(s.spp));
        estimate e{m.suffix, 1, {}, {}};
        e.channels = sphere.image(gain, e.value, &e.error);
        each.push_back(std::move(e));
    }
    // As the other tables order them: each material's values, then each one's errors.
    static const char* const rgb[3] = {"_r", "_g", "_b"};
    for (const char* kind : {"value", "error"}) {
        for (const estimate& e : each) {
            const std::vector<float>& image = kind[0] == 'v' ? e.value : e.error;
            for (int c = 0; c < e.channels; ++c) {
                std::vector<float> col(on.size());
                for (std::size_t r = 0; r < on.size(); ++r) col[r] = image[on[r] * e.channels + c];
                t.names.push_back(std::string(kind) + (e.channels == 3 ? rgb[c] : "") + e.suffix);
                t.columns.push_back(std::move(col));
            }
        }
    }
}

}  // namespace

int sphereViewSide(int halfWidth, int height, bool two) {
    const int w = two ? halfWidth / 2 : halfWidth;
    return std::max(1, std::min(w, height));
}

table sphereTable(const viewState& s, session& ses, int cells) {
    const int n = cells > 0 ? cells : sphereViewSide(s.width / 2, s.height, bool(s.b));
    table t;
    t.names = {"px", "py", "nx", "ny", "nz"};
    t.columns.resize(5);
    std::vector<std::size_t> on;  // the pixels on the sphere, in image order
    for (int j = 0; j < n; ++j) {
        for (int i = 0; i < n; ++i) {
            double px, py;
            if (!spherePixel(i, j, n, px, py)) continue;
            const sphereFrame f = sphereFrameAt(px, py);
            const float row[5] = {float(px), float(py), f.n.x, f.n.y, f.n.z};
            for (int c = 0; c < 5; ++c) t.columns[c].push_back(row[c]);
            on.push_back(std::size_t(j) * n + i);
        }
    }
    const float gain = static_cast<float>(std::exp2(double(s.exposure)));
    if (environmentLit(s)) {
        environmentColumns(s, n, gain, on, t);
        return t;
    }
    const spherePointLight light(sphereLightDirection(s.incident, s.azimuth));
    for (const shown& m : materialsOf(s)) {
        std::vector<float> image;
        int channels = 1;
        m.m->evaluate([&](brdf& model) {
            channels = sphereRadiance(model, light, n, gain, ses.threads() != 1, image);
        });
        static const char* const rgb[3] = {"_r", "_g", "_b"};
        for (int c = 0; c < channels; ++c) {
            std::vector<float> col(on.size());
            for (std::size_t r = 0; r < on.size(); ++r) col[r] = image[on[r] * channels + c];
            t.names.push_back(std::string("value") + (channels == 3 ? rgb[c] : "") + m.suffix);
            t.columns.push_back(std::move(col));
        }
    }
    return t;
}

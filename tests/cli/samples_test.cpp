// The data the samples subcommand writes, from core states, against the views' own sampling
// of the same state shown on a viewer (cameraOf), and the lobe files against the mesh walk's
// own triangles.

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "cli/lobe_mesh.h"
#include "cli/samples_csv.h"
#include "core/views.h"
#include "viewer/sampling.h"
#include "viewer/state_camera.h"

namespace {

// Splits on every comma and knows no quoting, so it suits tables of bare numbers. A trailing empty
// field is dropped by getline ("1," gives one cell), which is why the tests check a row's size
// before indexing it.
std::vector<std::vector<std::string>> rows(const std::string& csv, std::string& header) {
    std::istringstream in(csv);
    std::getline(in, header);
    std::vector<std::vector<std::string>> out;
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::string> cells;
        std::istringstream fields(line);
        std::string cell;
        while (std::getline(fields, cell, ',')) cells.push_back(cell);
        out.push_back(cells);
    }
    return out;
}

// The whole text must be one number: from_chars takes no leading space or plus sign, and the
// pointer check refuses trailing characters, so "1.5x" fails. It ignores the locale. On a failure
// the test goes on with 0.
float number(const std::string& text) {
    float v = 0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
    EXPECT_TRUE(r.ec == std::errc() && r.ptr == text.data() + text.size()) << text;
    return v;
}

// Bit for bit: EXPECT_EQ on floats, which also tells 0 from a tiny value.
void expectSame(const std::vector<std::string>& row, std::size_t first, const pVect& d,
                float value) {
    // Reads the four cells from first on without a bounds check, so callers assert the row's size
    // beforehand. Exact equality holds only if the printed text reads back to the very same float.
    EXPECT_EQ(number(row[first]), d.x);
    EXPECT_EQ(number(row[first + 1]), d.y);
    EXPECT_EQ(number(row[first + 2]), d.z);
    EXPECT_EQ(number(row[first + 3]), value);
}

// An error is recorded without stopping the test. The streamed e->field is evaluated only when the
// expectation fails, so the empty optional of a successful call is never dereferenced.
material modelOf(const std::string& name, const std::vector<namedValue>& params = {}) {
    material m;
    const std::optional<fieldError> e = makeModel(name, params, m);
    EXPECT_FALSE(e) << e->field;
    return m;
}

// The states: the start, and others moving every field the samples read.
struct state {
    const char* name;
    // Applied to a default viewState, so a case names just the fields in which it differs from the
    // start. A plain function pointer: the lambdas given here cannot capture.
    void (*set)(viewState&);
};

// The order matters: the lobe's exact figures are taken from states[0], while the disk diameter
// test and the test of points along their directions use states[1]. Add new cases at the end.
const state states[] = {
    {"start", [](viewState&) {}},
    {"cook-torrance at 60, cut -45, cone 80, scale 3",
     [](viewState& s) {
         s.a = modelOf("cook-torrance", {{"m", 0.2f}});
         s.incident = 60;
         s.cut = -45;
         s.cone = 80;
         s.scale = 3;
     }},
    {"oren-nayar at 90, a small window",
     [](viewState& s) {
         s.a = modelOf("oren-nayar");
         s.incident = 90;
         s.width = 300;
         s.height = 200;
     }},
};

// A state, its tables' session and the viewer showing it.
struct shownState {
    // The state and session that the tables are computed from are the same objects the viewer was
    // built from, so table and view can differ only in how they sample.
    viewState s;
    session ses;
    stateCamera viewer;
    // The reference points into the viewer's camera, so the shownState must be held in a variable
    // for as long as the camera is used.
    const camera& cam() const { return *viewer.cam; }
    // A step or cell count of 0 asks for the view's own sampling: 91 rows for the cut plane, 360
    // for the cylinder.
    std::string cut(double step = 0) { return csvText(cutTable(s, ses, step)); }
    std::string cylinder(double step = 0) { return csvText(cylinderTable(s, ses, step)); }
    std::string disk(int cells = 0) { return csvText(diskTable(s, ses, cells)); }
};

// The case's changes go in before cameraOf reads the state. The result lives on the heap, so the
// state and session keep their addresses when the pointer is handed to the test.
std::unique_ptr<shownState> shownIn(const state& st) {
    auto out = std::make_unique<shownState>();
    st.set(out->s);
    out->viewer = cameraOf(out->s, out->ses);
    return out;
}

TEST(Samples, CutPlaneRowsAreTheDrawnSamples) {
    for (const state& s : states) {
        SCOPED_TRACE(s.name);
        const auto shown = shownIn(s);
        const camera& cam = shown->cam();
        std::string header;
        const auto table = rows(shown->cut(), header);
        EXPECT_EQ(header, "angle_deg,x,y,z,value");
        float tab[cutPlaneSamples];
        sampleCutPlane(cam, tab);
        ASSERT_EQ(table.size(), 91u);
        for (int k = 0; k < cutPlaneSamples; ++k) {
            ASSERT_EQ(table[k].size(), 5u);
            // Two degrees a row, both ends included: k = 0 gives -90, k = 45 gives 0 and k = 90
            // gives 90. The comparison is of text, so an angle printed as "-90.0" would fail.
            EXPECT_EQ(table[k][0], std::to_string(2 * k - 90));
            expectSame(table[k], 1, cutPlaneDirection(cam, k), tab[k]);
        }
    }
}

TEST(Samples, CylinderRowsAreTheDrawnSamples) {
    for (const state& s : states) {
        SCOPED_TRACE(s.name);
        const auto shown = shownIn(s);
        const camera& cam = shown->cam();
        std::string header;
        const auto table = rows(shown->cylinder(), header);
        EXPECT_EQ(header, "azimuth_deg,x,y,z,value");
        float tab[cylinderSamples];
        sampleCylinderPlane(cam, tab);
        ASSERT_EQ(table.size(), 360u);
        for (int i = 0; i < cylinderSamples; ++i) {
            ASSERT_EQ(table[i].size(), 5u);
            // One degree a row from -180 to 179. 180 has no row because it is the same direction
            // as -180.
            EXPECT_EQ(table[i][0], std::to_string(i - 180));
            expectSame(table[i], 1, cylinderDirection(cam, i), tab[i]);
        }
    }
}

TEST(Samples, DiskRowsAreTheDrawnCells) {
    for (const state& s : states) {
        SCOPED_TRACE(s.name);
        const auto shown = shownIn(s);
        const camera& cam = shown->cam();
        std::string header;
        const auto table = rows(shown->disk(), header);
        EXPECT_EQ(header, "px,py,theta_rad,phi_rad,x,y,z,value");
        // The cells from the column and row walk, independently of the cached list.
        std::vector<diskCell> cells;
        // Rows outside, columns inside: the table is compared by index further down, so this
        // nesting has to follow the order in which the table lists its cells.
        for (int j = 0; j < areaDiskRows(cam); ++j)
            for (int i = 0; i < areaDiskColumns(cam); ++i) {
                diskCell c;
                if (areaDiskCell(cam, i, j, c)) cells.push_back(c);
            }
        std::vector<float> values;
        sampleAreaDisk(cam, values);
        ASSERT_EQ(table.size(), cells.size());
        // Keeps the comparison below from passing on two empty or nearly empty lists.
        ASSERT_GT(cells.size(), 100u);
        for (std::size_t k = 0; k < cells.size(); ++k) {
            ASSERT_EQ(table[k].size(), 8u);
            EXPECT_EQ(number(table[k][0]), cells[k].px);
            EXPECT_EQ(number(table[k][1]), cells[k].py);
            EXPECT_EQ(number(table[k][2]), cells[k].theta);
            EXPECT_EQ(number(table[k][3]), cells[k].phi);
            expectSame(table[k], 4, cells[k].d, values[k]);
        }
    }
}

TEST(Samples, FinerStepsKeepTheViewsRowsAndFindTheSharpPeak) {
    auto shown = shownIn({"phong n = 5000 at 45", [](viewState& s) {
                              s.a = modelOf("phong", {{"n", 5000}});
                              s.incident = 45;
                          }});
    // The peak at the mirror direction, from the normalised Phong lobe's formula.
    const rPhong& p = dynamic_cast<const rPhong&>(shown->s.a.model());
    // With n = 5000, one degree off the mirror direction leaves cos(1 degree)^5000, about 0.47 of
    // the specular peak. That is why the two-degree table is expected between 0.3 and 0.6 of it.
    const double peak = (p.n + 2) * p.Ks / (2 * 3.141592653589793) + p.Kd / 3.141592653589793;
    const struct {
        double step;
        std::size_t rows;
        double lowest, highest;  // of the largest value, as shares of the peak
        const char* last;
    } cases[] = {
        {0, 91, 0.3, 0.6, "90"},  // 44 and 46 degrees: a degree off the mirror direction
        {0.01, 18001, 0.998, 1.0001, "90"},
        {0.7, 258, 0.0, 1.0001, "89.9"},  // 180 / 0.7 is not whole: the last row under 90
    };
    // The row count is the number of whole steps in 180 degrees plus one: 180 / 0.01 gives 18001
    // rows, while 180 / 0.7 = 257.1 gives 258, the last at -90 + 257 * 0.7 = 89.9.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.step);
        std::string header;
        const auto table = rows(shown->cut(c.step), header);
        ASSERT_EQ(table.size(), c.rows);
        EXPECT_EQ(table.front()[0], "-90");
        EXPECT_EQ(table.back()[0], c.last);
        float largest = 0;
        for (const auto& row : table) largest = std::max(largest, number(row[4]));
        EXPECT_GE(largest, c.lowest * peak);
        EXPECT_LE(largest, c.highest * peak);
    }
    // Steps that divide the view's land on its samples, bit for bit.
    std::string header;
    // Half a degree against the view's two, so view row k is fine row 4k; the cylinder's quarter
    // degree against one gives the same factor. Whole rows are compared as text, angle included.
    const auto cut = rows(shown->cut(), header), cutFine = rows(shown->cut(0.5), header);
    ASSERT_EQ(cutFine.size(), 361u);
    for (std::size_t k = 0; k < cut.size(); ++k) EXPECT_EQ(cutFine[4 * k], cut[k]);
    const auto cyl = rows(shown->cylinder(), header), cylFine = rows(shown->cylinder(0.25), header);
    ASSERT_EQ(cylFine.size(), 1440u);
    EXPECT_EQ(cylFine.back()[0], "179.75");
    for (std::size_t k = 0; k < cyl.size(); ++k) EXPECT_EQ(cylFine[4 * k], cyl[k]);
    // Rows at -180, -90, 0 and 90; a fifth at 180 would repeat the first.
    EXPECT_EQ(rows(shown->cylinder(90), header).size(), 4u);
}

TEST(Samples, DiskCellsAcrossTheDiameter) {
    const auto shown = shownIn(states[1]);
    const camera& cam = shown->cam();
    const pVect L = plotIncidentDirection(cam);
    const struct {
        int cells;
        std::size_t fewest, most;
    } cases[] = {
        {1, 1, 1},            // the centre alone: the normal
        {2, 4, 4},            // the four quarter-cells' centres lie inside
        {200, 31100, 31700},  // pi / 4 of the square's 40,000
    };
    // For 200 cells the disk's share is pi / 4 * 40000, about 31416, and the bounds leave some 300
    // either way for cells cut by the rim.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cells);
        std::string header;
        const auto table = rows(shown->disk(c.cells), header);
        EXPECT_EQ(header, "px,py,theta_rad,phi_rad,x,y,z,value");
        EXPECT_GE(table.size(), c.fewest);
        EXPECT_LE(table.size(), c.most);
        // Every seventh row is enough of the large table; the tables of one and four rows are
        // checked at their first row.
        for (std::size_t k = 0; k < table.size(); k += 7) {
            const auto& row = table[k];
            // Pi / 2 rounded to float: no cell may look from below the surface.
            EXPECT_LE(number(row[2]), 1.5707964f);
            // fr takes the viewing ray as it travels towards the surface, so the table's outward
            // direction is negated. The value is recomputed from the printed direction and must
            // still match exactly.
            const pVect ray(-number(row[4]), -number(row[5]), -number(row[6]));
            EXPECT_EQ(number(row[7]), cam.currentModel->fr(L, ray, pVect(0, 0, 1)) * cam.brdfScale);
        }
        if (c.cells == 1) {
            EXPECT_EQ(number(table[0][2]), 0.0f);
        }
    }
}

// The walk's own triangles, corner by corner.
class keepingSink : public brdfGeom::triangleSink {
  public:
    // Parallel lists in the order of the walk, three entries a triangle: corner k of triangle t is
    // at 3 * t + k in both.
    std::vector<pVect> corners, directions;
    void triangle(const pVect u[3], const pVect p[3]) override {
        for (int k = 0; k < 3; ++k) {
            corners.push_back(p[k]);
            directions.push_back(u[k]);
        }
    }
};

keepingSink walked(const camera& cam) {
    keepingSink sink;
    brdfGeom geom;
    geom.walkIcosaedre(cam.currentModel, lobeIncidentDirection(cam), cam.brdfScale, sink);
    return sink;
}

// The prefix has to include its trailing space: "v " then leaves out the "vn " lines. The returned
// lines have the prefix removed.
std::vector<std::string> linesStarting(const std::string& text, const std::string& prefix) {
    std::istringstream in(text);
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);)
        if (line.compare(0, prefix.size(), prefix) == 0) out.push_back(line.substr(prefix.size()));
    return out;
}

// Goes through strings so that number() applies its strict reading; a missing coordinate arrives
// as empty text and fails there.
pVect triple(const std::string& text) {
    std::istringstream in(text);
    std::string x, y, z;
    in >> x >> y >> z;
    return pVect(number(x), number(y), number(z));
}

void expectSamePoint(const pVect& a, const pVect& b) {
    EXPECT_EQ(a.x, b.x);
    EXPECT_EQ(a.y, b.y);
    EXPECT_EQ(a.z, b.z);
}

double dot(const pVect& a, const pVect& b) {
    return double(a.x) * b.x + double(a.y) * b.y + double(a.z) * b.z;
}

// The cross product is left unnormalised: its length is twice the triangle's area and its
// direction follows the winding. Corners (0,0,0), (1,0,0), (0,1,0) give (0,0,1).
pVect faceNormal(const lobeMesh& m, std::size_t t) {
    const pVect &a = m.points[m.corners[3 * t]], &b = m.points[m.corners[3 * t + 1]],
                &c = m.points[m.corners[3 * t + 2]];
    const pVect e1 = b - a, e2 = c - a;
    return pVect(e1.y * e2.z - e1.z * e2.y, e1.z * e2.x - e1.x * e2.z, e1.x * e2.y - e1.y * e2.x);
}

TEST(LobeFiles, TheFilesAreTheWalksTrianglesOverSharedVertices) {
    for (const state& s : states) {
        SCOPED_TRACE(s.name);
        const auto shown = shownIn(s);
        const keepingSink walk = walked(shown->cam());
        const lobeMesh mesh = lobeMeshOf(shown->s, shown->ses);
        // Fatal on purpose, since the loop below indexes walk.corners by the mesh's face numbers.
        ASSERT_EQ(3 * mesh.triangles(), walk.corners.size());

        // OBJ read back: every face's corners are the walk's, in order; no vertex twice.
        const std::string obj = objText(mesh);
        const auto v = linesStarting(obj, "v "), vn = linesStarting(obj, "vn "),
                   f = linesStarting(obj, "f ");
        ASSERT_EQ(v.size(), mesh.points.size());
        ASSERT_EQ(vn.size(), v.size());
        ASSERT_EQ(f.size(), mesh.triangles());
        // Fewer vertices than triangles. Without sharing there would be three a triangle: 8490 for
        // the start state's 2830 triangles, against the 1495 expected at the end of this test.
        EXPECT_LT(v.size(), walk.corners.size() / 3) << "corners are shared";
        std::vector<pVect> points;
        for (const std::string& line : v) points.push_back(triple(line));
        for (std::size_t t = 0; t < f.size(); ++t) {
            std::istringstream in(f[t]);
            for (int k = 0; k < 3; ++k) {
                std::string corner;
                in >> corner;
                const std::size_t slash = corner.find("//");
                ASSERT_NE(slash, std::string::npos);
                ASSERT_EQ(corner.substr(0, slash), corner.substr(slash + 2));
                // stoul stops at the slash, and OBJ counts from 1. An index of 0 would wrap round
                // to a huge value, which the next assertion catches.
                const std::size_t i = std::stoul(corner) - 1;
                ASSERT_LT(i, points.size());
                expectSamePoint(points[i], walk.corners[3 * t + k]);
            }
        }
        // Every 37th vertex is compared with all those before it; testing all pairs would take
        // over a million comparisons for 1495 points.
        for (std::size_t i = 1; i < points.size(); i += 37)
            for (std::size_t j = 0; j < i; ++j)
                ASSERT_FALSE(points[i].x == points[j].x && points[i].y == points[j].y &&
                             points[i].z == points[j].z)
                    << i << " and " << j;

        // PLY: the same vertices and faces, indices from 0.
        const std::string ply = plyText(mesh);
        // The newline belongs to the search: without it a count of 149 would also be found in
        // "element vertex 1495".
        EXPECT_NE(ply.find("element vertex " + std::to_string(v.size()) + "\n"), std::string::npos);
        EXPECT_NE(ply.find("element face " + std::to_string(f.size()) + "\n"), std::string::npos);
        // 11 is the length of "end_header\n", so the body starts at the first vertex line.
        const std::string body = ply.substr(ply.find("end_header\n") + 11);
        const auto faces = linesStarting(body, "3 ");
        ASSERT_EQ(faces.size(), f.size());
        std::istringstream last(faces.back());
        std::size_t i0, i1, i2;
        last >> i0 >> i1 >> i2;
        // The index is used without subtracting 1, so a file counting from 1 would miss the walk's
        // last corner here.
        expectSamePoint(mesh.points[i2], walk.corners.back());
    }
    // The figures of the start state's lobe: 2830 triangles over 1495 distinct points.
    const auto start0 = shownIn(states[0]);
    const lobeMesh start = lobeMeshOf(start0->s, start0->ses);
    EXPECT_EQ(start.triangles(), 2830u);
    EXPECT_EQ(start.points.size(), 1495u);
}

// The mean angle in degrees between each vertex normal and the normals of its faces.
double meanAngleToFaces(const lobeMesh& m) {
    double sum = 0;
    long count = 0;
    for (std::size_t t = 0; t < m.triangles(); ++t) {
        const pVect n = faceNormal(m, t);
        const double len = std::sqrt(dot(n, n));
        // Skips faces with no usable area, whose normal has no direction. Written as a negation so
        // that a NaN length is skipped too.
        if (!(len > 1e-12)) continue;
        for (int k = 0; k < 3; ++k) {
            const double c = dot(n, m.normals[m.corners[3 * t + k]]) / len;
            // Rounding can carry the cosine slightly past 1, where acos returns NaN and would
            // spoil the whole mean; hence the clamp.
            sum += std::acos(std::max(-1.0, std::min(1.0, c))) * 180 / 3.141592653589793;
            ++count;
        }
    }
    // A vertex counts once for each face it belongs to. With no usable face this is 0 / 0, a NaN
    // that fails either comparison in the test.
    return sum / count;
}

// Six times the enclosed volume: positive when the faces wind counter-clockwise from outside.
double signedVolume(const lobeMesh& m) {
    // Each term is six times the signed volume of the tetrahedron from the origin to a face. The
    // face (1,0,0), (0,1,0), (0,0,1) has normal (1,1,1) and adds 1, for a volume of 1/6.
    double v = 0;
    for (std::size_t t = 0; t < m.triangles(); ++t)
        v += dot(m.points[m.corners[3 * t]], faceNormal(m, t));
    return v;
}

TEST(LobeFiles, NormalsAndUpAxis) {
    viewState s;  // Phong at the start: a lobe at the mirror direction
    session ses;
    const lobeMesh surface = lobeMeshOf(s, ses);
    const lobeMesh direction = lobeMeshOf(s, ses, meshNormals::direction);
    const lobeMesh yUp = lobeMeshOf(s, ses, meshNormals::surface, meshUp::y);
    for (const pVect& n : surface.normals) EXPECT_NEAR(dot(n, n), 1, 1e-6);
    // The surface's own normals follow its faces; the directions stray far from them.
    EXPECT_LT(meanAngleToFaces(surface), 10);
    // In a narrow lobe the directions from the origin run almost along the sides, far from
    // perpendicular to the faces there.
    EXPECT_GT(meanAngleToFaces(direction), 30);
    for (std::size_t i = 0; i < direction.points.size(); i += 11)
        EXPECT_NEAR(dot(direction.normals[i], direction.normals[i]), 1, 1e-6);
    // Y up: the lobe stands on the x-z plane, above it, and still winds outward.
    EXPECT_GT(signedVolume(surface), 0);
    // Merely exchanging y and z would mirror the mesh and turn the volume negative. A positive and
    // equal volume shows that the change of axis kept the outward winding.
    EXPECT_GT(signedVolume(yUp), 0);
    EXPECT_NEAR(signedVolume(yUp), signedVolume(surface), 1e-6 * signedVolume(surface));
    ASSERT_EQ(yUp.points.size(), surface.points.size());
    for (std::size_t i = 0; i < yUp.points.size(); ++i) {
        EXPECT_GE(yUp.points[i].y, -1e-6f);
        EXPECT_EQ(yUp.points[i].y, surface.points[i].z);
        EXPECT_EQ(yUp.normals[i].y, surface.normals[i].z);
    }

    // Lambert's lobe is a hemisphere about the origin: away from the rim its surface normal is
    // the radial direction.
    s.a = modelOf("lambert");
    const lobeMesh sphere = lobeMeshOf(s, ses);
    for (std::size_t i = 0; i < sphere.points.size(); ++i) {
        const pVect& p = sphere.points[i];
        const double r = std::sqrt(dot(p, p));
        // Leaves out points within about 11.5 degrees of the horizon (sine 0.2), near the rim,
        // where the surface normal need not be radial.
        if (p.z < 0.2 * r) continue;
        EXPECT_GT(dot(sphere.normals[i], p) / r, std::cos(3 * 3.141592653589793 / 180)) << i;
    }
}

TEST(LobeFiles, PointsAreTheModelAlongTheirDirections) {
    const auto shown = shownIn(states[1]);
    const camera& cam = shown->cam();
    const lobeMesh mesh = lobeMeshOf(shown->s, shown->ses, meshNormals::direction);
    const pVect L = lobeIncidentDirection(cam);
    const pVect n(0, 0, 1);
    for (std::size_t k = 0; k < mesh.points.size(); k += 97) {
        // With meshNormals::direction the normals hold the sampling directions, so each point can
        // be rebuilt as its direction times the scaled model value.
        const pVect& u = mesh.normals[k];
        const float r = cam.currentModel->fr(L, pVect(-u.x, -u.y, -u.z), n) * cam.brdfScale;
        // The tolerance is absolute for small radii and grows with large ones: 1e-5 near r = 0,
        // 4e-5 at r = 3.
        EXPECT_NEAR(mesh.points[k].x, u.x * r, 1e-5f * (1 + r));
        EXPECT_NEAR(mesh.points[k].y, u.y * r, 1e-5f * (1 + r));
        EXPECT_NEAR(mesh.points[k].z, u.z * r, 1e-5f * (1 + r));
    }
}

}  // namespace

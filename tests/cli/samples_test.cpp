// The data the samples subcommand writes, against the views' own sampling of the same state
// set directly on a viewer, and the lobe files against the mesh walk's own triangles.

#include <gtest/gtest.h>

#include <charconv>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "cli/lobe_mesh.h"
#include "cli/samples_csv.h"
#include "viewer/sampling.h"

namespace {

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

float number(const std::string& text) {
    float v = 0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
    EXPECT_TRUE(r.ec == std::errc() && r.ptr == text.data() + text.size()) << text;
    return v;
}

// Bit for bit: EXPECT_EQ on floats, which also tells 0 from a tiny value.
void expectSame(const std::vector<std::string>& row, std::size_t first, const pVect& d,
                float value) {
    EXPECT_EQ(number(row[first]), d.x);
    EXPECT_EQ(number(row[first + 1]), d.y);
    EXPECT_EQ(number(row[first + 2]), d.z);
    EXPECT_EQ(number(row[first + 3]), value);
}

// The states: the start, and others moving every field the samples read.
struct state {
    const char* name;
    void (*set)(camera&);
};

const state states[] = {
    {"start", [](camera&) {}},
    {"cook-torrance at 60, cut -45, cone 80, scale 3",
     [](camera& c) {
         c.currentModel = c.cook;
         c.cook->m = 0.2f;
         c.incidentTheta = 60;
         c.cutPlaneAngle = -45;
         c.cylPlaneAngle = 80;
         c.brdfScale = 3;
     }},
    {"oren-nayar at 90, a small window",
     [](camera& c) {
         c.currentModel = c.orenNayar;
         c.incidentTheta = 90;
         c.width = 300;
         c.height = 200;
     }},
};

std::unique_ptr<camera> viewerIn(const state& s) {
    auto cam = std::make_unique<camera>(1024, 512, camera::withoutGpu());
    s.set(*cam);
    return cam;
}

TEST(Samples, CutPlaneRowsAreTheDrawnSamples) {
    for (const state& s : states) {
        SCOPED_TRACE(s.name);
        const auto owned = viewerIn(s);
        const camera& cam = *owned;
        std::string header;
        const auto table = rows(cutPlaneCsv(cam), header);
        EXPECT_EQ(header, "angle_deg,x,y,z,value");
        float tab[cutPlaneSamples];
        sampleCutPlane(cam, tab);
        ASSERT_EQ(table.size(), 91u);
        for (int k = 0; k < cutPlaneSamples; ++k) {
            ASSERT_EQ(table[k].size(), 5u);
            EXPECT_EQ(table[k][0], std::to_string(2 * k - 90));
            expectSame(table[k], 1, cutPlaneDirection(cam, k), tab[k]);
        }
    }
}

TEST(Samples, CylinderRowsAreTheDrawnSamples) {
    for (const state& s : states) {
        SCOPED_TRACE(s.name);
        const auto owned = viewerIn(s);
        const camera& cam = *owned;
        std::string header;
        const auto table = rows(cylinderCsv(cam), header);
        EXPECT_EQ(header, "azimuth_deg,x,y,z,value");
        float tab[cylinderSamples];
        sampleCylinderPlane(cam, tab);
        ASSERT_EQ(table.size(), 360u);
        for (int i = 0; i < cylinderSamples; ++i) {
            ASSERT_EQ(table[i].size(), 5u);
            EXPECT_EQ(table[i][0], std::to_string(i - 180));
            expectSame(table[i], 1, cylinderDirection(cam, i), tab[i]);
        }
    }
}

TEST(Samples, DiskRowsAreTheDrawnCells) {
    for (const state& s : states) {
        SCOPED_TRACE(s.name);
        const auto owned = viewerIn(s);
        const camera& cam = *owned;
        std::string header;
        const auto table = rows(areaDiskCsv(cam), header);
        EXPECT_EQ(header, "px,py,theta_rad,phi_rad,x,y,z,value");
        // The cells from the column and row walk, independently of the cached list.
        std::vector<diskCell> cells;
        for (int j = 0; j < areaDiskRows(cam); ++j)
            for (int i = 0; i < areaDiskColumns(cam); ++i) {
                diskCell c;
                if (areaDiskCell(cam, i, j, c)) cells.push_back(c);
            }
        std::vector<float> values;
        sampleAreaDisk(cam, values);
        ASSERT_EQ(table.size(), cells.size());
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

class countingSink : public brdfGeom::triangleSink {
  public:
    std::size_t count = 0;
    void triangle(const pVect[3], const pVect[3]) override { ++count; }
};

std::size_t walkedTriangles(const camera& cam) {
    countingSink sink;
    brdfGeom geom;
    geom.walkIcosaedre(cam.currentModel, lobeIncidentDirection(cam), cam.brdfScale, sink);
    return sink.count;
}

std::size_t linesStarting(const std::string& text, const std::string& prefix) {
    std::istringstream in(text);
    std::size_t n = 0;
    for (std::string line; std::getline(in, line);)
        n += line.compare(0, prefix.size(), prefix) == 0;
    return n;
}

TEST(LobeFiles, CountsAreTheMeshWalksTriangles) {
    for (const state& s : states) {
        SCOPED_TRACE(s.name);
        const auto owned = viewerIn(s);
        const camera& cam = *owned;
        const std::size_t triangles = walkedTriangles(cam);
        const lobeMesh mesh = lobeMeshOf(cam);
        ASSERT_EQ(mesh.triangles(), triangles);

        const std::string obj = objText(mesh);
        EXPECT_EQ(linesStarting(obj, "v "), 3 * triangles);
        EXPECT_EQ(linesStarting(obj, "vn "), 3 * triangles);
        EXPECT_EQ(linesStarting(obj, "f "), triangles);
        // The last face names the last vertex and normal, indices from 1.
        const std::string last = std::to_string(3 * triangles);
        EXPECT_NE(obj.find(" " + last + "//" + last + "\n"), std::string::npos);

        const std::string ply = plyText(mesh);
        EXPECT_NE(ply.find("element vertex " + std::to_string(3 * triangles) + "\n"),
                  std::string::npos);
        EXPECT_NE(ply.find("element face " + std::to_string(triangles) + "\n"), std::string::npos);
        const std::string body = ply.substr(ply.find("end_header\n") + 11);
        EXPECT_EQ(linesStarting(body, "3 "), triangles);
        EXPECT_EQ(linesStarting(body, ""), 4 * triangles) << "vertex lines, then face lines";
    }
    // The figure the README gives for the drawn lobe of the start state.
    EXPECT_EQ(walkedTriangles(*viewerIn(states[0])), 2830u);
}

TEST(LobeFiles, PointsAreTheModelAlongEachNormal) {
    const auto owned = viewerIn(states[1]);
    camera& cam = *owned;
    const lobeMesh mesh = lobeMeshOf(cam);
    const pVect L = lobeIncidentDirection(cam);
    const pVect n(0, 0, 1);
    for (std::size_t k = 0; k < mesh.points.size(); k += 97) {
        const pVect& u = mesh.normals[k];
        const float r = cam.currentModel->fr(L, pVect(-u.x, -u.y, -u.z), n) * cam.brdfScale;
        EXPECT_NEAR(mesh.points[k].x, u.x * r, 1e-5f * (1 + r));
        EXPECT_NEAR(mesh.points[k].y, u.y * r, 1e-5f * (1 + r));
        EXPECT_NEAR(mesh.points[k].z, u.z * r, 1e-5f * (1 + r));
    }
}

}  // namespace

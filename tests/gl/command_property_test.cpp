// Random but reproducible sequences of key and mouse commands. After every command, every
// value that the plots, the area disk and the lobe take from the model must be a finite,
// non-negative reflectance, no label may read "nan" or "inf", and every clamped field must be
// inside its range.

#include <GL/glut.h>

#include <cctype>
#include <cmath>
#include <random>
#include <sstream>
#include <string>

#include "gl_fixture.h"
#include "viewer/bindings.h"
#include "viewer/camera.h"

namespace {

// Forwards to the real model and remembers the first value that is not a reflectance.
class checkingModel : public brdf {
  public:
    brdf* real = nullptr;
    long evaluations = 0;
    std::string firstBad;

    float fr(pVect in, pVect out, pVect normal) override {
        const float v = real->fr(in, out, normal);
        ++evaluations;
        if (firstBad.empty() && !(std::isfinite(v) && v >= 0)) {
            std::ostringstream s;
            s.precision(9);
            s << "fr = " << v << " for in (" << in.x << ", " << in.y << ", " << in.z << "), out ("
              << out.x << ", " << out.y << ", " << out.z << ")";
            firstBad = s.str();
        }
        return v;
    }
    int nbParam() override { return real->nbParam(); }
    void resetParam(int i) override { real->resetParam(i); }
    void changeParam(int i, float step) override { real->changeParam(i, step); }
    char* paramValues() override { return real->paramValues(); }
};

void noIdle() {}

std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Draws both layouts of the left half with the checking model in place of the current one.
// The lobe is drawn solid only: the wireframe evaluates the very same directions again.
void drawEverything(camera& cam, const std::string& context) {
    checkingModel check;
    check.real = cam.currentModel;
    brdf* const current = cam.currentModel;
    const bool left = cam.leftView;
    const uint8_t wireframe = cam.wireframeMode;
    cam.currentModel = &check;
    cam.wireframeMode = 1;
    std::vector<gltest::Text> texts;
    for (bool view : {false, true}) {
        cam.leftView = view;
        const auto drawn = gltest::captureTexts([&] { cam.gpuDrawScene(); });
        texts.insert(texts.end(), drawn.begin(), drawn.end());
    }
    cam.leftView = left;
    cam.wireframeMode = wireframe;
    cam.currentModel = current;
    EXPECT_GT(check.evaluations, 0) << context;
    EXPECT_EQ(check.firstBad, "") << context;
    for (const auto& t : texts) {
        const std::string l = lower(t.text);
        EXPECT_EQ(l.find("nan"), std::string::npos) << context << ": \"" << t.text << "\"";
        EXPECT_EQ(l.find("inf"), std::string::npos) << context << ": \"" << t.text << "\"";
    }
}

void expectInRange(const camera& cam, const std::string& context) {
    EXPECT_GE(cam.incidentTheta, 0) << context;
    EXPECT_LE(cam.incidentTheta, 90) << context;
    EXPECT_GE(cam.cutPlaneAngle, -90) << context;
    EXPECT_LE(cam.cutPlaneAngle, 90) << context;
    EXPECT_GE(cam.cylPlaneAngle, 1) << context;
    EXPECT_LE(cam.cylPlaneAngle, 90) << context;
    EXPECT_GE(cam.viewRotX, -150) << context;
    EXPECT_LE(cam.viewRotX, -1) << context;
    EXPECT_GE(cam.viewDistance, 0.5f) << context;
    EXPECT_LE(cam.viewDistance, 10) << context;
    EXPECT_GE(cam.brdfScale, 1) << context;
    EXPECT_LE(cam.wireframeMode, 2) << context;
    EXPECT_LE(cam.mouseMode, 4) << context;
    for (float kd : {cam.lambert->Kd, cam.phong->Kd, cam.cook->Kd, cam.orenNayar->Kd}) {
        EXPECT_GE(kd, 1e-6f) << context;
        EXPECT_LE(kd, 1) << context;
    }
    EXPECT_GE(cam.phong->Ks, 1e-6f) << context;
    EXPECT_LE(cam.phong->Ks, 1 - cam.phong->Kd) << context;
    EXPECT_GE(cam.phong->n, 0) << context;
    EXPECT_GE(cam.cook->sqrtFo, 0) << context;
    EXPECT_LE(cam.cook->sqrtFo, 0.999999f) << context;
    EXPECT_GE(cam.cook->m, 0.01f) << context;
    EXPECT_GE(cam.orenNayar->sigma, 0) << context;
    EXPECT_LE(cam.orenNayar->sigma, 1.57079637f) << context;
}

// One random command: a key (Alt-digits included) or a whole drag with its modifiers.
std::string randomCommand(camera& cam, std::mt19937& rng) {
    static const char keys[] = "+=123456789azqswxf QSAZWXF0b ";
    std::uniform_int_distribution<int> pick(0, 99);
    const int kind = pick(rng);
    std::ostringstream what;
    if (kind < 70) {
        const unsigned char key = keys[pick(rng) % (sizeof keys - 1)];
        const int mods = (pick(rng) < 30) ? GLUT_ACTIVE_ALT : 0;
        keyCommand(cam, key, mods);
        what << "key '" << key << "' mods " << mods;
        return what.str();
    }
    const int buttons[] = {GLUT_LEFT_BUTTON, GLUT_MIDDLE_BUTTON, GLUT_RIGHT_BUTTON};
    const int button = buttons[pick(rng) % 3];
    const int mods = pick(rng) % 8;  // any mix of Shift, Ctrl and Alt
    int x = 100 + pick(rng) * 8, y = 50 + pick(rng) * 4;
    mouseCommand(cam, button, GLUT_DOWN, x, y, mods);
    const int moves = 1 + pick(rng) % 6;
    for (int m = 0; m < moves; ++m) {
        x += pick(rng) * 6 - 300;
        y += pick(rng) * 6 - 300;
        cam.mouseMove(x, y);
    }
    mouseCommand(cam, button, GLUT_UP, x, y, mods);
    what << "drag button " << button << " mods " << mods << " moves " << moves;
    return what.str();
}

TEST(CommandSequences, EveryValueDrawnIsAReflectanceAndEveryFieldInRange) {
    setIdleCallback(noIdle);
    for (unsigned seed : {1u, 2u}) {
        camera cam(1024, 512);
        std::mt19937 rng(seed);
        for (int step = 0; step < 100; ++step) {
            const std::string context = "seed " + std::to_string(seed) + " step " +
                                        std::to_string(step) + ": " + randomCommand(cam, rng);
            expectInRange(cam, context);
            drawEverything(cam, context);
            if (::testing::Test::HasFailure()) return;
        }
        if (cam.seeFps) cam.toggleSeeFps();
    }
}

// The corners of the state space that random walks rarely reach: every model with its
// parameters at their defaults, all pushed down and all pushed up, over grazing and normal
// light, the narrowest and widest cone and the cut plane at its ends.
void drawGrid(camera& cam, const std::string& label) {
    for (float theta : {0.0f, 0.000001f, 89.0f, 90.0f}) {
        for (float cyl : {1.0f, 90.0f}) {
            for (float cut : {-90.0f, 90.0f}) {
                cam.incidentTheta = theta;
                cam.cylPlaneAngle = cyl;
                cam.cutPlaneAngle = cut;
                drawEverything(cam, label + " theta " + std::to_string(theta) + " cyl " +
                                        std::to_string(cyl) + " cut " + std::to_string(cut));
                if (::testing::Test::HasFailure()) return;
            }
        }
    }
}

TEST(CommandSequences, ExtremeSettingsStayReflectances) {
    setIdleCallback(noIdle);
    for (int model = 0; model < 4; ++model) {
        camera cam(1024, 512);
        for (int w = 0; w < model; ++w) cam.changeModel();
        const std::string name = cam.currentModel->paramValues();
        drawGrid(cam, name);
        for (int digit = 1; digit <= 3; ++digit) {
            for (int press = 0; press < 200; ++press) cam.brdfParam(digit, -0.01f);
        }
        drawGrid(cam, cam.currentModel->paramValues());
        for (int digit = 1; digit <= 3; ++digit) {
            for (int press = 0; press < 200; ++press) cam.brdfParam(digit, 0.01f);
        }
        drawGrid(cam, cam.currentModel->paramValues());
        if (::testing::Test::HasFailure()) return;
    }
}

}  // namespace

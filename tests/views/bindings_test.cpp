#include "viewer/bindings.h"

#include <GL/glut.h>
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>

#include "viewer/camera.h"

// The key and mouse bindings: which command a key, a button and the modifier bits select.
// What each command then does to the state is tested with the commands and the drag modes.

namespace {

const int shift = GLUT_ACTIVE_SHIFT;
const int ctrl = GLUT_ACTIVE_CTRL;
const int alt = GLUT_ACTIVE_ALT;
const int modifierSets[] = {
    0, shift, ctrl, alt, shift | ctrl, shift | alt, ctrl | alt, shift | ctrl | alt};

// Everything a key or a mouse event may change, the models' parameters included, so that
// "nothing changed" and "changed like that call" can be checked in one comparison.
std::map<std::string, double> stateOf(const camera& c) {
    const brdf* models[] = {c.lambert, c.phong, c.cook, c.orenNayar};
    int current = -1;
    for (int i = 0; i < 4; ++i)
        if (c.currentModel == models[i]) current = i;
    return {{"viewRotZ", c.viewRotZ},
            {"viewRotX", c.viewRotX},
            {"viewDistance", c.viewDistance},
            {"fovY", c.fovY},
            {"width", c.width},
            {"height", c.height},
            {"incidentTheta", c.incidentTheta},
            {"incidentPhi", c.incidentPhi},
            {"brdfScale", c.brdfScale},
            {"mouseX", c.mouseX},
            {"mouseY", c.mouseY},
            {"viewRotZRef", c.viewRotZRef},
            {"viewRotXRef", c.viewRotXRef},
            {"mouseMode", c.mouseMode},
            {"seeFps", c.seeFps},
            {"wireframeMode", c.wireframeMode},
            {"leftView", c.leftView},
            {"planeView", double(c.planeView)},
            {"cutPlaneAngle", c.cutPlaneAngle},
            {"cylPlaneAngle", c.cylPlaneAngle},
            {"currentModel", current},
            {"lambert.Kd", c.lambert->Kd},
            {"phong.Kd", c.phong->Kd},
            {"phong.Ks", c.phong->Ks},
            {"phong.n", c.phong->n},
            {"cook.Kd", c.cook->Kd},
            {"cook.sqrtFo", c.cook->sqrtFo},
            {"cook.m", c.cook->m},
            {"orenNayar.Kd", c.orenNayar->Kd},
            {"orenNayar.sigma", c.orenNayar->sigma}};
}

// Each bound key against the one call it stands for, made on a twin camera. Letters and signs
// ignore the modifiers.
TEST(KeyBindings, EachBoundKeyRunsItsCommandWhateverTheModifiers) {
    struct Case {
        unsigned char key;
        std::function<void(camera&)> call;
    } cases[] = {
        {'+', [](camera& c) { c.changeIncidentAngle(1); }},
        {'=', [](camera& c) { c.changeIncidentAngle(-1); }},
        {'a', [](camera& c) { c.changeCylPlaneAngle(-1); }},
        {'z', [](camera& c) { c.changeCylPlaneAngle(1); }},
        {'q', [](camera& c) { c.changeCutPlaneAngle(-1); }},
        {'s', [](camera& c) { c.changeCutPlaneAngle(1); }},
        {'w', [](camera& c) { c.changeModel(); }},
        {'x', [](camera& c) { c.toggleLeftView(); }},
        {'f', [](camera& c) { c.toggleWireframe(); }},
    };
    for (const Case& k : cases) {
        for (int mods : modifierSets) {
            camera cam(1024, 512), twin(1024, 512);
            const auto before = stateOf(cam);
            EXPECT_EQ(keyCommand(cam, k.key, mods), keyResult::redisplay) << k.key;
            k.call(twin);
            EXPECT_EQ(stateOf(cam), stateOf(twin)) << "key " << k.key << " modifiers " << mods;
            EXPECT_NE(stateOf(cam), before) << "key " << k.key << " changed nothing";
        }
    }
}

// Phong's parameters 1 Kd, 2 Ks, 3 n from their initial 0.6, 0.07 and 50. A step of 0.01 is
// 2 on the exponent: 0.01f * 200 rounds to exactly 2.
TEST(KeyBindings, DigitsStepThePhongParameterOfTheirNumber) {
    struct Case {
        unsigned char key;
        int mods;
        float kd, ks;
        int n;
    } cases[] = {
        {'1', 0, 0.6f + 0.01f, 0.07f, 50},
        {'1', alt, 0.6f - 0.01f, 0.07f, 50},
        {'2', 0, 0.6f, 0.07f + 0.01f, 50},
        {'2', alt, 0.6f, 0.07f - 0.01f, 50},
        {'3', 0, 0.6f, 0.07f, 52},
        {'3', alt, 0.6f, 0.07f, 48},
        // Only Alt turns the step negative.
        {'3', shift, 0.6f, 0.07f, 52},
        {'3', shift | alt, 0.6f, 0.07f, 48},
        // A digit held with Ctrl steps nothing (X sends most Ctrl+digits as control
        // characters; the two that arrive as digits, Ctrl+1 and Ctrl+9, do the same nothing).
        {'1', ctrl, 0.6f, 0.07f, 50},
        {'3', shift | ctrl | alt, 0.6f, 0.07f, 50},
        // Phong has no fourth parameter: the number reaches it and changes nothing.
        {'4', 0, 0.6f, 0.07f, 50},
        {'9', alt, 0.6f, 0.07f, 50},
    };
    for (const Case& k : cases) {
        camera cam(1024, 512);
        EXPECT_EQ(keyCommand(cam, k.key, k.mods), keyResult::redisplay);
        EXPECT_EQ(cam.phong->Kd, k.kd) << k.key << " " << k.mods;
        EXPECT_EQ(cam.phong->Ks, k.ks) << k.key << " " << k.mods;
        EXPECT_EQ(cam.phong->n, k.n) << k.key << " " << k.mods;
    }
}

// Lambert answers to every parameter number, so a 9 reaching it shows that digits beyond a
// model's parameter count are passed on unchecked.
TEST(KeyBindings, DigitsBeyondTheParameterCountStillReachTheModel) {
    camera cam(1024, 512);
    cam.currentModel = cam.lambert;
    keyCommand(cam, '9', 0);
    EXPECT_EQ(cam.lambert->Kd, 0.6f + 0.01f);
    keyCommand(cam, '9', alt);
    EXPECT_EQ(cam.lambert->Kd, (0.6f + 0.01f) - 0.01f);
    EXPECT_EQ(cam.phong->Kd, 0.6f);
}

// A stand-in model that records the parameter calls it receives.
struct paramSpy : brdf {
    int calls = 0, index = 0;
    float step = 0;
    float fr(pVect, pVect, pVect) override { return 0; }
    int nbParam() override { return 0; }
    void resetParam(int) override {}
    void changeParam(int i, float s) override {
        ++calls;
        index = i;
        step = s;
    }
    char* paramValues() override { return paramText; }
};

// The digit's own value is the parameter number, for every digit and whatever the model has;
// the four real models are not touched.
TEST(KeyBindings, EachDigitCallsTheCurrentModelWithItsValue) {
    for (unsigned char key = '1'; key <= '9'; ++key) {
        for (int mods : modifierSets) {
            camera cam(1024, 512);
            paramSpy spy;
            cam.currentModel = &spy;
            const auto before = stateOf(cam);
            EXPECT_EQ(keyCommand(cam, key, mods), keyResult::redisplay);
            if (mods & ctrl) {
                EXPECT_EQ(spy.calls, 0) << "Ctrl+" << key;
                continue;
            }
            EXPECT_EQ(spy.calls, 1);
            EXPECT_EQ(spy.index, key - '0');
            EXPECT_EQ(spy.step, (mods & alt) ? -0.01f : 0.01f) << "modifiers " << mods;
            EXPECT_EQ(stateOf(cam), before);
        }
    }
}

TEST(KeyBindings, UnboundKeysChangeNothingButStillRedisplay) {
    // Keys are case-sensitive: the upper-case letters are not bound, nor is the digit 0. Every
    // model is tried, since Lambert would take a 0 that slipped through as its parameter.
    const unsigned char keys[] = {'0', 'Q', 'S', 'A', 'Z', 'W', 'X', 'F', 'b', '-',
                                  '_', 'e', 0,   8,   13,  127, 200, 255, '\t'};
    for (int model = 0; model < 4; ++model) {
        for (unsigned char key : keys) {
            for (int mods : modifierSets) {
                camera cam(1024, 512);
                for (int i = 0; i < model; ++i) cam.changeModel();
                const auto before = stateOf(cam);
                EXPECT_EQ(keyCommand(cam, key, mods), keyResult::redisplay) << int(key);
                EXPECT_EQ(stateOf(cam), before)
                    << "model step " << model << " key " << int(key) << " modifiers " << mods;
            }
        }
    }
}

// The display keys exist only where a program switches them on: in the viewer 'C', 'L', 'B' and
// 'V' change nothing, whatever the modifiers and even with a material B to swap.
TEST(DisplayKeyBindings, OffByDefaultSoTheViewerLeavesThemUnbound) {
    ASSERT_FALSE(displayKeysEnabled());
    for (unsigned char key : {'C', 'L', 'B', 'V'}) {
        for (int mods : modifierSets) {
            camera cam(1024, 512);
            cam.display.compare = cam.cook;
            const auto before = stateOf(cam);
            EXPECT_EQ(keyCommand(cam, key, mods), keyResult::redisplay);
            EXPECT_EQ(stateOf(cam), before) << key;
            EXPECT_FALSE(cam.display.log) << key;
            EXPECT_EQ(cam.display.weight, valueWeight::none) << key;
            EXPECT_EQ(cam.display.compare, cam.cook) << key;
        }
    }
}

// Switched on, each runs its command; every other key keeps its meaning, and lower case stays
// with the viewer's own commands.
TEST(DisplayKeyBindings, SwitchedOnTheyCycleToggleAndSwap) {
    setDisplayKeysEnabled(true);
    for (int mods : modifierSets) {
        camera cam(1024, 512);
        cam.display.compare = cam.cook;
        keyCommand(cam, 'C', mods);
        EXPECT_EQ(cam.display.weight, valueWeight::cosOut);
        keyCommand(cam, 'C', mods);
        EXPECT_EQ(cam.display.weight, valueWeight::cosIn);
        keyCommand(cam, 'L', mods);
        EXPECT_TRUE(cam.display.log);
        const auto before = stateOf(cam);
        EXPECT_EQ(keyCommand(cam, 'B', mods), keyResult::redisplay);
        EXPECT_EQ(cam.currentModel, cam.cook);
        EXPECT_EQ(cam.display.compare, cam.phong);
        EXPECT_NE(stateOf(cam), before);
        keyCommand(cam, 'V', mods);
        EXPECT_EQ(cam.leftHalfView(), leftHalf::lobe3d);
        keyCommand(cam, 'V', mods);
        EXPECT_EQ(cam.leftHalfView(), leftHalf::halfDiff);

        camera twin(1024, 512);
        for (unsigned char key : {'l', 'c', 'b', 'w', 'x', '3'}) {
            keyCommand(twin, key, mods);
        }
        camera reference(1024, 512);
        reference.changeModel();
        reference.toggleLeftView();
        // A digit held with Ctrl steps nothing.
        if (!(mods & ctrl)) reference.brdfParam(3, (mods & alt) ? -0.01f : 0.01f);
        EXPECT_EQ(stateOf(twin), stateOf(reference));
        EXPECT_FALSE(twin.display.anyOn());
    }
    camera quitting(1024, 512);
    EXPECT_EQ(keyCommand(quitting, 27, 0), keyResult::quit);
    setDisplayKeysEnabled(false);
}

// The Escape character with Ctrl held is what X sends for Ctrl+3 and Ctrl+[: it must not end
// the program.
TEST(KeyBindings, EscapeAsksToQuitUnlessCtrlIsHeld) {
    for (int mods : modifierSets) {
        camera cam(1024, 512);
        const auto before = stateOf(cam);
        EXPECT_EQ(keyCommand(cam, 27, mods), (mods & ctrl) ? keyResult::redisplay : keyResult::quit)
            << "modifiers " << mods;
        EXPECT_EQ(stateOf(cam), before);
    }
}

TEST(MouseBindings, ButtonAndModifiersSelectTheDragMode) {
    // Shift wins over Ctrl on the left button; on the right Ctrl is the same as nothing; Alt
    // plays no part anywhere.
    struct Case {
        int button, mods;
        unsigned char mode;
    } cases[] = {
        {GLUT_LEFT_BUTTON, 0, 1},           {GLUT_LEFT_BUTTON, shift, 2},
        {GLUT_LEFT_BUTTON, ctrl, 3},        {GLUT_LEFT_BUTTON, shift | ctrl, 2},
        {GLUT_LEFT_BUTTON, alt, 1},         {GLUT_LEFT_BUTTON, alt | shift, 2},
        {GLUT_LEFT_BUTTON, alt | ctrl, 3},  {GLUT_LEFT_BUTTON, alt | shift | ctrl, 2},
        {GLUT_RIGHT_BUTTON, 0, 3},          {GLUT_RIGHT_BUTTON, shift, 4},
        {GLUT_RIGHT_BUTTON, ctrl, 3},       {GLUT_RIGHT_BUTTON, shift | ctrl, 4},
        {GLUT_RIGHT_BUTTON, alt, 3},        {GLUT_RIGHT_BUTTON, alt | shift, 4},
        {GLUT_RIGHT_BUTTON, alt | ctrl, 3}, {GLUT_RIGHT_BUTTON, alt | shift | ctrl, 4},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(mouseModeFor(k.button, k.mods), k.mode) << k.button << " " << k.mods;
        camera cam(1024, 512);
        mouseCommand(cam, k.button, GLUT_DOWN, 12, 34, k.mods);
        EXPECT_EQ(cam.mouseMode, k.mode) << k.button << " " << k.mods;
        EXPECT_EQ(cam.mouseX, 12);
        EXPECT_EQ(cam.mouseY, 34);
    }
    // The middle button, and the wheel that arrives as buttons 3 and 4, select nothing.
    for (int button : {GLUT_MIDDLE_BUTTON, 3, 4})
        for (int mods : modifierSets) EXPECT_EQ(mouseModeFor(button, mods), 0) << button;
}

TEST(MouseBindings, PressesThatSelectNoModeChangeNothing) {
    camera cam(1024, 512);
    const auto before = stateOf(cam);
    mouseCommand(cam, GLUT_MIDDLE_BUTTON, GLUT_DOWN, 100, 200, 0);
    mouseCommand(cam, GLUT_MIDDLE_BUTTON, GLUT_DOWN, 100, 200, shift | ctrl);
    EXPECT_EQ(stateOf(cam), before);
    // A release with no drag running changes nothing either.
    mouseCommand(cam, GLUT_LEFT_BUTTON, GLUT_UP, 100, 200, 0);
    EXPECT_EQ(stateOf(cam), before);
}

TEST(MouseBindings, ReleaseOfAnyButtonEndsTheDrag) {
    for (int button : {GLUT_LEFT_BUTTON, GLUT_MIDDLE_BUTTON, GLUT_RIGHT_BUTTON, 3}) {
        camera cam(1024, 512);
        mouseCommand(cam, GLUT_RIGHT_BUTTON, GLUT_DOWN, 0, 0, shift);
        ASSERT_EQ(cam.mouseMode, 4);
        mouseCommand(cam, button, GLUT_UP, 0, 0, alt);
        EXPECT_EQ(cam.mouseMode, 0) << button;
    }
}

// The middle button during a Rotation drag: its press does not interrupt the drag, its release
// ends it and runs the Rotation release.
TEST(MouseBindings, MiddleButtonDuringADragOnlyEndsItOnRelease) {
    camera cam(1024, 512);
    mouseCommand(cam, GLUT_LEFT_BUTTON, GLUT_DOWN, 0, 0, 0);
    cam.mouseMove(20, 10);  // 10 right, 5 down
    mouseCommand(cam, GLUT_MIDDLE_BUTTON, GLUT_DOWN, 50, 50, 0);
    EXPECT_EQ(cam.mouseMode, 1);
    EXPECT_EQ(cam.mouseX, 0);
    EXPECT_EQ(cam.mouseY, 0);
    // Still measured from the left button's press point.
    cam.mouseMove(40, 0);
    EXPECT_EQ(cam.viewRotZ, 20.0f);
    EXPECT_EQ(cam.viewRotX, -45.0f);
    mouseCommand(cam, GLUT_MIDDLE_BUTTON, GLUT_UP, 50, 50, 0);
    EXPECT_EQ(cam.mouseMode, 0);
    EXPECT_EQ(cam.viewRotZRef, 20.0f);
    EXPECT_EQ(cam.viewRotXRef, -45.0f);
    // With the drag over, motion does nothing.
    cam.mouseMove(300, 300);
    EXPECT_EQ(cam.viewRotZ, 20.0f);
    EXPECT_EQ(cam.viewRotX, -45.0f);
}

}  // namespace

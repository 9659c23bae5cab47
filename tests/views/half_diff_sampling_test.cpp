// The half/difference views draw the values their tables hold: the curves and the slice of a
// state, sampled as the window samples them, against the core's tables of the same state.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/views.h"
#include "viewer/sampling.h"
#include "viewer/state_camera.h"

namespace {

// Both models are set and the scale is 3, not 1, so the exact comparisons below fail if only the
// sampler or only the table applies the scale.
viewState stateOfTwo() {
    viewState s;
    makeModel("ggx", {{"alpha", 0.25}}, s.a);
    material b;
    makeModel("oren-nayar", {}, b);
    s.b = b;
    s.thetaD = 30;
    s.thetaH = 25;
    s.phiD = 40;
    s.azimuth = 75;
    s.scale = 3;
    return s;
}

TEST(HalfDiffSampling, TheCurvesAreTheTablesValuesToTheBit) {
    viewState s = stateOfTwo();
    session ses(1);
    const table t = halfDiffTable(s, ses);
    stateCamera held = cameraOf(s, ses);
    camera& cam = *held.cam;
    // Index m pairs a model with its column: 0 is the current model and value_a, 1 the compared
    // model and value_b.
    brdf* models[2] = {cam.currentModel, cam.display.compare};
    const char* columns[2] = {"value_a", "value_b"};
    float tab[halfDiffSamples];
    for (int m = 0; m < 2; ++m) {
        for (int curve = 0; curve < 2; ++curve) {
            const float top = curve == 0 ? sampleThetaHCurve(cam, *models[m], tab)
                                         : sampleThetaDCurve(cam, *models[m], tab);
            float largest = 1;  // the plots' floor
            for (int k = 0; k < halfDiffSamples; ++k) {
                // One column holds both curves end to end, theta_h first, so sample k of the
                // theta_d curve is row halfDiffSamples + k.
                const float want = (*t.column(columns[m]))[curve * halfDiffSamples + k];
                EXPECT_EQ(tab[k], want) << columns[m] << " curve " << curve << " sample " << k;
                if (want > largest) largest = want;
            }
            // The margin applies after the floor: if no value exceeds 1, the expected top is 1.03.
            EXPECT_FLOAT_EQ(top, float(largest * 1.03));
        }
    }
    // With a weight and log the view shows the weighted column log-mapped.
    s.weight = valueWeight::cosOut;
    s.log = true;
    const table w = halfDiffTable(s, ses);
    // The camera was set from s before the weight and log changed, so it needs the new state
    // before sampling again.
    setCameraView(s, cam);
    sampleThetaDCurve(cam, *cam.currentModel, tab);
    // The table's weighted column is linear, so the log mapping is applied here to the expected
    // value.
    for (int k = 0; k < halfDiffSamples; ++k)
        EXPECT_EQ(tab[k], logDisplay((*w.column("value_a_cos_out"))[halfDiffSamples + k])) << k;
}

TEST(HalfDiffSampling, TheSliceIsTheTablesCellsOnEitherAxis) {
    viewState s = stateOfTwo();
    session ses(1);
    for (const thetaHAxis axis : {thetaHAxis::sqrtSpacing, thetaHAxis::linear}) {
        s.sliceAxis = axis;
        const table t = sliceTable(s, ses);
        stateCamera held = cameraOf(s, ses);
        camera& cam = *held.cam;
        std::vector<float> a, b;
        const float topA = sampleSlice(cam, *cam.currentModel, a);
        sampleSlice(cam, *cam.display.compare, b);
        // Comparing whole vectors checks the cell count and order as well as each value.
        EXPECT_EQ(a, *t.column("value_a")) << choiceWords::axis(axis);
        EXPECT_EQ(b, *t.column("value_b")) << choiceWords::axis(axis);
        // The slice's top has neither floor nor margin: a largest cell of 0.4 gives 0.4, where a
        // curve would give 1.03.
        float largest = 0;
        for (const float v : a) largest = v > largest ? v : largest;
        EXPECT_EQ(topA, largest);
    }
}

}  // namespace

#ifndef LOBESCOPE_VIEWER_VIEW_VALUES_H
#define LOBESCOPE_VIEWER_VIEW_VALUES_H

#include <vector>

#include "analysis/health.h"
#include "brdf/brdf.h"
#include "viewer/camera.h"

// The part of a model's health that depends on the views: whether every value they evaluate is
// finite and non-negative.

// The incident angles the views are checked at: every one the keys reach (0 to 90 in steps of
// 1 degree), the drag's floor 1e-6 and its decades up to 0.1, and a few values a drag of a
// fifth of a degree a pixel leaves (0.2, 1e-6 + 0.2, 45.2, 88.8).
std::vector<float> healthIncidentAngles();

// Values as the views evaluate them: every fr call the cut-plane plot, the cylinder plot, the
// area disk's cells (the window size's) and the 3D lobe (brdfGeom::walkIcosaedre, its adaptive
// splitting included) make in state cam with the given model, at each of
// healthIncidentAngles() in place of cam.incidentTheta. NaN counts as non-finite, not negative;
// -0 is not negative.
valueCounts countViewValues(const camera& cam, brdf& model, unsigned threads = 0);

// Every figure of the model cam holds as current (cam.currentModel): modelHealth and the view
// values.
healthReport checkHealth(const camera& cam, unsigned threads = 0);

#endif

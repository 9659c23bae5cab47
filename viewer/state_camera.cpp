#include "viewer/state_camera.h"

#include <string>

#include "core/views.h"

const char* const measuredMaterialLabel = "measured";

stateCamera::~stateCamera() {
    if (!cam) return;
    delete cam->lambert;
    delete cam->phong;
    delete cam->cook;
    delete cam->orenNayar;
}

namespace {

// The camera's own instance of m's model, set to m's parameters, or null.
brdf* ownInstance(camera& cam, const material& m) {
    if (m.kind() != material::source::model) return nullptr;
    for (brdf* own : {static_cast<brdf*>(cam.lambert), static_cast<brdf*>(cam.phong),
                      static_cast<brdf*>(cam.cook), static_cast<brdf*>(cam.orenNayar)}) {
        // By name, not by the declaration's address: a library model's name is unique, and a
        // material made in one shared object (the Python module) and drawn from another (its
        // views' module) has each object's own copy of the declaration.
        if (own->params()->name != m.model().params()->name) continue;
        const modelParams& decl = *own->params();
        const std::vector<float> values = m.values();
        for (std::size_t i = 0; i < decl.params.size(); ++i) decl.params[i].set(*own, values[i]);
        return own;
    }
    return nullptr;
}

}  // namespace

void setCameraView(const viewState& s, camera& cam) {
    cam.width = static_cast<unsigned short>(s.width);
    cam.height = static_cast<unsigned short>(s.height);
    cam.incidentTheta = s.incident;
    cam.incidentPhi = s.azimuth;
    cam.brdfScale = s.scale;
    cam.cutPlaneAngle = s.cut;
    cam.cylPlaneAngle = s.cone;
    cam.viewRotZ = s.turn;
    cam.viewRotX = s.tilt;
    // A drag of the 3D view turns it from these reference angles: they start at the view's.
    cam.viewRotZRef = cam.viewRotZ;
    cam.viewRotXRef = cam.viewRotX;
    cam.viewDistance = s.distance;
    cam.leftView = s.view == leftHalf::lobe3d;
    cam.planeView = s.view == leftHalf::lobe3d ? leftHalf::plots : s.view;
    cam.thetaD = s.thetaD;
    cam.thetaH = s.thetaH;
    cam.phiD = s.phiD;
    cam.exposure = s.exposure;
    cam.environment = environmentLit(s) ? s.envMap : nullptr;
    cam.environmentName = s.environment;
    cam.envRotate = s.envRotate;
    cam.spp = s.spp;
    cam.seed = s.seed;
    cam.sliceAxis = s.sliceAxis;
    cam.sliceColours = s.colours;
    cam.wireframeMode = s.lobe == lobeStyle::wire ? 0 : s.lobe == lobeStyle::solid ? 1 : 2;
    cam.display.weight = s.weight;
    cam.display.log = s.log;
}

stateCamera cameraOf(const viewState& s, session& ses) {
    stateCamera out;
    out.cam.reset(new camera(static_cast<unsigned short>(s.width),
                             static_cast<unsigned short>(s.height), camera::withoutGpu()));
    camera& cam = *out.cam;
    setCameraView(s, cam);
    if (s.autoScale) cam.brdfScale = autoScaleOf(s, ses);
    if (brdf* own = ownInstance(cam, s.a)) {
        cam.currentModel = own;
    } else {
        out.owned.push_back(s.a.newInstance());
        cam.currentModel = out.owned.back().get();
        cam.addedModels.push_back(cam.currentModel);
    }
    if (s.b) {
        out.owned.push_back(s.b->newInstance());
        cam.display.compare = out.owned.back().get();
        // An analytic model's parameter line starts with its name; a measured one's is empty.
        if (s.b->kind() == material::source::measured)
            cam.display.compareLabel = measuredMaterialLabel;
    }
    return out;
}

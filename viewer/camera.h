#ifndef LOBESCOPE_VIEWER_CAMERA_H
#define LOBESCOPE_VIEWER_CAMERA_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "brdf/brdf.h"
#include "brdf/cook_torrance.h"
#include "brdf/lambert.h"
#include "brdf/oren_nayar.h"
#include "brdf/phong.h"
#include "core/state.h"
#include "geom/brdf_geom.h"
#include "viewer/display.h"

struct environmentProgress;

// The whole viewer state and everything that reads or changes it: key commands, drag modes
// and the drawing of a frame. Angles are held in degrees and turned into radians only where
// they are used. The layout uses the stored width and height, never the window's current size.
class camera {
  public:
    float viewRotZ;       // rotation of the 3D view about the normal, degrees; unbounded
    float viewRotX;       // tilt of the 3D view about x, degrees; [-150, -1]
    float viewDistance;   // eye distance from the origin; [0.5, 10]
    float fovY;           // vertical field of view, degrees
    uint16_t width;       // window width all layout uses, pixels
    uint16_t height;      // window height all layout uses, pixels
    float incidentTheta;  // light polar angle, degrees; [0, 90] by keys, [1e-6, 89] by drag
    float incidentPhi;    // light azimuth, degrees; 180 in the viewer, any in a program's state
    float brdfScale;      // display scale of BRDF values; at least 1
    int32_t mouseX;       // pointer at the press, or the last move, of the current drag
    int32_t mouseY;
    float viewRotZRef;  // view angles at the start of the current Rotation drag
    float viewRotXRef;
    uint8_t mouseMode;      // 0 none, 1 Rotation, 2 Distance, 3 SrcMove, 4 SrcPow, 5 Azimuth
    bool seeFps;            // the frame-rate counter is shown
    uint8_t wireframeMode;  // 0 wireframe, 1 solid, 2 solid and wireframe
    bool leftView;          // left half: 3D view (true) or the 2D view planeView (false)
    // The 2D view the left half shows while leftView is off: the cut and cylinder plots (the
    // viewer's only one), or a view a program turns on (never lobe3d: leftView stands for it).
    leftHalf planeView;
    float thetaD;        // the theta_h curve's difference angle, degrees; [0, 90]
    float thetaH;        // the theta_d curve's half angle, degrees; [0, 90]
    float phiD;          // the half/difference views' difference azimuth, degrees; [0, 180]
    float exposure = 0;  // the sphere view's exposure, EV; [-20, 20]
    // The sphere view's environment lighting (core/state.h), which only the companion turns on:
    // null, the point light. The map unturned, its name as given, its turn in degrees, the
    // samples a pixel and their seed; refineByRounds: a frame takes one round of samples
    // toward spp and the window asks for the next (environmentRefining), rather than all at
    // once as a picture does.
    std::shared_ptr<const environmentMap> environment;
    std::string environmentName = "none";
    float envRotate = 0;
    int spp = 64;
    std::uint64_t seed = 1;
    bool refineByRounds = false;
    // The sums the sphere view keeps between frames; they start again on any change of state.
    std::shared_ptr<environmentProgress> envProgress;
    thetaHAxis sliceAxis;
    colourMap sliceColours;
    float cutPlaneAngle;  // vertical cut plane, degrees; [-90, 90]
    float cylPlaneAngle;  // polar angle of the cone of outgoing directions, degrees; [1, 90]
    brdf* currentModel;   // one of the models below, not owned
    rLambert* lambert;
    rPhong* phong;
    rCook* cook;
    rOrenNayar* orenNayar;
    // Models a program appends to the cycle after Oren-Nayar, in cycle order (the companion's
    // further analytic models, then a measured one); empty, and the cycle the four above alone,
    // unless that program adds some. Not owned: each lives as long as the viewer.
    std::vector<brdf*> addedModels;
    brdfGeom geom;
    displayOptions display;  // weight, log and material B; all off unless a program turns them on

    // Needs a current GL context: it ends by setting the fixed GL state.
    camera(unsigned short width, unsigned short height);
    // The same start state without any GL call, for programs that read or evaluate the state
    // but draw nothing, or that create their context afterwards and then call gpuInit.
    struct withoutGpu {};
    camera(unsigned short width, unsigned short height, withoutGpu);

    // Key commands.
    void changeIncidentAngle(int step);
    void changeCutPlaneAngle(float step);
    void changeCylPlaneAngle(float step);
    void brdfParam(int index, float step);
    void changeModel();     // lambert, phong, cook, orenNayar, then addedModels, and round
    void toggleLeftView();  // the 3D view, or from it the cut and cylinder plots
    // What the left half shows: lobe3d while leftView is on, planeView otherwise.
    leftHalf leftHalfView() const { return leftView ? leftHalf::lobe3d : planeView; }
    // plots, 3d, halfdiff, slice, polar, sphere, plots ...
    void cycleLeftView();
    void toggleWireframe();
    void toggleSeeFps();  // installs or removes the GLUT idle callback (setIdleCallback)
    // Display commands, bound only where a program enables the display keys (bindings.h).
    void cycleWeight();  // none, cos theta_o, cos theta_i, none ...
    void toggleLog();
    void swapMaterials();            // A and B trade places, labels with them; nothing without a B
    void changeAzimuth(float step);  // the light's azimuth, degrees; unbounded
    void changeEnvRotate(float step);  // the environment's turn, degrees; unbounded
    // Whether the environment-lit sphere shown takes further rounds of samples; its samples so
    // far a pixel and its estimated noise (0 before any).
    bool environmentRefining() const;
    std::size_t environmentSamples() const;
    double environmentNoise() const;

    // Drag modes: a press picks the mode and records the pointer, each move changes the state,
    // a release ends the mode.
    void mouseClick(int x, int y, unsigned char mode);
    void mouseMove(int x, int y);
    void mouseRelease(int x, int y);
    void mouseClickRotation(int x, int y);
    void mouseMoveRotation(int x, int y);
    void mouseReleaseRotation(int x, int y);
    void mouseClickDistance(int x, int y);
    void mouseMoveDistance(int x, int y);
    void mouseReleaseDistance(int x, int y);
    void mouseClickSrcMove(int x, int y);
    void mouseMoveSrcMove(int x, int y);
    void mouseReleaseSrcMove(int x, int y);
    void mouseClickSrcPow(int x, int y);
    void mouseMoveSrcPow(int x, int y);
    void mouseReleaseSrcPow(int x, int y);
    void mouseClickAzimuth(int x, int y);
    void mouseMoveAzimuth(int x, int y);

    // Drawing of one frame and the fixed GL state.
    void gpuInit();
    void gpuDrawScene();
    void gpuBeginView();
    void gpuEndView();
    void gpuBeginView2D();
    void gpuEndView2D();
    void gpuLighting();
    void gpuDrawSquare();
    void gpuDrawInOutDirections();

    // The plots, each inside its 2D panel.
    void gpuDrawBrdfCutPlane();
    void gpuDrawBrdfCylinderPlane();
    // The left half's further 2D views, each over the whole left half.
    void gpuDrawHalfDiffPlots();  // the theta_h curve above the theta_d curve
    void gpuDrawSlice();
    void gpuDrawPolarPlot();
    void gpuDrawSphere();  // A's sphere, and B's to its right, under the light
    void gpuDrawBrdfAreaDisk();
    void gpuDrawCircle(int x, int y, int radius);

    // Text overlay.
    void gpuDrawInfo();
    void displayFps();
};

// The function toggleSeeFps installs as the GLUT idle callback. The application hands its own
// in once at start-up, so that the viewer never depends on the application.
void setIdleCallback(void (*idle)());

// What ends a frame once it is drawn: glutSwapBuffers by default, so that the frame code does
// not know whether it draws into a window or an off-screen buffer. Null restores the default;
// the previous one is returned.
using frameEnd = void (*)();
frameEnd setFrameEnd(frameEnd end);

#endif

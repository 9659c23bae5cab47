#include "headless/render.h"

#include "headless/glyphs.h"
#include "viewer/text.h"

namespace {
// Reading the frame back waits for it; there is no buffer to swap.
void noSwap() {}
}  // namespace

rgbImage renderFrame(camera& cam, const drawingPath& path) {
    const characterDrawer drawer = setCharacterDrawer(drawGlyph);
    const characterMeasure measure = setCharacterMeasure(glyphWidth);
    const frameEnd end = setFrameEnd(noSwap);
    const drawingPath previousPath = setDrawingPath(path);
    const bool seeFps = cam.seeFps;
    cam.seeFps = false;
    cam.gpuDrawScene();
    cam.seeFps = seeFps;
    setDrawingPath(previousPath);
    setFrameEnd(end);
    setCharacterMeasure(measure);
    setCharacterDrawer(drawer);
    return readFrame(cam.width, cam.height);
}

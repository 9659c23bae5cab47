#ifndef LOBESCOPE_HEADLESS_RENDER_H
#define LOBESCOPE_HEADLESS_RENDER_H

#include "headless/image.h"
#include "viewer/camera.h"
#include "viewer/drawing_path.h"

// Draws one frame of the viewer in state cam into the current headless context and returns
// it, the frame-rate counter left out: the picture the viewer's window shows in that state.
//
// The context must be current and cam.width x cam.height in size, and the camera's fixed GL
// state must have been set in it with gpuInit (renderPng, in headless/render_png.h, does all of
// this for a camera made with camera::withoutGpu). For the one frame, text is drawn with
// drawGlyph, the frame ends without a buffer swap and it is drawn with the given path (the
// companion's arrays unless a caller asks for another: the pixels are the same); the previous
// character drawer, frame end, drawing path and cam.seeFps are given back afterwards.
rgbImage renderFrame(camera& cam, const drawingPath& path = arrayPath);

#endif

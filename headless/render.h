#ifndef LOBESCOPE_HEADLESS_RENDER_H
#define LOBESCOPE_HEADLESS_RENDER_H

#include "headless/image.h"
#include "viewer/camera.h"

// Draws one frame of the viewer in state cam into the current headless context and returns
// it, the frame-rate counter left out: the picture the viewer's window shows in that state.
//
// The context must be current and cam.width x cam.height in size, and the camera's fixed GL
// state must have been set in it with gpuInit (renderPng, in headless/render_png.h, does all of
// this for a camera made with camera::withoutGpu). For the one frame, text is drawn with
// drawGlyph and the frame ends without a buffer swap; the previous character drawer, frame end
// and cam.seeFps are given back afterwards.
rgbImage renderFrame(camera& cam);

#endif

#ifndef LOBESCOPE_HEADLESS_RENDER_PNG_H
#define LOBESCOPE_HEADLESS_RENDER_PNG_H

#include <string>

#include "cli/render_frame.h"
#include "headless/image.h"

// The picture renderPng (cli/render_frame.h) encodes, before the encoding: one frame of cam's
// window, the panel asked for, drawn on the calling thread in the process's context of that
// size. A sweep draws with this and encodes on other threads (headless/picture_queue.h). On
// failure: an empty picture, and error holds a one-line reason.
rgbImage renderPanelFrame(camera& cam, renderPanel which, std::string& error);

#endif

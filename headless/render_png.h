#ifndef LOBESCOPE_HEADLESS_RENDER_PNG_H
#define LOBESCOPE_HEADLESS_RENDER_PNG_H

#include <string>
#include <vector>

#include "headless/image.h"
#include "viewer/camera.h"

// Which part of the window a picture shows: the left half (the plots or the 3D view), the
// right half (the disk and the text) or the whole window.
enum class renderPanel { left, right, both };

// One frame of cam's window, exactly as the viewer's window shows it for that state (without
// the frame-rate counter), as PNG bytes; cam.width x cam.height is the window size. cam is a
// viewer made without GL (camera::withoutGpu): the drawing makes its own context and sets the
// viewer's GL state in it. On failure: no bytes, and error holds a one-line reason.
std::vector<unsigned char> renderPng(camera& cam, renderPanel panel, std::string& error);

// The picture renderPng encodes, before the encoding: one frame of cam's window, the panel
// asked for, drawn on the calling thread in the process's context of that size. A sweep draws
// with this and encodes on other threads (headless/picture_queue.h). On failure: an empty
// picture, and error holds a one-line reason.
rgbImage renderPanelFrame(camera& cam, renderPanel which, std::string& error);

#endif

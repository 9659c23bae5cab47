#ifndef LOBESCOPE_CLI_RENDER_FRAME_H
#define LOBESCOPE_CLI_RENDER_FRAME_H

#include <string>
#include <vector>

#include "viewer/camera.h"

// Which part of the window a picture shows: the left half (the plots or the 3D view), the
// right half (the disk and the text) or the whole window.
enum class renderPanel { left, right, both };

// One frame of cam's window, exactly as the viewer's window shows it for that state (without
// the frame-rate counter), as PNG bytes; cam.width x cam.height is the window size. cam is a
// viewer made without GL (camera::withoutGpu): the drawing makes its own context and sets the
// viewer's GL state in it. On failure: no bytes, and error holds a one-line reason.
std::vector<unsigned char> renderPng(camera& cam, renderPanel panel, std::string& error);

#endif

#include "cli/render_frame.h"

// Stands in until the headless drawing is linked in: every call fails with its reason.
std::vector<unsigned char> renderPng(camera&, renderPanel, std::string& error) {
    error = "headless rendering not built yet";
    return {};
}

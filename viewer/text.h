#ifndef LOBESCOPE_VIEWER_TEXT_H
#define LOBESCOPE_VIEWER_TEXT_H

#include <cstddef>
#include <cstdint>

// The one routine that draws text: GLUT bitmap characters from the raster position
// (x, h - y), so y is a distance down from the reference height h (a panel passes its own
// height to place text y units below its top edge). It sets no colour: the characters take
// the current raster colour, which is the current colour while lighting is off.
void renderBitmapString(float x, float y, float h, void* font, char* text);

// A seam for tests: when set, every text that renderBitmapString draws is also reported with
// its raster position. Null (the default) reports nothing.
using textObserver = void (*)(float rasterX, float rasterY, const char* text);
void setTextObserver(textObserver observer);

// What draws each character of a text at the current raster position, advancing it. The
// default is glutBitmapCharacter; a renderer without GLUT's initialisation installs its own.
// Null restores the default; the previous drawer is returned.
using characterDrawer = void (*)(void* font, int character);
characterDrawer setCharacterDrawer(characterDrawer drawer);

// The information block's first two lines, formatted into the caller's buffer.
char* formatIncidentAngle(char* buf, std::size_t size, float incidentTheta);
char* formatBrdfScale(char* buf, std::size_t size, float brdfScale);

// The frame-rate counter. Its clock comes in as an argument (GLUT's elapsed milliseconds), so
// that the update rule can be driven exactly.
struct fpsCounter {
    bool started = false;
    int32_t timebase = 0;  // elapsed time at the last update of the text
    uint32_t frame = 0;    // frames counted since then, the current one included
    char sTime[64] = "";   // the text drawn in every frame until the next update
};

// The first frame counts its interval from one millisecond before itself.
void fpsStart(fpsCounter& c, int32_t now);
// Counts one frame; more than 1000 ms after the last update the text takes the rate over the
// whole interval, pauses included.
void fpsFrame(fpsCounter& c, int32_t now);

#endif

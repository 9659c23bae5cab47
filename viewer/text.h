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

// What gives the width in pixels by which the drawer advances for a character: glutBitmapWidth
// by default. A renderer that installs its own drawer installs the matching measure. Null
// restores the default; the previous measure is returned.
using characterMeasure = int (*)(void* font, int character);
characterMeasure setCharacterMeasure(characterMeasure measure);
int textWidth(void* font, const char* text);

// A text broken into lines that fit a width, for a parameter line longer than its room: the
// lines start at the gaps of three spaces between its values, each line as full as it can be;
// what the last line cannot hold is cut at a character and ends in "...", and so is a value
// wider than a whole line. Lines point into buffer; nothing is allocated.
struct wrappedText {
    static constexpr int maxLines = 8;
    char buffer[1024];
    char* lines[maxLines];
    int count = 0;
};
void wrapText(const char* text, void* font, int width, int lineCount, wrappedText& out);

// The information block's first two lines, formatted into the caller's buffer.
char* formatIncidentAngle(char* buf, std::size_t size, float incidentTheta);
// "Azimuth : 120": the light's azimuth, shown while it is not 180.
char* formatAzimuth(char* buf, std::size_t size, float azimuth);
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

#include "headless/glyphs.h"

#include <GL/freeglut.h>

namespace {

// freeglut's description of a bitmap font, as its shared library lays it out (measured on
// freeglut 3.4: 32 bytes, pointers 8-byte aligned). Each character's data is its width in
// pixels, then `height` rows from the bottom up, each (width + 7) / 8 bytes, the leftmost pixel
// in the most significant bit, no padding between rows.
struct bitmapFont {
    const char* name;
    int characterCount;
    int height;
    const unsigned char** characters;
    float xOrigin, yOrigin;  // where the raster position falls in the glyph's bitmap
};

}  // namespace

extern "C" {
extern const bitmapFont fgFontFixed8x13, fgFontFixed9x15, fgFontHelvetica10, fgFontHelvetica12,
    fgFontHelvetica18, fgFontTimesRoman10, fgFontTimesRoman24;
}

namespace {

// The bitmap fonts by the identifiers GLUT's header gives them.
const bitmapFont* fontOf(void* font) {
    if (font == GLUT_BITMAP_HELVETICA_10) return &fgFontHelvetica10;
    if (font == GLUT_BITMAP_HELVETICA_12) return &fgFontHelvetica12;
    if (font == GLUT_BITMAP_HELVETICA_18) return &fgFontHelvetica18;
    if (font == GLUT_BITMAP_8_BY_13) return &fgFontFixed8x13;
    if (font == GLUT_BITMAP_9_BY_15) return &fgFontFixed9x15;
    if (font == GLUT_BITMAP_TIMES_ROMAN_10) return &fgFontTimesRoman10;
    if (font == GLUT_BITMAP_TIMES_ROMAN_24) return &fgFontTimesRoman24;
    return nullptr;
}

const unsigned char* glyphOf(void* font, int character) {
    const bitmapFont* f = fontOf(font);
    if (f == nullptr || character < 1 || character >= f->characterCount) return nullptr;
    return f->characters[character];
}

}  // namespace

void drawGlyph(void* font, int character) {
    const unsigned char* glyph = glyphOf(font, character);
    if (glyph == nullptr) return;
    const bitmapFont* f = fontOf(font);
    // The unpacking glutBitmapCharacter sets for its rows of whole bytes, whatever the caller
    // had, and gives back afterwards.
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    glPixelStorei(GL_UNPACK_SWAP_BYTES, GL_FALSE);
    glPixelStorei(GL_UNPACK_LSB_FIRST, GL_FALSE);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glBitmap(glyph[0], f->height, f->xOrigin, f->yOrigin, static_cast<float>(glyph[0]), 0,
             glyph + 1);
    glPopClientAttrib();
}

int glyphWidth(void* font, int character) {
    const unsigned char* glyph = glyphOf(font, character);
    return glyph == nullptr ? 0 : glyph[0];
}

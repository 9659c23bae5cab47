#ifndef LOBESCOPE_HEADLESS_GLYPHS_H
#define LOBESCOPE_HEADLESS_GLYPHS_H

// GLUT's bitmap characters without GLUT's initialisation. glutBitmapCharacter ends the process
// unless glutInit has opened a display, and a picture drawn without one must still agree with
// the window pixel for pixel; so this draws the very glyph tables freeglut draws from (its
// shared library exports them as data) with the same glBitmap call and pixel-store state.
// The viewer itself keeps GLUT's routine.
//
// Draws one character of a GLUT bitmap font (GLUT_BITMAP_HELVETICA_10 and the other bitmap
// fonts) at the current raster position and advances it by the character's width, exactly as
// glutBitmapCharacter does: characters outside 1 to 255, and fonts that are not bitmap fonts,
// draw nothing.
void drawGlyph(void* font, int character);

// The width in pixels by which drawGlyph advances, as glutBitmapWidth gives it; 0 where
// drawGlyph draws nothing.
int glyphWidth(void* font, int character);

#endif

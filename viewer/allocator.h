#ifndef LOBESCOPE_VIEWER_ALLOCATOR_H
#define LOBESCOPE_VIEWER_ALLOCATOR_H

// Keeps memory that the GL driver frees at the end of a frame in the process for the next one.
// With glibc's default thresholds, the software rasteriser's large per-frame buffers are mapped
// afresh and handed back every frame, and each new page is faulted in and zeroed again:
// hundreds of page faults in every frame of the 3D view. Call once, before GLUT starts.
void keepFrameMemoryMapped();

#endif

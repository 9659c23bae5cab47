#include "viewer/camera.h"

void camera::gpuDrawBrdfAreaDisk() {}

void camera::gpuDrawCircle(int, int, int) {}

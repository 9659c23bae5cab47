#include "viewer/camera.h"

void camera::gpuDrawBrdfCutPlane() {}

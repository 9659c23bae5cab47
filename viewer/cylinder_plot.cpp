#include "viewer/camera.h"

void camera::gpuDrawBrdfCylinderPlane() {}

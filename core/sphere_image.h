#ifndef LOBESCOPE_CORE_SPHERE_IMAGE_H
#define LOBESCOPE_CORE_SPHERE_IMAGE_H

#include <cstdint>
#include <vector>

#include "brdf/brdf.h"
#include "math/pvect.h"

// A unit sphere of one material seen along its pole by a distant (orthographic) camera on +z
// looking along -z. The camera frame is the world frame: +x to the image's right, +y up, +z
// toward the viewer, so the view direction is +z at every point.
//
// Pixels. An image side x side pixels covers the square [-1, 1]^2; pixel (i, j), columns from
// the left and rows from the bottom, has its centre at px = 2 (i + 0.5) / side - 1, py likewise
// from j. A pixel is on the sphere when px^2 + py^2 < 1, and its normal is
// n = (px, py, sqrt(1 - px^2 - py^2)).
//
// Surface frame. The tangent t is the image's +x axis projected onto the tangent plane and made
// unit, (x - (x . n) n) / |...|: it follows the sphere's lines of latitude about the image's y
// axis, so an anisotropic material's streak runs across the image coherently rather than
// spinning about the view axis. The bitangent is b = n x t. A direction d of the camera frame
// is (d . t, d . b, d . n) in the local frame, where the models take +z as the normal.
//
// Light. The state's light (incidence, azimuth) is taken as a world direction in the camera
// frame, l = (sin i cos a, sin i sin a, cos i): at incidence 0 the light comes from the viewer,
// and azimuth 0 lights the sphere from the image's right.
struct sphereFrame {
    pVect n, t, b;
};

// The pixel's centre, and whether it lies on the sphere.
bool spherePixel(int i, int j, int side, double& px, double& py);
// The frame at the sphere's point of image coordinates (px, py), px^2 + py^2 < 1.
sphereFrame sphereFrameAt(double px, double py);
// d in the frame's local coordinates.
pVect toLocal(const sphereFrame& f, const pVect& d);
// The world direction of the state's light.
pVect sphereLightDirection(double incidentDeg, double azimuthDeg);

// What lights the sphere: the radiance toward the viewer at one point of the sphere, given its
// frame. The point light below is the one the views use; an estimator of other lighting (an
// environment, say) derives from this and takes its place in sphereRadiance.
class sphereLighting {
  public:
    virtual ~sphereLighting() = default;
    virtual float radiance(brdf& model, const sphereFrame& f) const = 0;
};

// A distant point light of irradiance E at normal incidence from world direction l:
// fr(l_local, v_local) max(0, cos theta_l) E, and 0 where l or v lies below the local surface.
class spherePointLight : public sphereLighting {
  public:
    explicit spherePointLight(const pVect& l, float irradiance = 1) : l_(l), E_(irradiance) {}
    float radiance(brdf& model, const sphereFrame& f) const override;

  private:
    pVect l_;
    float E_;
};

// The channels an image of model has: 3 (red, green, blue) for a measured table, 1 otherwise.
int sphereChannels(const brdf& model);

// The radiance of every pixel of a side x side image, times gain (2^EV), into out:
// side * side * channels floats, pixel by pixel in rows from the bottom, channels interleaved;
// 0 off the sphere. A measured table is looked up in each of its three channels; any other model
// gives one. Evaluated on every core the model allows (brdf/fr_batch.h), or on the calling
// thread alone when allCores is false. Returns the channels.
int sphereRadiance(brdf& model, const sphereLighting& light, int side, float gain, bool allCores,
                   std::vector<float>& out);

// A linear value through the display's tone mapping: clamped to [0, 1], then the sRGB transfer
// curve, rounded to a byte.
std::uint8_t srgbByte(float linear);

#endif

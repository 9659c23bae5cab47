#ifndef LOBESCOPE_ANALYSIS_ENVIRONMENT_MAP_H
#define LOBESCOPE_ANALYSIS_ENVIRONMENT_MAP_H

#include <array>
#include <memory>
#include <string>
#include <vector>

// A distant environment of radiance, stored as an equirectangular (latitude-longitude) map of
// linear RGB floats, and the importance sampling of its directions.
//
// Directions are in the world frame of the sphere view: +z toward the camera, +y up on the
// screen, +x to the right. The map's up is the world's +y (the camera's up), not a surface
// normal: the sky stays above whatever way a surface point faces.
//   theta = acos(d.y) in [0, pi], 0 straight up; row i of H covers theta in [i, i+1) pi / H,
//           row 0 at the top of the picture as image files store it;
//   phi   = atan2(d.x, -d.z) in (-pi, pi], 0 straight behind the sphere (the direction the
//           camera looks along, -z), pi/2 toward +x; column j of W covers
//           u = phi / (2 pi) + 1/2 in [j, j+1) / W, so u = 0 (the picture's left edge) lies
//           toward +z, behind the camera, and the picture's centre column faces -z.
// d = (sin theta sin phi, cos theta, -sin theta cos phi).
// A rotation of r degrees about the vertical turns the map toward +x: the texel of azimuth phi
// is seen at phi + r.
// A texel of row i subtends Omega_i = (2 pi / W)(pi / H) sin theta_i, theta_i its centre's polar
// angle, so that a texel of radiance 1 / Omega_i gives irradiance 1 at normal incidence.
//
// Sampling draws a texel with probability proportional to its luminance times sin theta_i
// (marginal over rows, conditional within a row), then a direction uniform in (u, v) within it:
// the density in solid angle is p(texel) / Omega_i with Omega_i evaluated at the direction's
// own theta (the exact Jacobian (2 pi^2 / (W H)) sin theta of the (u, v) square), so pdf() is
// the very density of sample().
struct rgb {
    double r = 0, g = 0, b = 0;
};

// Luminance of linear Rec. 709 RGB.
inline double luminance(const rgb& c) {
    return 0.2126 * c.r + 0.7152 * c.g + 0.0722 * c.b;
}

struct environmentDraw {
    double dir[3];
    double pdf;    // in 1/sr; 0 when the map is black everywhere
    rgb radiance;  // the map's value in that direction
};

class environmentMap {
  public:
    // A map of width x height texels, rgb row-major from the top row, three floats a texel.
    // width >= 2, height >= 1, every value finite and >= 0 (std::invalid_argument otherwise).
    environmentMap(int width, int height, std::vector<float> rgbTexels, double rotateDeg = 0);

    int width() const { return width_; }
    int height() const { return height_; }
    double rotation() const { return rotateDeg_; }
    // The same texels turned by another rotation about the vertical.
    environmentMap rotated(double rotateDeg) const;

    // The radiance in world direction d (unit): the texel it falls in, unfiltered.
    rgb radiance(const double d[3]) const;
    // The texel's value and solid angle (its centre's, as above).
    rgb texel(int column, int row) const;
    double texelSolidAngle(int row) const;
    // The centre of a texel as a world direction.
    void texelDirection(int column, int row, double d[3]) const;

    // A direction drawn from (u1, u2) in [0, 1)^2 as above, with its density and radiance.
    environmentDraw sample(double u1, double u2) const;
    // The density sample() draws direction d with (unit).
    double pdf(const double d[3]) const;
    // Whether any texel has luminance > 0 (else sample() gives pdf 0 and a zero direction).
    bool samplable() const { return total_ > 0; }

  private:
    // Map coordinates (u, v in [0, 1)) of a world direction, the rotation undone.
    void coordinates(const double d[3], double& u, double& v) const;
    int width_, height_;
    double rotateDeg_;
    std::shared_ptr<const std::vector<float>> texels_;
    // The distribution: rowCdf_ has height+1 entries from 0 to 1; colCdf_ is height rows of
    // width+1; rowWeight_ each row's share, texelWeight_ each texel's share of the whole.
    std::shared_ptr<const std::vector<double>> rowCdf_, colCdf_, texelProb_;
    double total_ = 0;
};

// The map named by source, or what is wrong in error (one line naming the file or the word):
//   "default"       the built-in sky below;
//   "constant:L"    uniform radiance L (a finite number >= 0) in all three channels;
//   PATH.hdr        a Radiance RGBE picture, read by stb_image;
//   PATH.exr        an OpenEXR picture (its R, G, B; a missing channel reads as 0);
// the picture being the whole sphere, width twice its height or not (any size of at least 2 x 1
// is taken as it is). rotateDeg is the turn about the vertical.
struct environmentLoad {
    std::shared_ptr<const environmentMap> map;
    std::string error;
    explicit operator bool() const { return map != nullptr; }
};
environmentLoad loadEnvironment(const std::string& source, double rotateDeg = 0);

// The built-in map of width x height texels (defaults 512 x 256), with elevation
// e = pi/2 - theta (radians, positive above the horizon) and S the sun's direction at elevation
// 35 degrees and azimuth phi = 30 degrees (as above: a little right of straight behind):
//   sky    (e >= 0)  L = Z + (H - Z)(1 - sin e)^4, zenith Z = (0.25, 0.45, 1.0), horizon
//                    H = (0.9, 0.95, 1.0): a blue zenith paling to white at the horizon;
//   ground (e < 0)   L = (0.25, 0.2, 0.15) (0.5 + 0.5 (1 - |sin e|)^2): brown, darker below;
//   sun              where the angle to S is below 2.5 degrees, L = (5000, 4600, 4000) on top of
//                    the sky, about 30 W/m^2-like units of irradiance beside the sky's ~3,
//                    small and bright as a sun;
// each texel taking the value at its centre.
environmentMap defaultEnvironment(int width = 512, int height = 256, double rotateDeg = 0);

#endif

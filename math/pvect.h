#ifndef LOBESCOPE_MATH_PVECT_H
#define LOBESCOPE_MATH_PVECT_H

#include <cmath>

// A 3-vector of floats in the surface's local frame: +z is the surface normal, a polar angle
// theta is measured from +z and an azimuth phi in the xy plane from +x toward +y. Angles are in
// radians. All arithmetic is single precision except where a comment says double: those steps
// call the double-precision math functions on the float values and round the result to float.
class pVect {
  public:
    float x, y, z;

    pVect() : x(0), y(0), z(0) {}
    pVect(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}
    pVect(const pVect& o) : x(o.x), y(o.y), z(o.z) {}
    // The unit direction (cos phi sin theta, sin phi sin theta, cos theta), each component
    // formed in double precision.
    pVect(float theta, float phi)
        : x(static_cast<float>(std::cos(double(phi)) * std::sin(double(theta)))),
          y(static_cast<float>(std::sin(double(phi)) * std::sin(double(theta)))),
          z(static_cast<float>(std::cos(double(theta)))) {}
    ~pVect() {}

    pVect& operator=(const pVect& o) = default;

    void set(float x_, float y_, float z_) {
        x = x_;
        y = y_;
        z = z_;
    }
    void operator=(float v) { x = y = z = v; }

    // Dot product, summed in this order in single precision.
    float operator*(const pVect& b) const { return x * b.x + y * b.y + z * b.z; }
    pVect operator*(float s) const { return pVect(x * s, y * s, z * s); }
    // Three divisions, not a multiplication by the reciprocal: the last bit matters.
    pVect operator/(float s) const { return pVect(x / s, y / s, z / s); }
    pVect operator+(const pVect& b) const { return pVect(x + b.x, y + b.y, z + b.z); }
    pVect operator-(const pVect& b) const { return pVect(x - b.x, y - b.y, z - b.z); }

    void operator*=(float s) {
        x *= s;
        y *= s;
        z *= s;
    }
    void operator/=(float s) {
        x /= s;
        y /= s;
        z /= s;
    }

    float sqrNorm() const { return x * x + y * y + z * z; }
    float norm() const { return static_cast<float>(std::sqrt(double(sqrNorm()))); }
    // No guard: a zero vector gives NaNs. No caller passes one.
    void normalize() { *this /= norm(); }

    // The point at (theta, phi) on the sphere of the given centre and radius, each component
    // formed in double precision in the order centre + (radius sin theta) trig(phi).
    void setSphereVertex(float theta, float phi, const pVect& centre, float radius) {
        const double rs = double(radius) * std::sin(double(theta));
        x = static_cast<float>(double(centre.x) + rs * std::cos(double(phi)));
        y = static_cast<float>(double(centre.y) + rs * std::sin(double(phi)));
        z = static_cast<float>(double(centre.z) + double(radius) * std::cos(double(theta)));
    }

    // Reads (x, y, z) as coordinates in the frame (axisX, axisY, axisZ) and re-expresses the
    // vector in the frame those axes are given in. The image of the z axis comes first.
    void rotateVectorSphere(const pVect& axisZ, const pVect& axisX, const pVect& axisY) {
        const float ox = x, oy = y, oz = z;
        x = axisX.x * ox + axisY.x * oy + axisZ.x * oz;
        y = axisX.y * ox + axisY.y * oy + axisZ.y * oz;
        z = axisX.z * ox + axisY.z * oy + axisZ.z * oz;
    }
};

// Negation takes a non-const reference, as the vector's other users expect.
inline pVect operator-(pVect& a) {
    return pVect(-a.x, -a.y, -a.z);
}

#endif

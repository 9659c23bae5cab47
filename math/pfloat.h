#ifndef LOBESCOPE_MATH_PFLOAT_H
#define LOBESCOPE_MATH_PFLOAT_H

// Scalar helpers on single-precision floats.
//
// min and max use the strict comparisons written below: on equal arguments they return the
// second one, and when either argument is NaN the comparison fails and they return the second
// one too. The Fresnel parameter step relies on max(NaN, 0) being 0.
namespace pFloat {

inline float abs(float v) {
    return v >= 0 ? v : -v;
}

inline float min(float a, float b) {
    return a < b ? a : b;
}

inline float max(float a, float b) {
    return a > b ? a : b;
}

inline float max(float a, float b, float c) {
    if (a > b) return a > c ? a : c;
    return b > c ? b : c;
}

// Degrees to radians with the float nearest pi: the product is rounded to float before the
// division, so degRad(180) is exactly 3.14159274f and degRad(90) is the float just above pi/2.
inline float degRad(float deg) {
    const float product = deg * 3.14159274f;
    return product / 180.0f;
}

}  // namespace pFloat

#endif

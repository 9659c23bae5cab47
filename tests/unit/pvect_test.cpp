#include "math/pvect.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "math/pfloat.h"

namespace {

const float nan = std::numeric_limits<float>::quiet_NaN();

TEST(pFloat, MinAndMaxReturnTheSecondArgumentOnTiesAndNaN) {
    EXPECT_EQ(pFloat::max(nan, 0.0f), 0.0f);
    EXPECT_EQ(pFloat::min(nan, 1.0f), 1.0f);
    EXPECT_TRUE(std::isnan(pFloat::max(0.0f, nan)));
    EXPECT_TRUE(std::isnan(pFloat::min(1.0f, nan)));
    // -0 and +0 compare equal: the second one comes back, sign and all.
    EXPECT_TRUE(std::signbit(pFloat::max(0.0f, -0.0f)));
    EXPECT_FALSE(std::signbit(pFloat::min(-0.0f, 0.0f)));
    EXPECT_EQ(pFloat::max(2.0f, 1.0f), 2.0f);
    EXPECT_EQ(pFloat::min(2.0f, 1.0f), 1.0f);
}

TEST(pFloat, MaxOfThreeAndAbs) {
    struct Case {
        float a, b, c, want;
    } cases[] = {{3, 2, 1, 3}, {1, 3, 2, 3}, {1, 2, 3, 3},
                 {3, 1, 4, 4}, {2, 2, 1, 2}, {1, 1, 1, 1}};
    for (const Case& k : cases) EXPECT_EQ(pFloat::max(k.a, k.b, k.c), k.want) << k.a << k.b << k.c;
    EXPECT_EQ(pFloat::abs(-2.5f), 2.5f);
    EXPECT_EQ(pFloat::abs(2.5f), 2.5f);
}

TEST(pFloat, DegRadRoundsTheProductWithFloatPiFirst) {
    EXPECT_EQ(pFloat::degRad(180), 3.14159274f);
    // 90 * 3.14159274f rounds to 282.743347f; divided by 180 that is the float just above pi/2.
    EXPECT_EQ(pFloat::degRad(90), 1.57079637f);
    EXPECT_GT(double(pFloat::degRad(90)), M_PI / 2);
    EXPECT_EQ(pFloat::degRad(0), 0.0f);
    EXPECT_EQ(pFloat::degRad(60), (60 * 3.14159274f) / 180);
}

TEST(pVect, ArithmeticIsComponentWise) {
    const pVect a(1, 2, 3), b(4, -5, 6);
    EXPECT_EQ(a * b, 1 * 4 - 2 * 5 + 3 * 6);
    const pVect sum = a + b, diff = a - b, scaled = a * 2.0f, divided = b / 2.0f;
    EXPECT_EQ(sum.x, 5);
    EXPECT_EQ(sum.y, -3);
    EXPECT_EQ(sum.z, 9);
    EXPECT_EQ(diff.x, -3);
    EXPECT_EQ(diff.y, 7);
    EXPECT_EQ(diff.z, -3);
    EXPECT_EQ(scaled.z, 6);
    EXPECT_EQ(divided.y, -2.5f);
    pVect c(a);
    pVect n = -c;
    EXPECT_EQ(n.x, -1);
    EXPECT_EQ(n.z, -3);
    c *= 3;
    EXPECT_EQ(c.y, 6);
    c /= 2;
    EXPECT_EQ(c.y, 3);
    c = 7.0f;
    EXPECT_EQ(c.x, 7);
    EXPECT_EQ(c.y, 7);
    EXPECT_EQ(c.z, 7);
    c.set(1, 0, 0);
    EXPECT_EQ(c.x, 1);
    EXPECT_EQ(pVect().sqrNorm(), 0);
}

TEST(pVect, DivisionIsThreeDivisionsNotAReciprocal) {
    // 1/3 as a float times 3 is not 1 in every component; a true division by 3 of 3 is.
    const pVect v(3, 0.3f, 1e-30f);
    const pVect q = v / 3.0f;
    EXPECT_EQ(q.x, 1.0f);
    EXPECT_EQ(q.y, 0.3f / 3.0f);
    EXPECT_EQ(q.z, 1e-30f / 3.0f);
}

TEST(pVect, NormAndNormalize) {
    pVect v(3, 0, 4);
    EXPECT_EQ(v.sqrNorm(), 25);
    EXPECT_EQ(v.norm(), 5);
    v.normalize();
    EXPECT_EQ(v.x, 0.6f);
    EXPECT_EQ(v.y, 0);
    EXPECT_EQ(v.z, 0.8f);
    // The root is taken in double precision: sqrt(2) rounded once, not a float sqrt.
    EXPECT_EQ(pVect(1, 1, 0).norm(), static_cast<float>(std::sqrt(2.0)));
}

TEST(pVect, SphericalDirections) {
    for (float phi : {0.0f, 1.0f, 2.5f, -3.0f}) {
        const pVect d(0.0f, phi);
        pVect s;
        s.setSphereVertex(0, phi, pVect(0, 0, 0), 1);
        for (const pVect& v : {d, s}) {
            EXPECT_EQ(v.x, 0);
            EXPECT_EQ(v.y, 0);
            EXPECT_EQ(v.z, 1);
        }
    }
    // The float nearest pi/2 is slightly above it: its cosine, rounded to float, is -4.37e-8.
    const pVect h(1.57079637f, 0.0f);
    EXPECT_EQ(h.x, 1);
    EXPECT_EQ(h.y, 0);
    EXPECT_EQ(h.z, static_cast<float>(std::cos(double(1.57079637f))));
    EXPECT_NEAR(h.z, -4.37114e-8, 1e-12);

    const float theta = pFloat::degRad(30), phi = pFloat::degRad(180);
    const pVect d(theta, phi);
    EXPECT_EQ(d.x, static_cast<float>(std::cos(double(phi)) * std::sin(double(theta))));
    EXPECT_EQ(d.y, static_cast<float>(std::sin(double(phi)) * std::sin(double(theta))));
    EXPECT_EQ(d.z, static_cast<float>(std::cos(double(theta))));
}

TEST(pVect, SetSphereVertexScalesAndShifts) {
    pVect p;
    const float theta = 0.7f, phi = 2.1f;
    p.setSphereVertex(theta, phi, pVect(1, 2, 3), 1.5f);
    const double rs = 1.5 * std::sin(double(theta));
    EXPECT_EQ(p.x, static_cast<float>(1 + rs * std::cos(double(phi))));
    EXPECT_EQ(p.y, static_cast<float>(2 + rs * std::sin(double(phi))));
    EXPECT_EQ(p.z, static_cast<float>(3 + 1.5 * std::cos(double(theta))));
}

TEST(pVect, RotateVectorSphere) {
    pVect v(0.3f, -0.4f, 0.5f);
    v.rotateVectorSphere(pVect(0, 0, 1), pVect(1, 0, 0), pVect(0, 1, 0));
    EXPECT_EQ(v.x, 0.3f);
    EXPECT_EQ(v.y, -0.4f);
    EXPECT_EQ(v.z, 0.5f);

    // A quarter turn about +z takes +x to +y and +y to -x, and leaves z alone.
    const pVect axisX(0, 1, 0), axisY(-1, 0, 0), axisZ(0, 0, 1);
    pVect w(1, 2, 3);
    w.rotateVectorSphere(axisZ, axisX, axisY);
    EXPECT_EQ(w.x, -2);
    EXPECT_EQ(w.y, 1);
    EXPECT_EQ(w.z, 3);

    // The first argument is the image of z.
    pVect u(0, 0, 1);
    u.rotateVectorSphere(pVect(1, 0, 0), pVect(0, 1, 0), pVect(0, 0, 1));
    EXPECT_EQ(u.x, 1);
    EXPECT_EQ(u.y, 0);
    EXPECT_EQ(u.z, 0);
}

}  // namespace

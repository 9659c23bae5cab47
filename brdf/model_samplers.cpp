// The importance samplers of the models declared in brdf/models/: each a mixture of the cosine
// lobe for the diffuse part and its specular lobes drawn through the half vector
// (brdf/microfacet_sampling.h), with the parameters copied at the call.
//
// The shares are each part's albedo, or a cheap stand-in for it: the variance stays low where
// the weight of a draw, fr cos(theta_o) / p, is about the same in every lobe. Any positive shares
// keep the estimate unbiased, so a specular part that a Fresnel term keeps alive at grazing
// angles (Schlick's (1 - cos)^5 is above 0 even at F0 = 0) keeps a share of at least
// specularFloor, and only a part that is 0 everywhere gets none.

#include <algorithm>
#include <cmath>

#include "brdf/microfacet_sampling.h"
#include "brdf/models/ashikhmin_shirley.h"
#include "brdf/models/blinn_phong.h"
#include "brdf/models/ggx.h"
#include "brdf/models/principled.h"
#include "brdf/models/ward.h"

namespace {

using sampling::dir;

constexpr double specularFloor = 0.01;

double mix(double a, double b, double t) {
    return a + (b - a) * t;
}

}  // namespace

// Kd for the diffuse part. A draw of the lobe weighs Ks (n + 8) / (n + 1) cos(theta_o) (wo.h), and
// for a sharp lobe both cosines are about cos(theta_i): its albedo is Ks near normal light and
// falls as cos^2(theta_i) toward grazing, where a wider lobe keeps more, about half its width
// 1 / sqrt(n + 1). At n = 0 fr is constant, which the cosine lobe alone draws in proportion.
std::unique_ptr<brdfSampler> rBlinnPhong::sampler() const {
    if (n == 0) {
        return sampling::mixtureSampler([](const dir&, double* w) { w[0] = 1; },
                                        sampling::cosineLobe{});
    }
    const double kd = Kd, ks = Ks, grazing = 0.5 / std::sqrt(double(n) + 1);
    return sampling::mixtureSampler(
        [kd, ks, grazing](const dir& wi, double* w) {
            w[0] = kd;
            w[1] = ks * std::min(1.0, std::max(wi.z * wi.z, grazing));
        },
        sampling::cosineLobe{}, sampling::powerHalfLobe{n});
}

// The bounded Ward lobe reflects at most Ks, the diffuse part Kd.
std::unique_ptr<brdfSampler> rWard::sampler() const {
    const double kd = Kd, ks = Ks;
    return sampling::mixtureSampler(
        [kd, ks](const dir&, double* w) {
            w[0] = kd;
            w[1] = ks;
        },
        sampling::cosineLobe{}, sampling::gaussianSlopeHalfLobe{alpha_x, alpha_y});
}

// The coupled diffuse term's albedo is exactly Rd (1 - Rs) (1 - (1 - cos_l / 2)^5), its
// 28 / (23 pi) being the integral of the other factor; a draw of the specular lobe weighs
// F cos_v / max(cos_l, cos_v), so its share is the Fresnel term at the light's angle.
std::unique_ptr<brdfSampler> rAshikhminShirley::sampler() const {
    const double rd = Rd, rs = Rs;
    return sampling::mixtureSampler(
        [rd, rs](const dir& wi, double* w) {
            const double c = std::max(wi.z, 0.0);
            w[0] = rd * (1 - rs) * (1 - std::pow(1 - 0.5 * c, 5));
            w[1] = c > 0 ? std::max(specularFloor, rs + (1 - rs) * sampling::schlickWeight(c)) : 0;
        },
        sampling::cosineLobe{}, sampling::anisotropicPowerHalfLobe{nu, nv});
}

// A visible-normal draw weighs F G2 / G1(wi), at most F: the share is Schlick's F at the light.
std::unique_ptr<brdfSampler> rGGX::sampler() const {
    const double kd = Kd, f0 = F0;
    return sampling::mixtureSampler(
        [kd, f0](const dir& wi, double* w) {
            w[0] = kd;
            w[1] =
                wi.z > 0 ? std::max(specularFloor, mix(f0, 1, sampling::schlickWeight(wi.z))) : 0;
        },
        sampling::cosineLobe{}, sampling::ggxVisibleLobe{alpha_u, alpha_v});
}

// The diffuse, sheen and subsurface parts by the cosine lobe, about base (1 - metallic) and a
// tenth of sheen; the specular by GGX's visible normals of its own roughnesses (the masking term
// of the model is wider, and does not enter the density); the clear coat by GTR1 D cos, its
// albedo about a quarter of clearcoat times its Fresnel term.
std::unique_ptr<brdfSampler> rPrincipled::sampler() const {
    const double aspect = std::sqrt(1 - 0.9 * double(anisotropic));
    const double r2 = double(roughness) * roughness;
    const double ax = std::max(0.001, r2 / aspect), ay = std::max(0.001, r2 * aspect);
    const double ac = mix(0.1, 0.001, gloss);
    const double diffuse = (1 - double(metallic)) * (base + 0.1 * double(sheen));
    const double f0 = mix(0.08 * double(specular), base, metallic);
    const double coat = 0.25 * double(clearcoat);
    return sampling::mixtureSampler(
        [diffuse, f0, coat](const dir& wi, double* w) {
            const double fl = sampling::schlickWeight(wi.z);
            const bool above = wi.z > 0;
            w[0] = above ? diffuse : 0;
            w[1] = above ? std::max(specularFloor, mix(f0, 1, fl)) : 0;
            w[2] = above ? coat * mix(0.04, 1, fl) : 0;
        },
        sampling::cosineLobe{}, sampling::ggxVisibleLobe{ax, ay}, sampling::gtr1HalfLobe{ac});
}

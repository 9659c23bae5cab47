#ifndef LOBESCOPE_BRDF_PRINCIPLED_H
#define LOBESCOPE_BRDF_PRINCIPLED_H

#include "brdf/params.h"

// The principled material of Burley (2012), isotropic and in one channel (no tints). With
// FL = (1 - cos_l)^5, FV = (1 - cos_v)^5, FH = (1 - cos_d)^5, mix(a, b, t) = a + (b - a) t and
// smithG(c, a) = 1 / (c + sqrt(a^2 + c^2 - a^2 c^2)):
//   diffuse   Fd90 = 0.5 + 2 roughness cos_d^2, Fd = (1 + (Fd90 - 1) FL) (1 + (Fd90 - 1) FV);
//   subsurface Fss90 = roughness cos_d^2, Fss = (1 + (Fss90 - 1) FL) (1 + (Fss90 - 1) FV),
//             ss = 1.25 (Fss (1 / (cos_l + cos_v) - 0.5) + 0.5);
//   specular  a = max(0.001, roughness^2), Ds = a^2 / (pi (1 + (a^2 - 1) cos_h^2)^2),
//             F0 = mix(0.08 specular, base, metallic), Fs = mix(F0, 1, FH),
//             ag = (0.5 + roughness / 2)^2, Gs = smithG(cos_l, ag) smithG(cos_v, ag);
//   clearcoat ac = mix(0.1, 0.001, gloss),
//             Dr = (ac^2 - 1) / (pi ln(ac^2) (1 + (ac^2 - 1) cos_h^2)),
//             Fr = mix(0.04, 1, FH), Gr = smithG(cos_l, 0.25) smithG(cos_v, 0.25);
//   fr = (base / pi mix(Fd, ss, subsurface) + sheen FH) (1 - metallic) + Gs Fs Ds
//        + 0.25 clearcoat Gr Fr Dr,  0 where cos_l <= 0 or cos_v <= 0.
// It is not energy-conserving: its albedo reaches about 1.65 at grazing light.
// Parameters, each in [0, 1]: base, metallic, roughness, specular, sheen, clearcoat, gloss,
// subsurface.
class rPrincipled : public declaredBrdf {
  public:
    float base = 0.8f;
    float metallic = 0;
    float roughness = 0.5f;
    float specular = 0.5f;
    float sheen = 0;
    float clearcoat = 0;
    float gloss = 1;
    float subsurface = 0;

    float fr(pVect in, pVect out, pVect normal) override;
    lobeShape lobe() const override;
    // fr reads the parameters only.
    frThreads threads() const override { return frThreads::any; }
    const modelParams* params() const override;
    static const modelParams& declaration();
};

#endif

// Map-model agreement: weighted real-space correlation, soft-masked model matching, grid resolution.
#include "agreement.hpp"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "../chemistry/scattering.hpp"
#include "../geometry/vector_algebra.hpp"
#include "electron_density.hpp"
#include "detail/map_helpers.hpp"
#include "detail/voxel_scan.hpp"
#include "model_density.hpp"

namespace vornask {

namespace {

size_t mapElements(const ElectronDensity& m) {
  return (size_t)m.density.u1() * (size_t)m.density.u2() * (size_t)m.density.u3();
}

}  // namespace

float weightedCorrelation(const float* c, const float* o, const float* w, std::size_t n) {
  float sW = 0, sC = 0, sO = 0, sCC = 0, sOO = 0, sCO = 0;
  for (size_t i = 0; i < n; ++i) {
    const float ci = c[i], oi = o[i], wi = w ? w[i] : 1.0f;
    sW += wi;
    sC += ci * wi;
    sO += oi * wi;
    sCC += ci * ci * wi;
    sOO += oi * oi * wi;
    sCO += ci * oi * wi;
  }
  const float varC = sCC - sC * sC / sW;
  const float varO = sOO - sO * sO / sW;
  if (varC == 0 || varO == 0) return 0.0f;
  return (sCO - sC * sO / sW) / sqrtf(varC * varO);
}

// getRSCC and getRSCCX return NaN, reading nothing, when rhoC (or a dimensioned mask) holds
// fewer elements than the map: there is no correlation to report, and reading past the shorter
// grid is not an option.
float ElectronDensity::getRSCC(const FArray3D<float>& rhoC, const FArray3D<float>& mask) const {
  const size_t n = mapElements(*this);
  const bool weighted = mask.u1() != 0;
  if (rhoC.size() < n || (weighted && mask.size() < n))
    return std::numeric_limits<float>::quiet_NaN();
  return weightedCorrelation(rhoC.data(), density.data(), weighted ? mask.data() : nullptr, n);
}

float ElectronDensity::getRSCCX(const FArray3D<float>& rhoC,
                                const FArray3D<float>& mask) const {
  const size_t n = mapElements(*this);
  const bool weighted = mask.u1() != 0;
  if (rhoC.size() < n || (weighted && mask.size() < n))
    return std::numeric_limits<float>::quiet_NaN();
  const float* c = rhoC.data();
  const float* o = density.data();
  const float* w = weighted ? mask.data() : nullptr;
  float sW = 0, sC = 0, sO = 0, sCC = 0, sOO = 0, sCO = 0;
  for (size_t i = 0; i < n; ++i) {
    const float ci = c[i], oi = o[i], wi = w ? w[i] : 1.0f;
    const float w2 = wi * wi;
    sW += wi;
    sC += ci * wi;
    sO += oi * wi;
    sCC += ci * ci * w2;
    sOO += oi * oi * w2;
    sCO += ci * oi * w2;
  }
  const float mC = sC / sW, mO = sO / sW;
  const float varC = sCC / sW - mC * mC;
  const float varO = sOO / sW - mO * mO;
  if (varC == 0 || varO == 0) return 0.0f;
  return (sCO / sW - mO * mC) / sqrtf(varC * varO);
}

// Model density and soft mask of all poses together, correlated with the map. Each atom
// updates the voxels within maskMargin + caMask of its minimum image, through the voxel-window
// scan: only candidate planes, rows and voxels are visited, with the tests of a full scan
// applied unchanged, so the result equals a full scan bit for bit.
float ElectronDensity::matchpose(std::vector<std::vector<poseCoord>> poses) const {
  const int nx = density.u1(), ny = density.u2(), nz = density.u3();
  FArray3D<float> rho(nx, ny, nz), softMask(nx, ny, nz);
  rho = 0.0f;
  softMask = 1.0f;

  const float Bd = dampBFactor(resolutionBlurB, 600.0f);
  const float R = maskMargin + caMask;
  const float R2 = R * R;
  const float am2 = atomMask * atomMask;

  detail::VoxelWindowScan scan(fracToCart, cellGrid, nx, ny, nz);
  float* rhoData = rho.data();
  float* maskData = softMask.data();

  std::vector<float> frac;
  for (const std::vector<poseCoord>& pose : poses)
    for (const poseCoord& atom : pose) {
      // An empty element key is looked up as it is (unknown, carbon parameters).
      const std::string key = atom.elt.empty() ? std::string() : atom.elt.substr(0, 1);
      const OneGaussianScattering g = get_A(key, true);
      const float k = (float)(detail::kPiSquared / (double)(g.width + Bd));
      const float C = (float)std::pow((double)k, 1.5) * g.weight;
      if ((double)C < 1e-6) continue;
      if (!MatrixTimesTransVector(cartToFrac, atom.xyz, frac)) continue;
      float p[3];
      for (int d = 0; d < 3; ++d) {
        const float q = (float)cellGrid[d] * frac[d] - gridOrigin[d] + 1.0f;
        double m = std::fmod((double)q, (double)cellGrid[d]);
        if (m < 0) m += cellGrid[d];
        p[d] = (float)m;
      }
      scan.scan<detail::MinimumImage>(p, R2, [&](std::size_t i, float d2) {
        if (d2 > R2) return;
        rhoData[i] += C * expf(-k * d2);
        const float e = expf(d2 - am2);
        maskData[i] *= 1 - 1 / (e + 1);
      });
    }

  // Weights 1 - softMask, in place.
  const size_t total = rho.size();
  float* w = softMask.data();
  for (size_t i = 0; i < total; ++i) w[i] = 1 - w[i];
  return weightedCorrelation(rho.data(), density.data(), w, total);
}

float ElectronDensity::maxNominalRes() const {
  const int h = density.u1() / 2, k = density.u2() / 2, l = density.u3() / 2;
  const float S2 = detail::reciprocalLength2(*this, (float)h, (float)k, (float)l);
  return 1.0 / (float)((double)sqrtf(S2) * 0.5773502691896258);
}

}  // namespace vornask

// Map-model agreement: weighted real-space correlation, soft-masked model matching, grid resolution.
#include "agreement.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "../chemistry/scattering.hpp"
#include "../core/cancellation.hpp"
#include "../core/threads.hpp"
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

// The six running sums of a weighted correlation: Σw, Σcw, Σow and the second moments Σccv,
// Σoov, Σcov, with v = w (plain) or w² (squared weights).
enum SumIndex { kW, kC, kO, kCC, kOO, kCO };
constexpr unsigned bit(SumIndex i) { return 1u << i; }
constexpr unsigned kAllSums = 0x3f;

// Voxels summed between two looks for a cancelled call.
constexpr std::size_t kSumsBetweenChecks = std::size_t(1) << 20;

// The sums of `Which`, each added in index order as in one loop over all six (every sum is
// its own chain of float additions, so leaving some out changes none of the others). Without
// weights every weight is 1.
template <unsigned Which, bool Squared, bool Weighted>
void runningSums(const float* c, const float* o, const float* w, std::size_t n, float out[6]) {
  float sW = 0, sC = 0, sO = 0, sCC = 0, sOO = 0, sCO = 0;
  for (std::size_t b = 0; b < n; b += kSumsBetweenChecks) {
    checkCancelled();
    const std::size_t e = std::min(n, b + kSumsBetweenChecks);
    for (std::size_t i = b; i < e; ++i) {
      const float ci = c[i], oi = o[i], wi = Weighted ? w[i] : 1.0f;
      const float v = Squared ? wi * wi : wi;
      if constexpr ((Which & bit(kW)) != 0) sW += wi;
      if constexpr ((Which & bit(kC)) != 0) sC += ci * wi;
      if constexpr ((Which & bit(kO)) != 0) sO += oi * wi;
      if constexpr ((Which & bit(kCC)) != 0) sCC += ci * ci * v;
      if constexpr ((Which & bit(kOO)) != 0) sOO += oi * oi * v;
      if constexpr ((Which & bit(kCO)) != 0) sCO += ci * oi * v;
    }
  }
  const float s[6] = {sW, sC, sO, sCC, sOO, sCO};
  for (int k = 0; k < 6; ++k)
    if (Which & (1u << k)) out[k] = s[k];
}

// How the sums are grouped for 1, 2 and 3 threads: about the same arithmetic per group.
constexpr unsigned kTwoGroups[2] = {bit(kW) | bit(kCC) | bit(kOO), bit(kC) | bit(kO) | bit(kCO)};
constexpr unsigned kThreeGroups[3] = {bit(kW) | bit(kCO), bit(kC) | bit(kCC), bit(kO) | bit(kOO)};

template <bool Squared, bool Weighted>
void sumGroup(unsigned which, const float* c, const float* o, const float* w, std::size_t n,
              float out[6]) {
  switch (which) {
    case kTwoGroups[0]: return runningSums<kTwoGroups[0], Squared, Weighted>(c, o, w, n, out);
    case kTwoGroups[1]: return runningSums<kTwoGroups[1], Squared, Weighted>(c, o, w, n, out);
    case kThreeGroups[0]: return runningSums<kThreeGroups[0], Squared, Weighted>(c, o, w, n, out);
    case kThreeGroups[1]: return runningSums<kThreeGroups[1], Squared, Weighted>(c, o, w, n, out);
    case kThreeGroups[2]: return runningSums<kThreeGroups[2], Squared, Weighted>(c, o, w, n, out);
    default: return runningSums<kAllSums, Squared, Weighted>(c, o, w, n, out);
  }
}

// Below this many voxels the sums run on the calling thread (starting threads costs more).
constexpr std::size_t kThreadedSums = std::size_t(1) << 15;

// The six sums over n voxels. With several threads each takes a group of whole sums, so every
// sum is still one float chain in index order and the results do not depend on the threads.
template <bool Squared>
void correlationSums(const float* c, const float* o, const float* w, std::size_t n, float out[6]) {
  const int t = n < kThreadedSums ? 1 : std::min(threads(), 3);
  const unsigned* groups = t == 3 ? kThreeGroups : kTwoGroups;
  detail::parallelFor(t == 1 ? 1 : (std::size_t)t, [&](std::size_t begin, std::size_t end) {
    for (std::size_t g = begin; g < end; ++g) {
      const unsigned which = t == 1 ? kAllSums : groups[g];
      if (w)
        sumGroup<Squared, true>(which, c, o, w, n, out);
      else
        sumGroup<Squared, false>(which, c, o, w, n, out);
    }
  });
}

}  // namespace

float weightedCorrelation(const float* c, const float* o, const float* w, std::size_t n) {
  float s[6];
  correlationSums<false>(c, o, w, n, s);
  const float sW = s[kW], sC = s[kC], sO = s[kO], sCC = s[kCC], sOO = s[kOO], sCO = s[kCO];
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
  float s[6];
  correlationSums<true>(rhoC.data(), density.data(), weighted ? mask.data() : nullptr, n, s);
  const float sW = s[kW], sC = s[kC], sO = s[kO], sCC = s[kCC], sOO = s[kOO], sCO = s[kCO];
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

  const float Bd = dampBFactor(resolutionBlurB, 600.0f);
  const float R = maskMargin + caMask;
  const float R2 = R * R;
  const float am2 = atomMask * atomMask;

  // Per-atom values first (element look-ups, and their messages, in atom order).
  struct Blob {
    float p[3];
    float k, C;
  };
  std::vector<Blob> blobs;
  std::vector<float> frac;
  for (const std::vector<poseCoord>& pose : poses)
    for (const poseCoord& atom : pose) {
      // An empty element key is looked up as it is (unknown, carbon parameters).
      const std::string key = atom.elt.empty() ? std::string() : atom.elt.substr(0, 1);
      const OneGaussianScattering g = get_A(key, true);
      Blob b;
      b.k = (float)(detail::kPiSquared / (double)(g.width + Bd));
      b.C = (float)std::pow((double)b.k, 1.5) * g.weight;
      if ((double)b.C < 1e-6) continue;
      if (!MatrixTimesTransVector(cartToFrac, atom.xyz, frac)) continue;
      for (int d = 0; d < 3; ++d) {
        const float q = (float)cellGrid[d] * frac[d] - gridOrigin[d] + 1.0f;
        double m = std::fmod((double)q, (double)cellGrid[d]);
        if (m < 0) m += cellGrid[d];
        b.p[d] = (float)m;
      }
      blobs.push_back(b);
    }

  // rho starts at 0 and softMask at 1; the threads split the z planes, each setting up its
  // own planes, visiting every atom in order and turning its planes' softMask into the
  // weights 1 - softMask.
  float* rhoData = rho.data();
  float* maskData = softMask.data();
  const std::size_t plane = (std::size_t)nx * (std::size_t)ny;
  detail::forEachPlaneClass(
      fracToCart, cellGrid, nx, ny, nz,
      [&](detail::VoxelWindowScan& scan, detail::PlaneClass planes, bool) {
        planes.eachPlane(nz, plane, [&](std::size_t begin, std::size_t end) {
          checkCancelled();
          std::fill(rhoData + begin, rhoData + end, 0.0f);
          std::fill(maskData + begin, maskData + end, 1.0f);
        });
        for (std::size_t a = 0; a < blobs.size(); ++a) {
          checkCancelled();  // each atom covers a wide window of voxels
          const Blob& b = blobs[a];
          scan.scan<detail::MinimumImage>(
              b.p, R2,
              [&](std::size_t i, float d2) {
                if (d2 > R2) return;
                rhoData[i] += b.C * expf(-b.k * d2);
                const float e = expf(d2 - am2);
                maskData[i] *= 1 - 1 / (e + 1);
              },
              planes);
        }
        planes.eachPlane(nz, plane, [&](std::size_t begin, std::size_t end) {
          for (std::size_t i = begin; i < end; ++i) maskData[i] = 1 - maskData[i];
        });
      });
  return weightedCorrelation(rhoData, density.data(), maskData, rho.size());
}

float ElectronDensity::maxNominalRes() const {
  const int h = density.u1() / 2, k = density.u2() / 2, l = density.u3() / 2;
  const float S2 = detail::reciprocalLength2(*this, (float)h, (float)k, (float)l);
  return 1.0 / (float)((double)sqrtf(S2) * 0.5773502691896258);
}

}  // namespace vornask

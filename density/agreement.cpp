// Map-model agreement: weighted real-space correlation, soft-masked model matching, grid resolution.
#include "agreement.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "../chemistry/scattering.hpp"
#include "../geometry/vector_algebra.hpp"
#include "electron_density.hpp"
#include "model_density.hpp"

namespace vornask {

namespace {

const double kPi2 = 9.869604401089358;

size_t mapElements(const ElectronDensity& m) {
  return (size_t)m.density.u1() * (size_t)m.density.u2() * (size_t)m.density.u3();
}

// Ranges of indices 1..n whose minimum-image offset may fall in [lo, hi]: the offset of index
// i is (p - i)/cg, or that minus or plus 1 after the wrap, so three shifted ranges, merged.
int periodicRanges(float p, int cg, int n, double lo, double hi, int out[3][2]) {
  std::pair<int, int> r[3];
  for (int k = 0; k < 3; ++k) {
    // Offsets wrapped by -1 came from raw offsets in [lo + 1, hi + 1], those wrapped by +1
    // from [lo - 1, hi - 1].
    const double shift = (k == 0 ? 0.0 : (k == 1 ? 1.0 : -1.0));
    density_detail::indexRange(p, cg, n, lo + shift, hi + shift, r[k].first, r[k].second);
  }
  std::sort(r, r + 3);
  int count = 0;
  for (int k = 0; k < 3; ++k) {
    if (r[k].first > r[k].second) continue;
    if (count > 0 && r[k].first <= out[count - 1][1] + 1) {
      out[count - 1][1] = std::max(out[count - 1][1], r[k].second);
    } else {
      out[count][0] = r[k].first;
      out[count][1] = r[k].second;
      ++count;
    }
  }
  return count;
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

float ElectronDensity::getRSCC(const FArray3D<float>& rhoC, const FArray3D<float>& mask) {
  const size_t n = mapElements(*this);
  const bool weighted = mask.u1() != 0;
  if (rhoC.size() < n || (weighted && mask.size() < n))
    return std::numeric_limits<float>::quiet_NaN();
  return weightedCorrelation(rhoC.data(), density.data(), weighted ? mask.data() : nullptr, n);
}

float ElectronDensity::getRSCCX(const FArray3D<float>& rhoC, const FArray3D<float>& mask) {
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

float ElectronDensity::matchpose(std::vector<std::vector<poseCoord>> poses) {
  const int nx = density.u1(), ny = density.u2(), nz = density.u3();
  FArray3D<float> rho(nx, ny, nz), softMask(nx, ny, nz);
  rho = 0.0f;
  softMask = 1.0f;

  const float Bd = dampBFactor(resolutionBlurB, 600.0f);
  const float R = maskMargin + caMask;
  const float R2 = R * R;
  const float am2 = atomMask * atomMask;

  float M[3][3], zr[3], zs[3];
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) M[i][j] = fracToCart[i][j];
    zr[i] = M[i][0] * 0.0f;  // zero components multiplied like the others (NaN-exact)
    zs[i] = M[i][1] * 0.0f;
  }
  const int n[3] = {nx, ny, nz};
  double rhoBound = 1.0;
  bool cellOk = true;
  for (int d = 0; d < 3; ++d) {
    if (cellGrid[d] <= 0) cellOk = false;
    else rhoBound = std::max(rhoBound, 1.0 + (double)n[d] / (double)cellGrid[d]);
  }
  density_detail::OffsetWindows win(fracToCart, cellOk ? rhoBound : INFINITY);
  const bool radiusOk = std::isfinite(R2);
  if (win.usable() && radiusOk) win.setRadius2(R2);
  const float cgf[3] = {(float)cellGrid[0], (float)cellGrid[1], (float)cellGrid[2]};

  std::vector<float> frac;
  for (const std::vector<poseCoord>& pose : poses)
    for (const poseCoord& atom : pose) {
      const std::string key = atom.elt.empty() ? std::string() : atom.elt.substr(0, 1);
      const OneGaussianScattering g = get_A(key, true);
      const float k = (float)(kPi2 / (double)(g.width + Bd));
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
      auto delta = [&](int d, int i) {
        float v = (p[d] - i) / cgf[d];
        if (v > 0.5f) v = v - 1.0f;
        if (v < -0.5f) v = v + 1.0f;
        return v;
      };
      // A NaN position passes every test (NaN compares false), so it takes the full scan.
      const bool windowed = win.usable() && radiusOk && std::isfinite(p[0]) &&
                            std::isfinite(p[1]) && std::isfinite(p[2]);
      int zrng[3][2], nzr = 1;
      zrng[0][0] = 1;
      zrng[0][1] = nz;
      if (windowed) {
        double lo, hi;
        win.plane(lo, hi);
        nzr = periodicRanges(p[2], cellGrid[2], nz, lo, hi, zrng);
      }
      for (int iz = 0; iz < nzr; ++iz)
        for (int z = zrng[iz][0]; z <= zrng[iz][1]; ++z) {
          const float t = delta(2, z);
          const float c0 = M[0][2] * t, c1 = M[1][2] * t, c2 = M[2][2] * t;
          {
            const float e0 = (zr[0] + zs[0]) + c0, e1 = (zr[1] + zs[1]) + c1,
                        e2 = (zr[2] + zs[2]) + c2;
            if (e0 * e0 + e1 * e1 + e2 * e2 > R2) continue;
          }
          int yr[3][2], nyr = 1;
          yr[0][0] = 1;
          yr[0][1] = ny;
          if (windowed) {
            double lo, hi;
            win.row(t, lo, hi);
            nyr = periodicRanges(p[1], cellGrid[1], ny, lo, hi, yr);
          }
          for (int iy = 0; iy < nyr; ++iy)
            for (int y = yr[iy][0]; y <= yr[iy][1]; ++y) {
              const float s = delta(1, y);
              const float b0 = M[0][1] * s, b1 = M[1][1] * s, b2 = M[2][1] * s;
              {
                const float e0 = (zr[0] + b0) + c0, e1 = (zr[1] + b1) + c1,
                            e2 = (zr[2] + b2) + c2;
                if (e0 * e0 + e1 * e1 + e2 * e2 > R2) continue;
              }
              int xr[3][2], nxr = 1;
              xr[0][0] = 1;
              xr[0][1] = nx;
              if (windowed) {
                double lo, hi;
                win.voxel(s, t, lo, hi);
                nxr = periodicRanges(p[0], cellGrid[0], nx, lo, hi, xr);
              }
              const size_t rowBase = ((size_t)(z - 1) * ny + (y - 1)) * nx;
              float* rhoRow = rho.data() + rowBase;
              float* maskRow = softMask.data() + rowBase;
              for (int ix = 0; ix < nxr; ++ix)
                for (int x = xr[ix][0]; x <= xr[ix][1]; ++x) {
                  const float r = delta(0, x);
                  const float e0 = (M[0][0] * r + b0) + c0;
                  const float e1 = (M[1][0] * r + b1) + c1;
                  const float e2 = (M[2][0] * r + b2) + c2;
                  const float d2 = e0 * e0 + e1 * e1 + e2 * e2;
                  if (d2 > R2) continue;
                  rhoRow[x - 1] += C * expf(-k * d2);
                  const float e = expf(d2 - am2);
                  maskRow[x - 1] *= 1 - 1 / (e + 1);
                }
            }
        }
    }

  // Weights 1 - softMask, in place.
  const size_t total = rho.size();
  float* w = softMask.data();
  for (size_t i = 0; i < total; ++i) w[i] = 1 - w[i];
  return weightedCorrelation(rho.data(), density.data(), w, total);
}

float ElectronDensity::maxNominalRes() {
  const int h = density.u1() / 2, k = density.u2() / 2, l = density.u3() / 2;
  const float S2 = density_detail::reciprocalLength2(*this, (float)h, (float)k, (float)l);
  return 1.0 / (float)((double)sqrtf(S2) * 0.5773502691896258);
}

}  // namespace vornask

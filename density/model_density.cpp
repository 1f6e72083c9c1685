// Model density simulation: Gaussian atom blobs and an atom mask on the grid of a density map.
#include "model_density.hpp"

#include <cmath>
#include <complex>
#include <iostream>
#include <limits>
#include <string>

#include "../chemistry/scattering.hpp"
#include "../geometry/vector_algebra.hpp"
#include "../transforms/fourier.hpp"

namespace vornask {

namespace {

const double kPi2 = 9.869604401089358;
const double k4Pi2 = 39.47841760435743;
const double kLn1e4 = 9.210340371976182;

// Per-atom working values.
struct AtomParams {
  float p[3];   // position in 1-based grid-index units
  float k;      // Gaussian exponent
  float C;      // peak height
  float rDens2;  // squared density cut-off
  float rMask2;  // squared mask radius
  bool skip;    // adds nothing (tiny peak)
};

struct Activation {
  bool fixedMaskB, forceMask, blur;
};

float cutoff2(float C, float k) {
  return (float)(((double)logf(C) + kLn1e4) * (1.0 / (double)k));
}

// Grid position of xyz; false when xyz is not a 3-vector.
bool gridPosition(const ElectronDensity& m, const std::vector<float>& xyz, std::vector<float>& frac,
                  float p[3]) {
  if (!MatrixTimesTransVector(m.cartToFrac, xyz, frac)) return false;
  for (int d = 0; d < 3; ++d) p[d] = (float)m.cellGrid[d] * frac[d] - m.gridOrigin[d] + 1.0f;
  return true;
}

// k, C, cut-offs of an atom with B factor B and scattering parameters g.
void atomParams(const OneGaussianScattering& g, float B, float kmax, float fixedMaskB,
                float BUpperLimit, float forceMask, const Activation& act, AtomParams& a) {
  float k = (float)(kPi2 / (double)(dampBFactor(B, BUpperLimit) + g.width));
  if (kmax < k) k = kmax;
  const float C = (float)std::pow((double)k, 1.5) * g.weight;
  a.k = k;
  a.C = C;
  a.skip = (double)C < 1e-6;
  a.rDens2 = cutoff2(C, k);
  a.rMask2 = a.rDens2;
  if (act.fixedMaskB) {
    const float k2 = (float)(kPi2 / (double)(dampBFactor(fixedMaskB, BUpperLimit) + g.width));
    const float C2 = (float)std::pow((double)k2, 1.5) * g.weight;
    a.rMask2 = cutoff2(C2, k2);
  }
  if (act.forceMask) a.rMask2 = forceMask * forceMask;
}

// Adds one atom to rhoC and mask: voxels within the mask radius get mask 1, and density
// where also within the density cut-off. Visits only candidate planes, rows and voxels.
class Rasterizer {
 public:
  Rasterizer(const ElectronDensity& m, FArray3D<float>& rhoC, FArray3D<float>& mask)
      : map_(m), rho_(rhoC), mask_(mask), nx_(rhoC.u1()), ny_(rhoC.u2()), nz_(rhoC.u3()),
        win_(m.fracToCart, rhoBound(m, rhoC)) {
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) M_[i][j] = m.fracToCart[i][j];
    for (int d = 0; d < 3; ++d) cg_[d] = (float)m.cellGrid[d];
    for (int i = 0; i < 3; ++i) {
      zr_[i] = M_[i][0] * 0.0f;
      zs_[i] = M_[i][1] * 0.0f;
    }
  }

  void add(const AtomParams& a) {
    const float* p = a.p;
    for (int d = 0; d < 3; ++d)
      if (p[d] < 1 || p[d] > map_.cellGrid[d]) return;  // no wrapping into the cell
    const float R2 = a.rMask2;
    if (std::isnan(R2)) return;  // no test can pass
    if (std::isnan(p[0]) || std::isnan(p[1]) || std::isnan(p[2])) return;  // every distance is NaN
    const bool windowed = win_.usable() && std::isfinite(R2) && R2 >= 0.0f;
    if (R2 < 0.0f) return;  // squared lengths are never negative
    if (windowed) win_.setRadius2(R2);

    int zlo = 1, zhi = nz_;
    if (windowed) {
      double lo, hi;
      win_.plane(lo, hi);
      density_detail::indexRange(p[2], map_.cellGrid[2], nz_, lo, hi, zlo, zhi);
    }
    for (int z = zlo; z <= zhi; ++z) {
      const float t = (p[2] - z) / cg_[2];
      const float c0 = M_[0][2] * t, c1 = M_[1][2] * t, c2 = M_[2][2] * t;
      {
        // The zero components are multiplied like the others, so a non-finite matrix gives
        // the same NaN tests as the full product.
        const float e0 = (zr_[0] + zs_[0]) + c0, e1 = (zr_[1] + zs_[1]) + c1,
                    e2 = (zr_[2] + zs_[2]) + c2;
        if (e0 * e0 + e1 * e1 + e2 * e2 > R2) continue;
      }
      int ylo = 1, yhi = ny_;
      if (windowed) {
        double lo, hi;
        win_.row(t, lo, hi);
        density_detail::indexRange(p[1], map_.cellGrid[1], ny_, lo, hi, ylo, yhi);
      }
      for (int y = ylo; y <= yhi; ++y) {
        const float s = (p[1] - y) / cg_[1];
        const float b0 = M_[0][1] * s, b1 = M_[1][1] * s, b2 = M_[2][1] * s;
        {
          const float e0 = (zr_[0] + b0) + c0, e1 = (zr_[1] + b1) + c1, e2 = (zr_[2] + b2) + c2;
          if (e0 * e0 + e1 * e1 + e2 * e2 > R2) continue;
        }
        int xlo = 1, xhi = nx_;
        if (windowed) {
          double lo, hi;
          win_.voxel(s, t, lo, hi);
          density_detail::indexRange(p[0], map_.cellGrid[0], nx_, lo, hi, xlo, xhi);
        }
        const size_t rowBase = ((size_t)(z - 1) * ny_ + (y - 1)) * nx_;
        float* rho = rho_.data() + rowBase;
        float* mask = mask_.data() + rowBase;
        for (int x = xlo; x <= xhi; ++x) {
          const float r = (p[0] - x) / cg_[0];
          const float e0 = (M_[0][0] * r + b0) + c0;
          const float e1 = (M_[1][0] * r + b1) + c1;
          const float e2 = (M_[2][0] * r + b2) + c2;
          const float d2 = e0 * e0 + e1 * e1 + e2 * e2;
          if (d2 <= R2) {
            mask[x - 1] = 1.0f;
            if (d2 <= a.rDens2) rho[x - 1] += a.C * expf(-a.k * d2);
          }
        }
      }
    }
  }

 private:
  static double rhoBound(const ElectronDensity& m, const FArray3D<float>& g) {
    const int n[3] = {g.u1(), g.u2(), g.u3()};
    double rho = 1.0;
    for (int d = 0; d < 3; ++d) {
      if (m.cellGrid[d] <= 0) return std::numeric_limits<double>::infinity();
      rho = std::max(rho, 1.0 + (double)n[d] / (double)m.cellGrid[d]);
    }
    return rho;
  }

  const ElectronDensity& map_;
  FArray3D<float>& rho_;
  FArray3D<float>& mask_;
  int nx_, ny_, nz_;
  density_detail::OffsetWindows win_;
  float M_[3][3];
  float zr_[3], zs_[3];  // matrix columns 0 and 1 times a zero offset
  float cg_[3];
};

int signedFrequency(int i, int n) {
  const int m = i - 1;
  return 2 * m < n ? m : m - n;
}

// Gaussian smoothing of the mask in reciprocal space.
void smoothMask(const ElectronDensity& m, FArray3D<float>& mask, float blur) {
  FArray3D<std::complex<double>> F;
  fourier::fft3(mask, F);
  const int n[3] = {F.u1(), F.u2(), F.u3()};
  std::vector<float> freq[3];
  for (int d = 0; d < 3; ++d) {
    freq[d].resize(n[d] > 0 ? n[d] : 0);
    const int cg = m.cellGrid[d];
    for (int i = 1; i <= n[d]; ++i) {
      if (cg == n[d])
        freq[d][i - 1] = (float)signedFrequency(i, cg);
      else
        freq[d][i - 1] = (float)((double)signedFrequency(i, n[d]) * (double)cg / (double)n[d]);
    }
  }
  size_t idx = 0;
  for (int z = 1; z <= n[2]; ++z)
    for (int y = 1; y <= n[1]; ++y)
      for (int x = 1; x <= n[0]; ++x, ++idx) {
        const float S2 = density_detail::reciprocalLength2(m, freq[0][x - 1], freq[1][y - 1],
                                                           freq[2][z - 1]);
        F[idx] *= (double)expf(-S2 * blur * blur);
      }
  fourier::ifft3(F, mask);
}

float blobLimit(const ElectronDensity& m, bool hasB) {
  return (float)(k4Pi2 / (double)(hasB ? m.gridBlurB : m.resolutionBlurB));
}

void setUpOutputs(const ElectronDensity& m, FArray3D<float>& rhoC, FArray3D<float>& mask) {
  const int nx = m.density.u1(), ny = m.density.u2(), nz = m.density.u3();
  rhoC.dimension(nx, ny, nz);
  mask.dimension(nx, ny, nz);
  rhoC = 0.0f;
  mask = 0.0f;
}

const char* kNoBMessage = "Input pose has no nonzero B factors ... setting to baseline";

}  // namespace

bool pose_has_nonzero_Bs(const Model& pose) {
  for (const Chain& c : pose.chains)
    for (const Residue& r : c.residues)
      for (const Atom& a : r.atoms)
        if (a.B > 0) return true;
  return false;
}

bool pose_has_nonzero_Bs(const std::vector<poseCoord>& pose) {
  for (const poseCoord& a : pose)
    if (a.B > 0) return true;
  return false;
}

float dampBFactor(float B, float L) {
  if (B < 0) return 0.0f;
  if (B < 1) return B * B * 0.25f;
  if ((double)B > (double)L - 10.0 && B <= L)
    return (float)((double)L - 0.1 * (double)(L - B) * (double)(L - B)) * 0.25f;
  if (B > L) return L * 0.25f;
  return B * 0.25f;
}

namespace density_detail {

float reciprocalLength2(const ElectronDensity& m, float h, float k, float l) {
  const float as = m.recipCellDim[0], bs = m.recipCellDim[1], cs = m.recipCellDim[2];
  const float ca = m.recipAngleCos[0], cb = m.recipAngleCos[1], cg = m.recipAngleCos[2];
  return h * h * as * as + k * k * bs * bs + l * l * cs * cs + 2 * h * k * as * bs * cg +
         2 * h * l * as * cs * cb + 2 * k * l * bs * cs * ca;
}

OffsetWindows::OffsetWindows(const std::vector<std::vector<float>>& M, double rho) : rho_(rho) {
  if (M.size() < 3 || !std::isfinite(rho)) return;
  for (int i = 0; i < 3; ++i) {
    if (M[i].size() < 3) return;
    double rowSum = 0.0;
    for (int j = 0; j < 3; ++j) {
      if (!std::isfinite(M[i][j])) return;
      col_[j][i] = M[i][j];
      rowSum += std::fabs((double)M[i][j]);
    }
    maxRowSum_ = std::max(maxRowSum_, rowSum);
  }
  for (int j = 0; j < 3; ++j) {
    norm2_[j] = col_[j][0] * col_[j][0] + col_[j][1] * col_[j][1] + col_[j][2] * col_[j][2];
    if (!(norm2_[j] > 1e-30)) return;
  }
  // Offsets this large could overflow the float products of the tests.
  if (maxRowSum_ * rho_ > 1e30) return;
  usable_ = true;
}

void OffsetWindows::setRadius2(float r2) {
  // The float tests compute each offset component with at most a few roundings of terms no
  // larger than maxRowSum * rho, and the squared length with a few more: a radius grown by
  // 1e-6 relative and 4e-6 maxRowSum * rho (over ten times those roundings) covers them.
  const double R = std::sqrt((double)r2);
  const double Rexp = R * (1.0 + 1e-6) + 4e-6 * maxRowSum_ * rho_ + 1e-30;
  rexp2_ = Rexp * Rexp;
}

void OffsetWindows::plane(double& lo, double& hi) const {
  const double w = std::sqrt(rexp2_ / norm2_[2]);
  lo = -w;
  hi = w;
}

void OffsetWindows::row(float t, double& lo, double& hi) const {
  // |s c1 + t c2|^2 <= R^2 for s in centre +- w.
  const double* c1 = col_[1];
  const double* c2 = col_[2];
  const double dot = c1[0] * c2[0] + c1[1] * c2[1] + c1[2] * c2[2];
  const double centre = -(double)t * dot / norm2_[1];
  const double min2 = (double)t * (double)t * (norm2_[2] - dot * dot / norm2_[1]);
  const double w = std::sqrt(std::max(0.0, rexp2_ - min2) / norm2_[1]);
  lo = centre - w;
  hi = centre + w;
}

void OffsetWindows::voxel(float s, float t, double& lo, double& hi) const {
  double v[3];
  for (int i = 0; i < 3; ++i) v[i] = (double)s * col_[1][i] + (double)t * col_[2][i];
  const double* c0 = col_[0];
  const double dot = c0[0] * v[0] + c0[1] * v[1] + c0[2] * v[2];
  const double centre = -dot / norm2_[0];
  const double min2 = v[0] * v[0] + v[1] * v[1] + v[2] * v[2] - dot * dot / norm2_[0];
  const double w = std::sqrt(std::max(0.0, rexp2_ - min2) / norm2_[0]);
  lo = centre - w;
  hi = centre + w;
}

void indexRange(float p, int cg, int n, double lo, double hi, int& ilo, int& ihi) {
  // (p - i) / cg in [lo, hi]  <=>  i in [p - hi cg, p - lo cg].
  const double a = std::floor((double)p - hi * (double)cg) - 1.0;
  const double b = std::ceil((double)p - lo * (double)cg) + 1.0;
  ilo = a < 1.0 ? 1 : (a > (double)n ? n + 1 : (int)a);
  ihi = b > (double)n ? n : (b < 1.0 ? 0 : (int)b);
}

}  // namespace density_detail

void ElectronDensity::calcRhoC(const std::vector<poseCoord>& pose, float blur,
                               FArray3D<float>& rhoC, FArray3D<float>& mask, float fixedMaskB,
                               float BUpperLimit, float forceMask) {
  setUpOutputs(*this, rhoC, mask);
  const float kmax = blobLimit(*this, pose_has_nonzero_Bs(pose));
  const Activation act{fixedMaskB > 0, forceMask > 0, blur != 0};

  std::vector<AtomParams> params(pose.size());
  std::vector<float> frac;
  for (size_t i = 0; i < pose.size(); ++i) {
    const OneGaussianScattering g = get_A(pose[i].elt, true);
    atomParams(g, pose[i].B, kmax, fixedMaskB, BUpperLimit, forceMask, act, params[i]);
    if (params[i].skip) continue;
    if (!gridPosition(*this, pose[i].xyz, frac, params[i].p)) params[i].skip = true;
  }

  Rasterizer raster(*this, rhoC, mask);
  for (const AtomParams& a : params)
    if (!a.skip) raster.add(a);

  if (act.blur) smoothMask(*this, mask, blur);
}

void ElectronDensity::calcRhoCx(const Model& pose, float blur, FArray3D<float>& rhoC,
                                FArray3D<float>& mask, float fixedMaskB, float BUpperLimit,
                                float forceMask) {
  setUpOutputs(*this, rhoC, mask);
  const bool hasB = pose_has_nonzero_Bs(pose);
  const float kmax = blobLimit(*this, hasB);
  if (!hasB) std::cout << kNoBMessage << std::endl;
  const Activation act{(double)fixedMaskB > 1e-7, (double)forceMask > 1e-7, (double)blur > 1e-7};

  std::vector<AtomParams> params;
  std::vector<float> frac;
  for (const Chain& c : pose.chains)
    for (const Residue& r : c.residues)
      for (const Atom& atom : r.atoms) {
        AtomParams a;
        const OneGaussianScattering g = get_A(name2eltx(atom.name), true);
        atomParams(g, atom.B, kmax, fixedMaskB, BUpperLimit, forceMask, act, a);
        if (!a.skip && !gridPosition(*this, atom.xyz, frac, a.p)) a.skip = true;
        params.push_back(a);
      }

  Rasterizer raster(*this, rhoC, mask);
  for (size_t i = 0; i < params.size(); ++i) {
    std::cout << "\rrho_calc " << i << " of " << std::flush;
    if (!params[i].skip) raster.add(params[i]);
  }
  std::cout << std::endl;

  if (act.blur) smoothMask(*this, mask, blur);
}

void ElectronDensity::calcRhoCy(const Model& pose, float blur, FArray3D<float>& rhoC,
                                FArray3D<float>& mask, float fixedMaskB, float BUpperLimit,
                                float forceMask) {
  setUpOutputs(*this, rhoC, mask);
  const bool hasB = pose_has_nonzero_Bs(pose);
  const float kmax = blobLimit(*this, hasB);
  if (!hasB) std::cout << kNoBMessage << std::endl;
  const Activation act{fixedMaskB > 0, forceMask > 0, blur != 0};

  Rasterizer raster(*this, rhoC, mask);
  std::vector<float> frac;
  for (const Chain& c : pose.chains)
    for (const Residue& r : c.residues)
      for (const Atom& atom : r.atoms) {
        AtomParams a;
        if (!gridPosition(*this, atom.xyz, frac, a.p)) continue;
        bool inside = true;
        for (int d = 0; d < 3; ++d)
          if (a.p[d] < 1 || a.p[d] > cellGrid[d]) inside = false;
        if (!inside) continue;  // no element lookup for atoms outside the box
        const OneGaussianScattering g = get_A(name2eltx(atom.name), true);
        atomParams(g, atom.B, kmax, fixedMaskB, BUpperLimit, forceMask, act, a);
        raster.add(a);  // tiny peaks are not skipped here
      }
  std::cout << std::endl;

  if (act.blur) smoothMask(*this, mask, blur);
}

}  // namespace vornask

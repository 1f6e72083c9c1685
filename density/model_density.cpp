// Model density simulation: Gaussian atom blobs and an atom mask on the grid of a density map.
#include "model_density.hpp"

#include <algorithm>
#include <cmath>
#include <complex>
#include <iostream>
#include <string>

#include "../chemistry/scattering.hpp"
#include "../geometry/vector_algebra.hpp"
#include "../transforms/fourier.hpp"
#include "detail/map_helpers.hpp"
#include "detail/voxel_scan.hpp"
#include "../core/cancellation.hpp"
#include "../core/messages.hpp"
#include "../core/threads.hpp"

namespace vornask {

namespace {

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
  float k = (float)(detail::kPiSquared / (double)(dampBFactor(B, BUpperLimit) + g.width));
  if (kmax < k) k = kmax;
  const float C = (float)std::pow((double)k, 1.5) * g.weight;
  a.k = k;
  a.C = C;
  a.skip = (double)C < 1e-6;
  a.rDens2 = cutoff2(C, k);
  a.rMask2 = a.rDens2;
  if (act.fixedMaskB) {
    const float k2 =
        (float)(detail::kPiSquared / (double)(dampBFactor(fixedMaskB, BUpperLimit) + g.width));
    const float C2 = (float)std::pow((double)k2, 1.5) * g.weight;
    a.rMask2 = cutoff2(C2, k2);
  }
  if (act.forceMask) a.rMask2 = forceMask * forceMask;
}

// Adds one atom to rhoC and mask: voxels within the mask radius get mask 1, and density
// where also within the density cut-off. Only the z planes, y rows and x voxels that can lie
// within the mask radius are visited (see VoxelWindowScan); the plane, row and voxel tests are
// those of a scan over the whole grid, so the grids equal a full scan's bit for bit. Only the
// planes of `planes` are touched.
void rasterizeAtom(const ElectronDensity& m, const AtomParams& a, detail::VoxelWindowScan& scan,
                   detail::PlaneClass planes, float* rho, float* mask) {
  const float* p = a.p;
  for (int d = 0; d < 3; ++d)
    if (p[d] < 1 || p[d] > m.cellGrid[d]) return;  // no wrapping into the cell
  const float R2 = a.rMask2;
  if (std::isnan(R2)) return;  // no test can pass
  if (std::isnan(p[0]) || std::isnan(p[1]) || std::isnan(p[2])) return;  // every distance is NaN
  if (R2 < 0.0f) return;  // squared lengths are never negative
  scan.scan<detail::NoWrap>(
      p, R2,
      [&](std::size_t i, float d2) {
        if (d2 <= R2) {
          mask[i] = 1.0f;
          if (d2 <= a.rDens2) rho[i] += a.C * expf(-a.k * d2);
        }
      },
      planes);
}

// Clears rhoC and mask (dimensioned like the map's density) and rasterises every atom of
// `params` that is not skipped, in order. The threads split the z planes between them, each
// clearing its own planes and visiting all atoms, so every voxel gets its atoms' additions in
// atom order. progress(i) runs on the calling thread before atom i (skipped ones too).
template <class Progress>
void rasterize(const ElectronDensity& m, const std::vector<AtomParams>& params,
               FArray3D<float>& rhoC, FArray3D<float>& mask, Progress&& progress) {
  float* rho = rhoC.data();
  float* msk = mask.data();
  const std::size_t plane = (std::size_t)rhoC.u1() * (std::size_t)rhoC.u2();
  detail::forEachPlaneClass(
      m.fracToCart, m.cellGrid, rhoC.u1(), rhoC.u2(), rhoC.u3(),
      [&](detail::VoxelWindowScan& scan, detail::PlaneClass planes, bool callingThread) {
        planes.eachPlane(rhoC.u3(), plane, [&](std::size_t begin, std::size_t end) {
          checkCancelled();  // first touches of a big grid's pages take a while
          std::fill(rho + begin, rho + end, 0.0f);
          std::fill(msk + begin, msk + end, 0.0f);
        });
        for (std::size_t i = 0; i < params.size(); ++i) {
          if ((i & 63) == 0) checkCancelled();  // an atom of a fine grid covers thousands of voxels
          if (callingThread) progress(i);
          if (!params[i].skip) rasterizeAtom(m, params[i], scan, planes, rho, msk);
        }
      });
}

void noProgress(std::size_t) {}

int signedFrequency(int i, int n) {
  const int m = i - 1;
  return 2 * m < n ? m : m - n;
}

// Gaussian smoothing of the mask in reciprocal space: every coefficient times
// exp(-S^2 blur^2). The reciprocal grid is indexed over the mask's own index ranges. When the
// map has cellGrid[d] points along axis d (as after loading) a point's frequency is the signed
// index over cellGrid[d]; for any other shape the frequency of an n-point axis is scaled by
// cellGrid[d] / n, which is the same Gaussian blur on a grid of the map's voxel spacing.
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
  const std::size_t plane = (std::size_t)n[0] * (std::size_t)(n[1] > 0 ? n[1] : 0);
  std::complex<double>* f = F.data();
  detail::parallelFor((std::size_t)(n[2] > 0 ? n[2] : 0), [&](std::size_t z0, std::size_t z1) {
    for (std::size_t z = z0; z < z1; ++z) {
      checkCancelled();
      std::size_t idx = z * plane;
      for (int y = 1; y <= n[1]; ++y)
        for (int x = 1; x <= n[0]; ++x, ++idx) {
          const float S2 = detail::reciprocalLength2(m, freq[0][x - 1], freq[1][y - 1], freq[2][z]);
          f[idx] *= (double)expf(-S2 * blur * blur);
        }
    }
  });
  fourier::ifft3(F, mask);
}

float blobLimit(const ElectronDensity& m, bool hasB) {
  return (float)(detail::kFourPiSquared / (double)(hasB ? m.gridBlurB : m.resolutionBlurB));
}

// Dimensions rhoC and mask like the map's density; rasterize() clears them.
void setUpOutputs(const ElectronDensity& m, FArray3D<float>& rhoC, FArray3D<float>& mask) {
  const int nx = m.density.u1(), ny = m.density.u2(), nz = m.density.u3();
  rhoC.dimension(nx, ny, nz);
  mask.dimension(nx, ny, nz);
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


void ElectronDensity::calcRhoC(const std::vector<poseCoord>& pose, float blur,
                               FArray3D<float>& rhoC, FArray3D<float>& mask, float fixedMaskB,
                               float BUpperLimit, float forceMask) const {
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

  rasterize(*this, params, rhoC, mask, noProgress);

  if (act.blur) smoothMask(*this, mask, blur);
}

std::size_t forEachAtomMaskVoxel(const ElectronDensity& m, const std::vector<poseCoord>& pose,
                                 float fixedMaskB, float BUpperLimit, float forceMask,
                                 const std::function<void(std::size_t, std::size_t)>& visit) {
  const float kmax = blobLimit(m, pose_has_nonzero_Bs(pose));
  const Activation act{fixedMaskB > 0, forceMask > 0, false};
  detail::VoxelWindowScan scan(m.fracToCart, m.cellGrid, m.density.u1(), m.density.u2(), m.density.u3());
  std::vector<float> frac;
  std::size_t outside = 0;
  for (std::size_t i = 0; i < pose.size(); ++i) {
    if ((i & 1023) == 0) checkCancelled();
    AtomParams a;
    if (!gridPosition(m, pose[i].xyz, frac, a.p)) continue;  // calcRhoC skips it too
    bool inBox = true;
    for (int d = 0; d < 3; ++d)
      if (!(a.p[d] >= 1 && a.p[d] <= m.cellGrid[d])) inBox = false;
    if (!inBox) {
      ++outside;
      continue;
    }
    atomParams(get_A(pose[i].elt, true), pose[i].B, kmax, fixedMaskB, BUpperLimit, forceMask, act, a);
    const float R2 = a.rMask2;
    if (a.skip || std::isnan(R2) || R2 < 0.0f) continue;  // the tests of Rasterizer::add
    scan.scan<detail::NoWrap>(a.p, R2, [&](std::size_t v, float d2) {
      if (d2 <= R2) visit(i, v);
    });
  }
  return outside;
}

void ElectronDensity::calcRhoCx(const Model& pose, float blur, FArray3D<float>& rhoC,
                                FArray3D<float>& mask, float fixedMaskB, float BUpperLimit,
                                float forceMask) const {
  setUpOutputs(*this, rhoC, mask);
  const bool hasB = pose_has_nonzero_Bs(pose);
  const float kmax = blobLimit(*this, hasB);
  if (!hasB) detail::Message(MessageLevel::info) << kNoBMessage << '\n';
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

  rasterize(*this, params, rhoC, mask, [](std::size_t i) {
    detail::Message(MessageLevel::progress) << "\rrho_calc " << i << " of ";
  });
  detail::emitMessage(MessageLevel::progress, "\n");

  if (act.blur) smoothMask(*this, mask, blur);
}

void ElectronDensity::calcRhoCy(const Model& pose, float blur, FArray3D<float>& rhoC,
                                FArray3D<float>& mask, float fixedMaskB, float BUpperLimit,
                                float forceMask) const {
  setUpOutputs(*this, rhoC, mask);
  const bool hasB = pose_has_nonzero_Bs(pose);
  const float kmax = blobLimit(*this, hasB);
  if (!hasB) detail::Message(MessageLevel::info) << kNoBMessage << '\n';
  const Activation act{fixedMaskB > 0, forceMask > 0, blur != 0};

  // Parameters of the atoms in the box first (element look-ups, and their messages, in atom
  // order), then the rasterisation, which prints nothing.
  std::vector<AtomParams> params;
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
        a.skip = false;  // tiny peaks are not skipped here
        params.push_back(a);
      }
  rasterize(*this, params, rhoC, mask, noProgress);
  detail::emitMessage(MessageLevel::info, "\n");

  if (act.blur) smoothMask(*this, mask, blur);
}

}  // namespace vornask

// Translational cross-correlation by Fourier transforms.
#include "translation_scan.hpp"

#include <algorithm>
#include <cmath>

#include "../transforms/fourier.hpp"

namespace vornask {

namespace {

// Mean and |x - mean| of a float grid, from one pass of double sums in storage order.
void centred(const FArray3D<float>& g, double& mean, double& norm) {
  const std::size_t n = g.size();
  double s = 0, ss = 0;
  for (std::size_t i = 0; i < n; ++i) {
    s += g[i];
    ss += (double)g[i] * (double)g[i];
  }
  mean = n ? s / (double)n : 0.0;
  norm = std::sqrt(std::max(0.0, ss - s * mean));
}

}  // namespace

TranslationScan::TranslationScan(const FArray3D<float>& map) {
  n_[0] = map.u1();
  n_[1] = map.u2();
  n_[2] = map.u3();
  double mean = 0;
  centred(map, mean, norm_);
  spectrum_.dimension(n_[0], n_[1], n_[2]);
  for (std::size_t i = 0; i < map.size(); ++i) spectrum_[i] = std::complex<double>((double)map[i] - mean, 0.0);
  fourier::fft3(spectrum_, spectrum_);
  for (std::size_t i = 0; i < spectrum_.size(); ++i) spectrum_[i] = std::conj(spectrum_[i]);
}

void TranslationScan::correlate(const FArray3D<float>& a, const FArray3D<float>* b, FArray3D<double>& ccA,
                                FArray3D<double>* ccB, fourier::Transform3& transform) const {
  const auto sameShape = [&](const FArray3D<float>& g) {
    return g.u1() == n_[0] && g.u2() == n_[1] && g.u3() == n_[2];
  };
  if (!sameShape(a) || (b && !sameShape(*b)) || spectrum_.size() == 0 || transform.size() != a.size() ||
      !transform.valid()) {
    ccA.clear();
    if (ccB) ccB->clear();
    return;
  }
  double meanA = 0, normA = 0, meanB = 0, normB = 0;
  centred(a, meanA, normA);
  if (b) centred(*b, meanB, normB);
  const std::size_t N = a.size();
  std::complex<double>* work = transform.data();
  for (std::size_t i = 0; i < N; ++i) work[i] = std::complex<double>(a[i], b ? (*b)[i] : 0.0f);
  transform.forward();
  // Z = A + i B with A, B the spectra of the real a and b. cc_a + i cc_b at the shift t is the
  // inverse transform of M(k) conj(A(k)) + i M(k) conj(B(k)) = M(k) Z(-k) (a and b are real, so
  // conj(A(k)) = A(-k)). Read at -t, that is the inverse transform of conj(M(k)) Z(k) (m real):
  // one product per coefficient, and the outputs are read back with their indices negated.
  // Written out (std::complex's product checks for infinities and NaNs on every call).
  const double* m = reinterpret_cast<const double*>(spectrum_.data());
  double* z = reinterpret_cast<double*>(work);
  for (std::size_t i = 0; i < 2 * N; i += 2) {
    const double re = z[i] * m[i] - z[i + 1] * m[i + 1], im = z[i] * m[i + 1] + z[i + 1] * m[i];
    z[i] = re;
    z[i + 1] = im;
  }
  transform.inverse();
  const int nx = n_[0], ny = n_[1], nz = n_[2];
  // The inverse transform is unnormalised: 1 / N joins the norms.
  const double sa = normA > 0 && norm_ > 0 ? 1.0 / (normA * norm_ * (double)N) : 0.0;
  const double sb = normB > 0 && norm_ > 0 ? 1.0 / (normB * norm_ * (double)N) : 0.0;
  ccA.dimension(nx, ny, nz);
  if (ccB) ccB->dimension(nx, ny, nz);
  double* outA = ccA.data();
  double* outB = ccB ? ccB->data() : nullptr;
  for (int z = 0; z < nz; ++z) {
    const std::size_t mz = (std::size_t)((nz - z) % nz);
    for (int y = 0; y < ny; ++y) {
      const std::size_t my = (std::size_t)((ny - y) % ny);
      const std::size_t row = (std::size_t)nx * (y + (std::size_t)ny * z);
      const std::complex<double>* from = work + (std::size_t)nx * (my + (std::size_t)ny * mz);
      outA[row] = from[0].real() * sa;
      for (int x = 1; x < nx; ++x) outA[row + x] = from[nx - x].real() * sa;
      if (outB) {
        outB[row] = from[0].imag() * sb;
        for (int x = 1; x < nx; ++x) outB[row + x] = from[nx - x].imag() * sb;
      }
    }
  }
}

GridPeak gridPeak(const FArray3D<double>& grid) {
  GridPeak p;
  if (grid.size() == 0) return p;
  std::size_t best = 0;
  for (std::size_t i = 1; i < grid.size(); ++i)
    if (grid[i] > grid[best]) best = i;
  p.value = grid[best];
  const std::size_t nx = grid.u1(), ny = grid.u2();
  p.index[0] = (int)(best % nx);
  p.index[1] = (int)((best / nx) % ny);
  p.index[2] = (int)(best / (nx * ny));
  return p;
}

}  // namespace vornask

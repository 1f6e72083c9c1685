// Translational cross-correlation by Fourier transforms.
#include "translation_scan.hpp"

#include <cmath>

#include "../transforms/fourier.hpp"

namespace vornask {

namespace {

// Mean and |x - mean| of a float grid, summed in double in storage order.
void centred(const FArray3D<float>& g, double& mean, double& norm) {
  const std::size_t n = g.size();
  double s = 0;
  for (std::size_t i = 0; i < n; ++i) s += g[i];
  mean = n ? s / (double)n : 0.0;
  double ss = 0;
  for (std::size_t i = 0; i < n; ++i) ss += ((double)g[i] - mean) * ((double)g[i] - mean);
  norm = std::sqrt(ss);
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
}

void TranslationScan::correlate(const FArray3D<float>& a, const FArray3D<float>* b, FArray3D<double>& ccA,
                                FArray3D<double>* ccB, FArray3D<std::complex<double>>& work) const {
  const auto sameShape = [&](const FArray3D<float>& g) {
    return g.u1() == n_[0] && g.u2() == n_[1] && g.u3() == n_[2];
  };
  if (!sameShape(a) || (b && !sameShape(*b)) || spectrum_.size() == 0) {
    ccA.clear();
    if (ccB) ccB->clear();
    return;
  }
  double meanA = 0, normA = 0, meanB = 0, normB = 0;
  centred(a, meanA, normA);
  if (b) centred(*b, meanB, normB);
  const std::size_t N = a.size();
  work.dimension(n_[0], n_[1], n_[2]);
  for (std::size_t i = 0; i < N; ++i) work[i] = std::complex<double>(a[i], b ? (*b)[i] : 0.0f);
  fourier::fft3(work, work);
  // Z = A + i B with A, B the spectra of the real a and b: A(k) = (Z(k) + conj Z(-k)) / 2 and
  // B(k) = (Z(k) - conj Z(-k)) / 2i. The product with the map's spectrum, M conj(A) + i M conj(B),
  // transforms back to cc_a + i cc_b. Pairs k, -k are rewritten together.
  const int nx = n_[0], ny = n_[1], nz = n_[2];
  const std::complex<double> I(0.0, 1.0);
  for (int z = 0; z < nz; ++z) {
    const int mz = (nz - z) % nz;
    for (int y = 0; y < ny; ++y) {
      const int my = (ny - y) % ny;
      for (int x = 0; x < nx; ++x) {
        const int mx = (nx - x) % nx;
        const std::size_t k = (std::size_t)x + (std::size_t)nx * (y + (std::size_t)ny * z);
        const std::size_t mk = (std::size_t)mx + (std::size_t)nx * (my + (std::size_t)ny * mz);
        if (mk < k) continue;
        const std::complex<double> Zk = work[k], Zm = work[mk];
        const std::complex<double> Ak = 0.5 * (Zk + std::conj(Zm)), Bk = -0.5 * I * (Zk - std::conj(Zm));
        const std::complex<double> Am = std::conj(Ak), Bm = std::conj(Bk);
        work[k] = spectrum_[k] * std::conj(Ak) + I * spectrum_[k] * std::conj(Bk);
        work[mk] = spectrum_[mk] * std::conj(Am) + I * spectrum_[mk] * std::conj(Bm);
      }
    }
  }
  fourier::ifft3(work, work);
  ccA.dimension(nx, ny, nz);
  const double sa = normA > 0 && norm_ > 0 ? 1.0 / (normA * norm_) : 0.0;
  for (std::size_t i = 0; i < N; ++i) ccA[i] = work[i].real() * sa;
  if (ccB) {
    ccB->dimension(nx, ny, nz);
    const double sb = normB > 0 && norm_ > 0 ? 1.0 / (normB * norm_) : 0.0;
    for (std::size_t i = 0; i < N; ++i) (*ccB)[i] = work[i].imag() * sb;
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

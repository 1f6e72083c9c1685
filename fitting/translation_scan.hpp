// Translational cross-correlation of model densities with a map, for every grid shift at once,
// by Fourier transforms.
#pragma once

#include <complex>

#include "../arrays/farray.hpp"
#include "../transforms/fourier.hpp"

namespace vornask {

// The map side of the scan: its values less their mean, transformed once. For a model density
// a on the same grid, the correlation at the shift t (whole voxels along x, y, z, periodic) is
//   cc(t) = sum_y (a(y) - mean a) (m(y + t) - mean m) / (|a - mean a| |m - mean m|),
// the Pearson correlation over the whole grid of the map with the density moved by +t.
class TranslationScan {
 public:
  explicit TranslationScan(const FArray3D<float>& map);
  // cc of `a` into ccA and, when b is given, of b into ccB, both re-dimensioned to the map's
  // extents. Two real densities share one forward and one inverse complex transform (a + i b).
  // A density that is constant gives 0 everywhere; grids of other extents (or a `work` transform
  // of other extents) give empty outputs. `work` is a transform of the map's extents, kept by
  // the caller (one per thread) so that it is planned once for many calls.
  void correlate(const FArray3D<float>& a, const FArray3D<float>* b, FArray3D<double>& ccA,
                 FArray3D<double>* ccB, fourier::Transform3& work) const;
  const int* extents() const { return n_; }

 private:
  FArray3D<std::complex<double>> spectrum_;  // conjugated
  double norm_ = 0;  // |m - mean m|
  int n_[3] = {0, 0, 0};
};

// The largest value of a grid and its 0-based position (the first in storage order on ties).
struct GridPeak {
  double value = 0;
  int index[3] = {0, 0, 0};
};
GridPeak gridPeak(const FArray3D<double>& grid);

}  // namespace vornask

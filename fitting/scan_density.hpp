// Model densities for the global search's translational scan: the model density's Gaussian
// blobs, drawn over each atom's own neighbourhood of a periodic grid.
#pragma once

#include <vector>

#include "../arrays/farray.hpp"
#include "../density/electron_density.hpp"
#include "rigid_transform.hpp"

namespace vornask {

// The blobs calcRhoC draws for atoms with B factors 0 on `map` (each atom C exp(-k d^2), k from
// its scattering width capped by the map's resolution, resolutionBlurB, C = weight k^1.5, cut
// where the blob falls to 1e-4), drawn on the map's grid. Unlike calcRhoC, an atom's blob is
// visited only over the box of grid points it reaches (a separable product of three rows of
// exponentials on an orthogonal cell) and, when the grid covers its cell, wraps round the cell
// as the periodic correlation of the scan does; otherwise points outside the box get nothing.
// The grid a scan draws on: its extents, its points per cell edge and the grid position of its
// first point (as ElectronDensity's density, cellGrid and gridOrigin), in the map's cell.
struct ScanGrid {
  int extent[3] = {0, 0, 0};
  int cellGrid[3] = {0, 0, 0};
  double origin[3] = {0, 0, 0};
};

class ScanDensity {
 public:
  // `map` gives the cell and the resolution, `grid` the points; weights and widths: each atom's
  // get_A values (the atoms' order of every later draw).
  ScanDensity(const ElectronDensity& map, const ScanGrid& grid, const std::vector<double>& weights,
              const std::vector<double>& widths);
  // rho (re-dimensioned to the map's extents) = the sum of the atoms' blobs at xyz (A), added in
  // atom order in float. xyz must hold one position per atom given to the constructor.
  void draw(const std::vector<Vec3d>& xyz, FArray3D<float>& rho) const;

 private:
  struct Blob {
    float k = 0, C = 0, r2 = 0;  // exponent, peak, squared cut-off radius (A^2)
  };
  std::vector<Blob> blobs_;
  int n_[3] = {0, 0, 0};           // extents
  int cellGrid_[3] = {0, 0, 0};
  double origin_[3] = {0, 0, 0};   // gridOrigin
  double toFrac_[3][3] = {};       // Cartesian -> fractional
  double toCart_[3][3] = {};       // fractional -> Cartesian
  double reach_[3] = {0, 0, 0};    // grid points per A of cut-off radius along each axis
  bool periodic_ = false;
  bool orthogonal_ = false;
};

}  // namespace vornask

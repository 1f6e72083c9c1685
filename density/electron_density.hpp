// The density map object: a grid on a crystallographic unit cell, its cell matrices and symmetry.
#pragma once

#include <complex>
#include <iosfwd>
#include <string>
#include <vector>

#include "../arrays/farray.hpp"
#include "../structure/model.hpp"

namespace vornask {

// One symmetry operator in fractional coordinates: f -> rotation * f + translation.
struct RT {
  std::vector<std::vector<float>> rotation;  // 3x3, rows
  std::vector<float> translation;            // 3 elements
};

// A density map on a crystallographic grid: the values (density), where they sit in the unit
// cell (cellGrid, gridOrigin), the cell (cellDim, cellAngles) with its matrices, the symmetry,
// and values derived from the map's resolution that the model density and matching use.
//
// A map comes from readMRCandResize (a file) or from setupFromCell (a cell, a grid and an
// origin given by the caller); both leave every derived value computed. A map whose fields are
// set by hand needs computeCrystParams() after the cell changes, or the matrices stay those of
// the previous cell (zero for a new object: every atom then lands on the first grid point and
// every voxel counts as within reach of it).
//
// Every field starts from a defined value: numbers 0, the 3x3 matrices zero, minMult
// (2, 2, 2), the grids and symmetry list empty; the constructor then calls init().
class ElectronDensity {
 public:
  // Configuration, set by the owner before a map is loaded or set up; init() copies the first
  // four into their working fields. The defaults suit a map whose resolution decides everything.
  //
  // Nominal resolution in A (typically 2 to 6), the starting effectiveResolution. The loader
  // replaces effectiveResolution with the value it derives from its own `reso` argument (so
  // does setupFromCell), so this matters only for maps filled by hand. Default 0.
  float optResolution = 0.0f;
  // Smallest atom mask radius in A (the logistic shell radius of matchpose). The loader and
  // setupFromCell raise it to 3 sqrt(resolutionBlurB / (2 pi^2)) when that is larger, about
  // 1.35 x the effective resolution; 0 or a negative value lets the resolution decide.
  // Default 0.
  float optAtomMask = 0.0f;
  // Smallest CA mask radius in A (with maskMargin, the update radius of matchpose). Raised to
  // max(reso, 1.6 reso + 2.4) x 3 sqrt(2) / pi (about 9.7 A for reso 3, 3.2 A for reso 0)
  // when that is larger; 0 or a negative value lets the resolution decide. Default 0.
  float optCAMask = 0.0f;
  // Voxel spacing in A forced after loading: the cell edges become cellGrid x this value, the
  // file's cell being ignored. Only values above 1e-7 act; 0 (the default) or a negative value
  // keeps the file's cell.
  float optForceApix = 0.0f;
  // When true, expanding a loaded map to its unit cell writes "rho_before_expand.mrc" and
  // "rho_after_expand.mrc" into the current directory. Default false.
  bool optDebug = false;

  bool isLoaded = false;
  bool debug = false;  // working copy of optDebug, taken by expandToUnitCell

  FArray3D<float> density;  // map values (x, y, z), 1-based, x fastest
  FArray3D<double> realCache;
  FArray3D<std::complex<double>> complexCache;

  std::vector<RT> symmOps;
  std::vector<int> minMult{2, 2, 2};  // grid sizes must be multiples of these

  float gridBlurB = 0.0f;        // 16 * (largest voxel edge)^2
  float resolutionBlurB = 0.0f;  // 16 * (half the effective resolution)^2

  std::vector<int> cellGrid{0, 0, 0};        // grid intervals over one unit cell
  std::vector<float> gridOrigin{0, 0, 0};    // grid position of density(1, 1, 1)
  bool useAltOrigin = false;                 // origin came from the header's ORIGIN field
  std::vector<float> cellDim{1, 1, 1};       // a, b, c in A
  std::vector<float> cellAngles{90, 90, 90};  // alpha, beta, gamma in degrees
  std::vector<float> recipCellDim{0, 0, 0};  // a*, b*, c*
  std::vector<float> recipAngleCos{0, 0, 0};  // |cos| of alpha*, beta*, gamma*
  float cellVolume = 0.0f;
  float invCellVolume = 0.0f;

  float effectiveResolution = 0.0f;
  float atomMask = 0.0f;
  float caMask = 0.0f;
  float forceApix = 0.0f;  // active when > 1e-7
  float maskMargin = 2.0f;

  FArray4D<double> spacingCache;
  std::vector<int> spacingCacheDims{0, 0, 0};

  std::vector<std::vector<float>> fracToCart{{0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
  std::vector<std::vector<float>> cartToFrac{{0, 0, 0}, {0, 0, 0}, {0, 0, 0}};

  // --- object, cell parameters, symmetry records (electron_density.cpp) ---
  ElectronDensity();
  ~ElectronDensity();

  // Resets the map description (not the values, caches, symmetry or matrices).
  void init();
  // Cell matrices, volume and reciprocal cell from cellDim and cellAngles.
  void computeCrystParams();
  // cellDim = cellGrid * spacing, then the cell matrices; empties spacingCache.
  // Needs one spacing per axis: a shorter list changes nothing.
  void set_voxel_spacing(std::vector<float> spacing);
  // symmOps and minMult from symmetry-record texts such as "X,1/2+Y,-Z". A denominator whose
  // multiple would pass 10000 (infinite, huge or tiny) is rejected like a malformed record.
  void initializeSymmOps(const std::vector<std::string>& records);
  // Empties the derived caches after the map changed.
  void density_change_trigger();
  // Does nothing: no gradient cache is kept.
  void computeGradients();

  // --- a map from scratch (electron_density.cpp) ---
  // Sets the object up as a map of one whole unit cell, all values 0, ready for the model
  // density, the agreement functions and writeMRC:
  //   cellLengths   a, b, c in A (each > 0);
  //   cellAngles    alpha, beta, gamma in degrees (90, 90, 90 for an orthogonal box);
  //   grid          points along a, b, c over the cell (each >= 1): cellGrid, and the extents
  //                 of density; the voxel edges are cellLengths / grid;
  //   origin        grid position of density(1, 1, 1), in grid units along each axis: index i
  //                 along axis d lies at fractional coordinate (i - 1 + origin[d]) / grid[d].
  //                 writeMRC stores whole numbers only (rounded down), so a map meant for a
  //                 file takes an integer origin;
  //   reso          nominal resolution in A as for readMRCandResize: 0 (or any value below
  //                 1e-7) takes 3 voxel edges as the effective resolution.
  // Starts with init(), so the configuration fields apply as for a load. Computes the cell
  // matrices, sets the symmetry to P1 (no operators, minMult 2, 2, 2), derives gridBlurB,
  // resolutionBlurB, effectiveResolution and the mask radii exactly as a load of the same map
  // would (silently), empties the caches and sets isLoaded. Returns false, with a message and
  // isLoaded false, when a list does not hold three values, a grid size is below 1 or the grid
  // has more than maxUnitCellGridPoints() points, the cell is invalid, or memory is short.
  bool setupFromCell(const std::vector<float>& cellLengths, const std::vector<float>& cellAngles,
                     const std::vector<int>& grid, const std::vector<float>& origin,
                     float reso = 0.0f);

  // --- MRC writer (mrc_writer.cpp) ---
  // Writes the map as a little-endian MRC/CCP4 file (mode 2, x fastest). The start indices are
  // gridOrigin rounded down, or with useAltOrigin the origin goes into the header's Cartesian
  // ORIGIN field. The header carries the minimum, maximum, mean and RMS deviation of the values
  // and the MRC2014 version word. The file replaces `filename` only once it is written whole.
  // Returns false, after "Error opening MRC map for writing." when the file cannot be opened, or
  // after "Error writing MRC map." and a line naming the file and the reason when a write, the
  // close or the replacement fails. A previous file of that name is left as it was by every
  // failure.
  bool writeMRC(std::string filename) const;

  // --- MRC reader (mrc_reader.cpp) ---
  // Loads a mode-2 MRC/CCP4 map file of either byte order; progress and errors go to standard
  // output, true when a map was loaded.
  //   reso         nominal resolution of the map in A (typically 2 to 6). The effective
  //                resolution becomes the larger of reso and 2 voxel edges; 0 or any value
  //                below 1e-7 means automatic: 3 voxel edges. It also sets the smallest mask
  //                radii (see optAtomMask, optCAMask).
  //   gridSpacing  voxel spacing in A to resample the whole-cell map to after loading
  //                (Fourier resampling to the nearest grid whose sizes are multiples of minMult
  //                with no prime factor above 19; typically 0.5 to 2). 0 or any value below
  //                1e-7 keeps the file's grid.
  // A load expands the map to one whole unit cell (symmetry fill), then applies optForceApix,
  // then gridSpacing, then derives gridBlurB, resolutionBlurB, effectiveResolution and the
  // mask radii from the final grid.
  bool readMRCandResize(std::string filename, float reso, float gridSpacing);
  // The same from an open binary stream; `filename` is used in messages only. The stream must
  // be seekable (the file size is taken from its end).
  bool readMRCandResize(std::istream& in, std::string filename, float reso, float gridSpacing);

  // --- unit-cell expansion (expansion.cpp) ---
  // Crops or extends density to exactly cellGrid points from the same gridOrigin; points
  // outside the old map are filled through symmOps (0 where no operator reaches).
  void expandToUnitCell();

  // --- resampling (resampling.cpp) ---
  // Resamples a whole-cell map to the grid nearest to `spacing` A per voxel (sizes multiples
  // of minMult, no prime factor above 19); cellDim stays, cellGrid and gridOrigin follow.
  void resize(float spacing);

  // --- model density (model_density.cpp) ---
  // Model density of atoms on this map's grid: rhoC (each atom a Gaussian C exp(-k d^2) with
  // k from its element and damped B factor) and mask (1 within each atom's mask radius, else
  // 0, optionally smoothed). Both are re-dimensioned to the extents of density and filled from
  // scratch; the map object is not changed. Atoms outside the grid box (no wrapping) add
  // nothing. Arguments:
  //   pose         the atoms: xyz in A, B in A^2, element key elt (calcRhoC) or the atom
  //                name (calcRhoCx, calcRhoCy; " CA " counts as "CA"). No blob is sharper
  //                than the grid allows (gridBlurB) or, when no atom has B > 0, than the map's
  //                resolution (resolutionBlurB; calcRhoCx and calcRhoCy then say so).
  //   blur         length in A of a Gaussian smoothing of the finished mask (each Fourier
  //                coefficient times exp(-S^2 blur^2), S the reciprocal length); 0 leaves the
  //                mask exactly 0/1. Active when != 0 in calcRhoC and calcRhoCy (the sign does
  //                not matter), when > 1e-7 in calcRhoCx. Typically 0 or 1 to 3.
  //   fixedMaskB   B in A^2 from which every atom's mask radius is computed instead of its own
  //                B (the density cut-off still follows the atom's B); active when > 0
  //                (calcRhoCx: > 1e-7), 0 or a negative value: the mask radius is the radius
  //                at which the atom's blob falls to 1e-4.
  //   BUpperLimit  soft upper limit of B in A^2 (typically 600): B/4 is used up to
  //                BUpperLimit - 10, then a parabola joining BUpperLimit/4 at the limit, and
  //                BUpperLimit/4 above it (B below 1 gives B^2/4, below 0 gives 0). A limit
  //                of 0 takes every B >= 1 as 0, the sharpest blob the map allows.
  //   forceMask    mask radius in A for every atom, whatever its B (density is still added
  //                only within both this radius and the blob's cut-off); active when > 0
  //                (calcRhoCx: > 1e-7), 0 or a negative value: off.
  // The variants differ only as stated: calcRhoCx prints per-atom progress, and calcRhoCy
  // skips no tiny-peak atom and looks up no element of an atom outside the box.
  // All three use threads() threads (core/threads.hpp); the grids and the messages (all
  // printed from the calling thread) are the same for every thread count.
  void calcRhoC(const std::vector<poseCoord>& pose, float blur, FArray3D<float>& rhoC,
                FArray3D<float>& mask, float fixedMaskB, float BUpperLimit,
                float forceMask) const;
  void calcRhoCx(const Model& pose, float blur, FArray3D<float>& rhoC, FArray3D<float>& mask,
                 float fixedMaskB, float BUpperLimit, float forceMask) const;
  void calcRhoCy(const Model& pose, float blur, FArray3D<float>& rhoC, FArray3D<float>& mask,
                 float fixedMaskB, float BUpperLimit, float forceMask) const;

  // --- map-model agreement (agreement.cpp) ---
  // getRSCC, getRSCCX and matchpose use threads() threads, with the same result for every
  // thread count: each float sum keeps its single order.
  // Real-space correlation between density and rhoC over the map's voxels, each weighted by
  // mask (every weight 1 when mask is not dimensioned): a correlation coefficient, 0 when the
  // weighted variance of either grid is exactly 0. NaN when rhoC or a dimensioned mask has fewer elements
  // than the map, or when the weights sum to 0.
  float getRSCC(const FArray3D<float>& rhoC, const FArray3D<float>& mask) const;
  // The same with the weight squared in the second moments, which suits a smoothed mask; for
  // a mask of only 0 and 1 it equals getRSCC up to rounding.
  float getRSCCX(const FArray3D<float>& rhoC, const FArray3D<float>& mask) const;
  // Correlation of the map with a model density made from all poses together (xyz in A; the
  // first character of elt picks the scattering factor; B factors are not used: every atom
  // gets the map's resolutionBlurB), weighted by a soft mask of logistic shells of radius
  // atomMask A around the atoms. Each atom touches the voxels within maskMargin + caMask A of
  // its nearest periodic image. Returns a correlation coefficient; NaN when no voxel lies within
  // reach of an atom (for instance no atoms at all). How the atoms are split into poses does
  // not matter.
  float matchpose(std::vector<std::vector<poseCoord>> poses) const;
  // The finest resolution in A the grid represents: sqrt(3) / |S| with S the reciprocal
  // vector of (nx/2, ny/2, nz/2); 2 A for a 100 A cube on a 100^3 grid.
  float maxNominalRes() const;
};

}  // namespace vornask

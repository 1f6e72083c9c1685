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

// A density map on a crystallographic grid.
//
// Configuration fields (set by the owner before loading a map; their defaults):
//   optResolution = 0   nominal resolution in A; 0 means derive it from the grid
//   optAtomMask   = 0   atom mask radius in A; the loader only raises it, so 0 lets the
//                       resolution decide
//   optCAMask     = 0   CA mask radius in A; raised by the loader like optAtomMask
//   optForceApix  = 0   voxel spacing to force after loading; 0 (<= 1e-7) keeps the file's
//   optDebug      = false   no debug maps during unit-cell expansion
// Every other field also starts from a defined value: numbers 0, the 3x3 matrices zero,
// minMult (2, 2, 2), the grids and symmetry list empty; the constructor then calls init().
class ElectronDensity {
 public:
  // Configuration.
  float optResolution = 0.0f;
  float optAtomMask = 0.0f;
  float optCAMask = 0.0f;
  float optForceApix = 0.0f;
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
  void computeGradients();

  // --- MRC writer (mrc_writer.cpp) ---
  bool writeMRC(std::string filename);

  // --- MRC reader (mrc_reader.cpp) ---
  bool readMRCandResize(std::string filename, float reso, float gridSpacing);
  bool readMRCandResize(std::istream& in, std::string filename, float reso, float gridSpacing);

  // --- unit-cell expansion (expansion.cpp) ---
  void expandToUnitCell();

  // --- resampling (resampling.cpp) ---
  void resize(float spacing);

  // --- model density (model_density.cpp) ---
  void calcRhoC(const std::vector<poseCoord>& pose, float blur, FArray3D<float>& rhoC,
                FArray3D<float>& mask, float fixedMaskB, float BUpperLimit, float forceMask);
  void calcRhoCx(const Model& pose, float blur, FArray3D<float>& rhoC, FArray3D<float>& mask,
                 float fixedMaskB, float BUpperLimit, float forceMask);
  void calcRhoCy(const Model& pose, float blur, FArray3D<float>& rhoC, FArray3D<float>& mask,
                 float fixedMaskB, float BUpperLimit, float forceMask);

  // --- map-model agreement (agreement.cpp) ---
  float getRSCC(const FArray3D<float>& rhoC, const FArray3D<float>& mask);
  float getRSCCX(const FArray3D<float>& rhoC, const FArray3D<float>& mask);
  float matchpose(std::vector<std::vector<poseCoord>> poses);
  float maxNominalRes();
};

}  // namespace vornask

// The density map object: construction, reset, cell parameters, symmetry records, cache resets.
#include "electron_density.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <new>

#include "../geometry/constants.hpp"
#include "../structure/fields.hpp"  // string_splitx
#include "detail/map_helpers.hpp"
#include "grid_limits.hpp"
#include "../core/messages.hpp"

namespace vornask {

namespace {

float det3(const std::vector<std::vector<float>>& m) {
  return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
         m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
         m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
}

RT identityOp() {
  RT op;
  op.rotation = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  op.translation = {0, 0, 0};
  return op;
}

// Largest symmetry multiple accepted per axis; a denominator that needs more is taken as garbage.
const int kMaxSymmetryMultiple = 10000;

// Raises mult to the smallest multiple of its current value that q divides (within 1e-6).
// Returns false when the multiple would pass the bound (an infinite, huge or tiny q).
// A denominator of 0 or NaN makes every remainder NaN, which ends the search at once and keeps
// the multiple; a negative one acts as its absolute value (fmod keeps the dividend's sign).
bool raiseToMultiple(int& mult, float q) {
  const int base = mult;
  if (base <= 0) return false;
  int m = mult;
  while (std::fmod((double)m, (double)q) > 1e-6) {
    if (m > kMaxSymmetryMultiple - base) return false;
    m += base;
  }
  mult = m;
  return true;
}

}  // namespace

ElectronDensity::ElectronDensity() { init(); }

ElectronDensity::~ElectronDensity() = default;

void ElectronDensity::init() {
  isLoaded = false;
  cellGrid = {0, 0, 0};
  gridOrigin = {0, 0, 0};
  cellDim = {1, 1, 1};
  cellAngles = {90, 90, 90};
  useAltOrigin = false;
  effectiveResolution = optResolution;
  atomMask = optAtomMask;
  caMask = optCAMask;
  forceApix = optForceApix;
  maskMargin = 2.0f;
  resolutionBlurB = 0.0f;
}

void ElectronDensity::computeCrystParams() {
  const float a = cellDim[0], b = cellDim[1], c = cellDim[2];
  const float alpha = cellAngles[0] * kPi / 180.0f;
  const float beta = cellAngles[1] * kPi / 180.0f;
  const float gamma = cellAngles[2] * kPi / 180.0f;
  const float ca = std::cos(alpha), cb = std::cos(beta), cg = std::cos(gamma);
  const float sa = std::sin(alpha), sb = std::sin(beta), sg = std::sin(gamma);

  fracToCart = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
  fracToCart[0][0] = a;
  fracToCart[0][1] = b * cg;
  fracToCart[0][2] = c * cb;
  fracToCart[1][1] = b * sg;
  fracToCart[1][2] = c * (ca - cb * cg) / sg;
  const float l = (cb * cg - ca) / (sb * sg);
  fracToCart[2][2] = (float)((double)(c * sb) * std::sqrt((double)(1.0f - l * l)));

  const float det = det3(fracToCart);
  // The validity test takes the volume in double (rounded to float); the stored volume is
  // computed in float throughout. The two can differ in the last bit.
  const double cad = ca, cbd = cb, cgd = cg;
  const float Vcheck = (float)((double)a * (double)b * (double)c *
                               std::sqrt(1.0 - cad * cad - cbd * cbd - cgd * cgd +
                                         2.0 * cad * cbd * cgd));
  const float volTerm = 1.0f - ca * ca - cb * cb - cg * cg + 2.0f * ca * cb * cg;
  const float V = a * b * c * std::sqrt(volTerm);
  // A volume that is not a positive number (impossible angles give a negative radicand)
  // is as invalid as a zero one.
  if (det == 0.0f || Vcheck == 0.0f || !(V > 0.0f) || !std::isfinite(V) || sg == 0.0f ||
      !std::isfinite(det)) {
    detail::Message(MessageLevel::warning) << "Warning, Invalid crystal cell dimensions. " << '\n';
    return;
  }

  const auto& m = fracToCart;
  cartToFrac = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
  cartToFrac[0][0] = (m[1][1] * m[2][2] - m[1][2] * m[2][1]) / det;
  cartToFrac[0][1] = (m[0][2] * m[2][1] - m[0][1] * m[2][2]) / det;
  cartToFrac[0][2] = (m[0][1] * m[1][2] - m[0][2] * m[1][1]) / det;
  cartToFrac[1][0] = (m[1][2] * m[2][0] - m[1][0] * m[2][2]) / det;
  cartToFrac[1][1] = (m[0][0] * m[2][2] - m[0][2] * m[2][0]) / det;
  cartToFrac[1][2] = (m[0][2] * m[1][0] - m[0][0] * m[1][2]) / det;
  cartToFrac[2][0] = (m[1][0] * m[2][1] - m[1][1] * m[2][0]) / det;
  cartToFrac[2][1] = (m[0][1] * m[2][0] - m[0][0] * m[2][1]) / det;
  cartToFrac[2][2] = (m[0][0] * m[1][1] - m[0][1] * m[1][0]) / det;

  cellVolume = V;
  recipCellDim = {b * c * sa / V, a * c * sb / V, a * b * sg / V};

  auto clampedCos = [](float s) {
    if (s > 1.0f) s = 1.0f;
    if (s < -1.0f) s = -1.0f;
    return std::cos(std::asin(s));
  };
  const float abc = a * b * c;
  recipAngleCos = {clampedCos(V / (abc * sb * sg)), clampedCos(V / (abc * sa * sg)),
                   clampedCos(V / (abc * sa * sb))};
  invCellVolume = 1.0f / V;
}

void ElectronDensity::set_voxel_spacing(std::vector<float> spacing) {
  if (spacing.size() < 3) return;  // needs one spacing per axis
  for (int d = 0; d < 3; ++d) cellDim[d] = (float)cellGrid[d] * spacing[d];
  computeCrystParams();
  detail::Message(MessageLevel::info) << "Forcing apix to " << spacing[0] << "," << spacing[1] << "," << spacing[2] << '\n';
  spacingCache.clear();
  spacingCacheDims = {0, 0, 0};
}

void ElectronDensity::initializeSymmOps(const std::vector<std::string>& records) {
  symmOps.clear();
  if (records.empty()) symmOps.push_back(identityOp());
  minMult = {2, 2, 2};

  for (const std::string& record : records) {
    std::vector<std::string> fields = string_splitx(record, ',');
    bool valid = fields.size() == 3;
    std::vector<int> mult = minMult;
    for (int d = 0; valid && d < 3; ++d) {
      const std::size_t slash = fields[d].find('/');
      if (slash == std::string::npos) continue;
      const float q = (float)std::strtod(fields[d].c_str() + slash + 1, nullptr);
      valid = raiseToMultiple(mult[d], q);
    }
    if (!valid) {
      detail::Message(MessageLevel::error) << "Error, invalid symmop in map file" << '\n';
      detail::Message(MessageLevel::error) << record << '\n';
      detail::Message(MessageLevel::warning) << "Error, Setting symmetry to P1 and continuing!" << record << '\n';
      symmOps.clear();
      symmOps.push_back(identityOp());
      return;
    }
    minMult = mult;
  }
}

void ElectronDensity::density_change_trigger() {
  spacingCache.clear();
  spacingCacheDims = {0, 0, 0};
  complexCache.clear();
  realCache.clear();
}

void ElectronDensity::computeGradients() {}

bool ElectronDensity::setupFromCell(const std::vector<float>& cellLengths,
                                    const std::vector<float>& angles, const std::vector<int>& grid,
                                    const std::vector<float>& origin, float reso) {
  init();
  if (cellLengths.size() != 3 || angles.size() != 3 || grid.size() != 3 || origin.size() != 3) {
    detail::Message(MessageLevel::error) << "Error, setupFromCell() needs three cell lengths, angles, grid sizes and origin "
                 "values." << '\n';
    return false;
  }
  if (!detail::gridSizeWithin(grid[0], grid[1], grid[2], maxUnitCellGridPoints())) {
    detail::Message(MessageLevel::error) << "Error, setupFromCell() grid " << grid[0] << " x " << grid[1] << " x " << grid[2]
              << " is invalid or too large." << '\n';
    return false;
  }
  cellDim = cellLengths;
  cellAngles = angles;
  // computeCrystParams sets the volume only for a valid cell.
  cellVolume = 0.0f;
  invCellVolume = 0.0f;
  computeCrystParams();
  if (!(cellVolume > 0.0f)) return false;  // the warning is printed

  try {
    density.dimension(grid[0], grid[1], grid[2]);
  } catch (const std::bad_alloc&) {
    detail::Message(MessageLevel::error) << "Error, Not enough memory for the map." << '\n';
    return false;
  }
  density = 0.0f;
  cellGrid = grid;
  gridOrigin = origin;
  useAltOrigin = false;
  // P1, as a load of a file without symmetry records.
  symmOps.clear();
  minMult = {2, 2, 2};

  detail::deriveResolutionValues(*this, reso, false);
  density_change_trigger();
  isLoaded = true;
  return true;
}

namespace detail {

float reciprocalLength2(const ElectronDensity& m, float h, float k, float l) {
  const float as = m.recipCellDim[0], bs = m.recipCellDim[1], cs = m.recipCellDim[2];
  const float ca = m.recipAngleCos[0], cb = m.recipAngleCos[1], cg = m.recipAngleCos[2];
  return h * h * as * as + k * k * bs * bs + l * l * cs * cs + 2 * h * k * as * bs * cg +
         2 * h * l * as * cs * cb + 2 * k * l * bs * cs * ca;
}

void deriveResolutionValues(ElectronDensity& m, float reso, bool report) {
  // m: the largest voxel edge; h: half the effective resolution.
  float edge = 0.0f;
  for (int d = 0; d < 3; ++d) edge = std::max(edge, m.cellDim[d] / (float)m.cellGrid[d]);
  m.gridBlurB = 16.0f * edge * edge;
  if (report) detail::Message(MessageLevel::info) << "reso: " << reso << '\n';
  const float h = (reso < 1e-7) ? 1.5f * edge : std::max(0.5f * reso, edge);
  if (report) detail::Message(MessageLevel::info) << "Effective resolution = " << 2 * h << '\n';
  m.resolutionBlurB = 16.0f * h * h;
  // Three standard deviations of a Gaussian of B = resolutionBlurB: 3 sqrt(B / (2 pi^2)).
  const float a = (float)(3.0 * std::sqrt((double)m.resolutionBlurB / kTwoPiSquared));
  if (a > m.atomMask) m.atomMask = a;
  if (report) detail::Message(MessageLevel::info) << "ATOM_MASK: " << m.atomMask << '\n';
  // 4.242640687119286 is 3 sqrt(2).
  const float inner = std::max(reso, (float)(1.6 * (double)reso + 2.4));
  const float c = (float)((double)inner * 4.242640687119286 / kPiDouble);
  if (c > m.caMask) m.caMask = c;
  if (report) detail::Message(MessageLevel::info) << "CA_MASK: " << m.caMask << '\n';
  m.effectiveResolution = 2 * h;
}

}  // namespace detail

}  // namespace vornask

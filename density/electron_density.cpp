// The density map object: construction, reset, cell parameters, symmetry records, cache resets.
#include "electron_density.hpp"

#include <cmath>
#include <cstdlib>
#include <iostream>

#include "../structure/fields.hpp"  // string_splitx

namespace vornask {

namespace {

const float kPi = 3.1415927f;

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
    std::cout << "Warning, Invalid crystal cell dimensions. " << std::endl;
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
  std::cout << "Forcing apix to " << spacing[0] << "," << spacing[1] << "," << spacing[2]
            << std::endl;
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
      std::cout << "Error, invalid symmop in map file" << std::endl;
      std::cout << record << std::endl;
      std::cout << "Error, Setting symmetry to P1 and continuing!" << record << std::endl;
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

}  // namespace vornask

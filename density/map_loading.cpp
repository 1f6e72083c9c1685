// Maps loaded from files and checked: a cell that gives numbers and voxels that are finite.
#include "map_loading.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "../core/row_output.hpp"
#include "electron_density.hpp"

namespace vornask {

namespace {

// The cell has finite positive lengths and angles that close a cell of positive volume, and
// every voxel is a finite number.
bool mapGivesNumbers(const ElectronDensity& map, std::string& reason) {
  const auto list = [](const std::vector<float>& v) {
    std::string s;
    for (float x : v) s += (s.empty() ? "" : " ") + defaultText(x);
    return s;
  };
  for (float len : map.cellDim)
    if (!(std::isfinite(len) && len > 0)) {
      reason = "its cell lengths (" + list(map.cellDim) + ") are not finite positive numbers";
      return false;
    }
  // cos a, cos b, cos g of a real cell: each angle in (0, 180) and a positive volume factor.
  double c[3];
  for (int k = 0; k < 3; ++k) {
    const double a = map.cellAngles[k];
    if (!(std::isfinite(a) && a > 0 && a < 180)) {
      reason = "its cell angles (" + list(map.cellAngles) + ") make no cell";
      return false;
    }
    c[k] = std::cos(a * 3.14159265358979323846 / 180.0);
  }
  // The squared volume over abc; angles that close no cell give 0 or less (up to rounding).
  if (!(1 - c[0] * c[0] - c[1] * c[1] - c[2] * c[2] + 2 * c[0] * c[1] * c[2] > 1e-6)) {
    reason = "its cell angles (" + list(map.cellAngles) + ") make no cell";
    return false;
  }
  const float* v = map.density.data();
  for (std::size_t i = 0, n = (std::size_t)map.density.size(); i < n; ++i)
    if (!std::isfinite(v[i])) {
      reason = "voxel " + std::to_string(i) + " of the loaded grid is " + defaultText(v[i]) +
               " (the map's values must be finite numbers)";
      return false;
    }
  return true;
}

}  // namespace

bool loadCheckedMap(const std::string& path, float resolution, ElectronDensity& map, std::string& reason) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) {
    reason = std::strerror(errno);
    return false;
  }
  std::fclose(f);
  // A folder opens for reading but holds no map.
  struct stat st;
  if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    reason = std::strerror(EISDIR);
    return false;
  }
  if (!map.readMRCandResize(path, resolution, 0.0f)) {
    reason = "not a map the MRC reader loads";
    return false;
  }
  return mapGivesNumbers(map, reason);
}

}  // namespace vornask

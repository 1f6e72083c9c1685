// Where a map lies in space: the Cartesian position of its first grid point.
#include "map_origin.hpp"

namespace vornask {

std::array<double, 3> mapOrigin(const ElectronDensity& map) {
  double frac[3] = {0, 0, 0};
  for (int d = 0; d < 3; ++d)
    if (d < (int)map.cellGrid.size() && d < (int)map.gridOrigin.size() && map.cellGrid[d] != 0)
      frac[d] = (double)map.gridOrigin[d] / (double)map.cellGrid[d];
  std::array<double, 3> at = {0, 0, 0};
  for (int i = 0; i < 3 && i < (int)map.fracToCart.size(); ++i)
    for (int j = 0; j < 3 && j < (int)map.fracToCart[i].size(); ++j) at[i] += (double)map.fracToCart[i][j] * frac[j];
  return at;
}

}  // namespace vornask

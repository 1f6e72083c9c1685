#include "grid_limits.hpp"

#include <algorithm>

namespace vornask {

namespace {
int64_t gMaxUnitCell = kDefaultMaxUnitCellGridPoints;
int64_t gMaxResample = kDefaultMaxResampleGridPoints;
}  // namespace

int64_t maxUnitCellGridPoints() { return gMaxUnitCell; }
void setMaxUnitCellGridPoints(int64_t points) { gMaxUnitCell = std::max<int64_t>(points, 1); }
int64_t maxResampleGridPoints() { return gMaxResample; }
void setMaxResampleGridPoints(int64_t points) { gMaxResample = std::max<int64_t>(points, 1); }

}  // namespace vornask

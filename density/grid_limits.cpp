// Upper bounds on the grids that loading, expanding and resampling a map may allocate.
#include "grid_limits.hpp"

#include <algorithm>
#include <atomic>

#include "detail/map_helpers.hpp"

namespace vornask {

namespace {
// Atomic, so that a bound may be changed while other threads load maps.
std::atomic<int64_t> gMaxUnitCell{kDefaultMaxUnitCellGridPoints};
std::atomic<int64_t> gMaxResample{kDefaultMaxResampleGridPoints};
}  // namespace

int64_t maxUnitCellGridPoints() { return gMaxUnitCell; }
void setMaxUnitCellGridPoints(int64_t points) { gMaxUnitCell = std::max<int64_t>(points, 1); }
int64_t maxResampleGridPoints() { return gMaxResample; }
void setMaxResampleGridPoints(int64_t points) { gMaxResample = std::max<int64_t>(points, 1); }

namespace detail {

bool gridSizeWithin(int n0, int n1, int n2, int64_t limit) {
  if (n0 < 1 || n1 < 1 || n2 < 1) return false;
  const int64_t plane = (int64_t)n0 * n1;  // below 2^62
  return plane <= limit && plane * n2 <= limit;
}

}  // namespace detail

}  // namespace vornask

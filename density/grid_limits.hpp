// Upper bounds on the grids that loading, expanding and resampling a map may allocate.
#pragma once

#include <cstdint>

namespace vornask {

// Defaults: unit-cell and map grids up to 2^30 points (4 GiB of floats), resampled grids up to
// 2^28 points (resampling holds complex copies, 16 bytes a point). A larger grid is refused
// before anything is allocated. Programs that load untrusted maps on small machines may lower
// the bounds; a bound below 1 is taken as 1.
constexpr int64_t kDefaultMaxUnitCellGridPoints = int64_t(1) << 30;
constexpr int64_t kDefaultMaxResampleGridPoints = int64_t(1) << 28;

int64_t maxUnitCellGridPoints();
void setMaxUnitCellGridPoints(int64_t points);
int64_t maxResampleGridPoints();
void setMaxResampleGridPoints(int64_t points);

}  // namespace vornask

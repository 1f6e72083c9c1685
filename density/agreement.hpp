// Map-model agreement: weighted real-space correlation, soft-masked model matching, grid resolution.
#pragma once

#include <cstddef>

namespace vornask {

// The map-side functions are ElectronDensity::getRSCC, getRSCCX, matchpose and maxNominalRes,
// declared and documented with the class.

// Weighted correlation of c and o over n voxels with weights w (every weight 1 when w is
// null), summed in float in index order: (sCO - sC sO / sW) / sqrtf(varC varO), 0 when either
// variance is exactly 0, NaN when every weight is 0.
float weightedCorrelation(const float* c, const float* o, const float* w, std::size_t n);

}  // namespace vornask

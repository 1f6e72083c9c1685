// Map-model agreement: weighted real-space correlation, soft-masked model matching, grid resolution.
#pragma once

#include <cstddef>

namespace vornask {

// The members are ElectronDensity::getRSCC, getRSCCX, matchpose and maxNominalRes
// (agreement.cpp). Sums run in float over the linear storage order of the map.
//
// getRSCC and getRSCCX return NaN, reading nothing, when rhoC (or a dimensioned mask) holds
// fewer elements than the map: there is no correlation to report, and reading past the
// shorter grid is not an option.
//
// matchpose visits only the planes, rows and voxels whose minimum-image offset can lie within
// the update radius, with the tests of a full scan applied unchanged, so its result equals a
// full scan bit for bit. An atom with an empty element key is looked up with the empty key
// (reported as unknown, carbon parameters).

// Weighted correlation of c and o over n voxels with weights w (every weight 1 when w is
// null): (sCO - sC sO / sW) / sqrtf(varC varO), 0 when either variance is exactly 0.
float weightedCorrelation(const float* c, const float* o, const float* w, std::size_t n);

}  // namespace vornask

// Internal helpers shared by the density-map operations: pi^2 constants, grid checks, derived values.
#pragma once

#include <cstdint>

#include "../../geometry/constants.hpp"

namespace vornask {

class ElectronDensity;

namespace detail {

// pi^2, 2 pi^2 and 4 pi^2 in double, from the double pi; scaling by 2 or 4 is exact.
inline constexpr double kPiSquared = kPiDouble * kPiDouble;
inline constexpr double kTwoPiSquared = 2.0 * kPiSquared;
inline constexpr double kFourPiSquared = 4.0 * kPiSquared;
static_assert(kPiSquared == 9.869604401089358, "pi^2 keeps its double value");
static_assert(kTwoPiSquared == 19.739208802178716, "2 pi^2 keeps its double value");
static_assert(kFourPiSquared == 39.47841760435743, "4 pi^2 keeps its double value");

// Squared reciprocal length of (h, k, l) in the map's reciprocal cell, in float.
float reciprocalLength2(const ElectronDensity& map, float h, float k, float l);

// True when every size is at least 1 and their product is at most `limit` (no overflow).
bool gridSizeWithin(int n0, int n1, int n2, int64_t limit);

// The values a map derives from its grid and a nominal resolution reso (A, 0 for automatic):
// gridBlurB, resolutionBlurB, effectiveResolution, and atomMask and caMask raised to the
// radii the resolution needs. With `report` the steps print "reso: ", "Effective resolution = ",
// "ATOM_MASK: " and "CA_MASK: " lines.
void deriveResolutionValues(ElectronDensity& map, float reso, bool report);

}  // namespace detail
}  // namespace vornask
